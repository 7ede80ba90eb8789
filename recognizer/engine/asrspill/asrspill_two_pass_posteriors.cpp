// Posterior costs of the words competing in one stretch of the utterance:
// each word's score becomes a Q15 weight e^(-(score - reference) / 1000),
// the background (the decoder's third reference track) adds one more
// weight, and a word's cost is about -868 x ln(weight / sum), in integers
// only (Q15 weights, Q25 logarithms). Words whose weight is at most about a
// thousandth of the sum cost 6000.
#include "runtime/qx_edition.h"
#if !QX_EDITION_CE5
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill_two_pass.h"
#include "recognizer/fixmath/fefix.h"

namespace {

// Entry i: floor(32768 x e^(-(8i + 8) / 1000)).
constexpr uint16_t kWeights[128] = {
    32506, 32247, 31990, 31736, 31483, 31232, 30983, 30736, 30491, 30248, 30007, 29768, 29531, 29296, 29062, 28831,
    28601, 28373, 28147, 27923, 27700, 27479, 27260, 27043, 26828, 26614, 26402, 26191, 25983, 25776, 25570, 25367,
    25164, 24964, 24765, 24568, 24372, 24178, 23985, 23794, 23604, 23416, 23230, 23045, 22861, 22679, 22498, 22319,
    22141, 21965, 21790, 21616, 21444, 21273, 21103, 20935, 20768, 20603, 20439, 20276, 20114, 19954, 19795, 19637,
    19481, 19326, 19172, 19019, 18867, 18717, 18568, 18420, 18273, 18127, 17983, 17840, 17698, 17556, 17417, 17278,
    17140, 17004, 16868, 16734, 16600, 16468, 16337, 16207, 16078, 15949, 15822, 15696, 15571, 15447, 15324, 15202,
    15081, 14961, 14841, 14723, 14606, 14489, 14374, 14259, 14146, 14033, 13921, 13810, 13700, 13591, 13483, 13375,
    13269, 13163, 13058, 12954, 12851, 12748, 12647, 12546, 12446, 12347, 12249, 12151, 12054, 11958, 11863, 11768,
};
constexpr uint32_t kStep = 1024;          // one table span
constexpr uint32_t kStepFactor = 11768;   // Q15 e^(-1024 / 1000), the last entry
constexpr uint32_t kNoWeight = 32768;     // differences from here on weigh nothing
constexpr int32_t kCostScale = -868;      // about -2000 / ln 10: the cost is -2000 x log10 p
constexpr int32_t kNoCost = 6000;
constexpr uint32_t kThresholdFactor = 65;  // threshold = sum x 65 / 65536, about a thousandth

// Q25 ln(v / 32768) of a positive Q15 value.
int32_t lnQ15(uint32_t v) {
  int32_t count = 16;
  while (v < (1u << 30)) {
    v <<= 1;
    --count;
  }
  return fefix_Log(v, count);
}

uint32_t weightOf(int64_t difference) {
  return asrspill_ExpWeight(difference < 0 ? 0 : difference >= kNoWeight ? kNoWeight : uint32_t(difference));
}

}  // namespace

extern "C" {

uint32_t asrspill_ExpWeight(uint32_t d) {
  if (d >= kNoWeight) return 0;
  uint32_t v = kWeights[(d % kStep) / 8];
  for (uint32_t k = d / kStep; k > 0; --k) v = (v * kStepFactor) >> 15;
  return v;
}

void asrspill_PosteriorCosts(const int32_t* scores, uint32_t count, int32_t reference, int32_t background,
                             uint32_t* weights, AsrAlternative* records) {
  uint32_t sum = weightOf(int64_t(background) - reference);
  for (uint32_t i = 0; i < count; ++i) {
    weights[i] = weightOf(int64_t(scores[i]) - reference);
    sum += weights[i];
  }
  const auto threshold = int16_t((sum * kThresholdFactor) >> 16);
  const int32_t lnSum = sum ? lnQ15(sum) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = weights[i];
    if (int64_t(w) <= threshold) {
      records[i].confidence = kNoCost;
      continue;
    }
    records[i].confidence = (((lnQ15(w) - lnSum) >> 15) * kCostScale) >> 10;
  }
}

}  // extern "C"

#endif  // !QX_EDITION_CE5
