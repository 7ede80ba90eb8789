// The confidence curve: linear around equal scores, a table for the tails.
#include "recognizer/engine/asrspill/asrspill_confidence.h"

#include <cstdint>
#include <limits>

namespace {

// The curve's tail for bins 53-142 (a bin is a 16th of the scaled difference).
constexpr uint16_t kTail[] = {
    925, 856, 792, 731, 676, 624, 576, 531, 490, 451, 416, 383, 353, 325, 299, 275, 253, 233, 214, 197, 181, 167,
    153, 141, 129, 119, 109, 101, 92,  85,  78,  72,  66,  60,  56,  51,  47,  43,  40,  36,  33,  31,  28,  26,
    24,  22,  20,  18,  17,  15,  14,  13,  12,  11,  10,  9,   9,   8,   7,   7,   6,   6,   5,   5,   4,   4,
    4,   3,   3,   3,   3,   2,   2,   2,   2,   2,   2,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1};
static_assert(sizeof(kTail) / sizeof(kTail[0]) == 90, "bins 53 to 142");

constexpr int32_t kFirstBin = 53, kLastBin = 142, kMax = 10000;  // bins -141 to -53 mirror the tail

}  // namespace

extern "C" {

int32_t asrspill_MapConfidence(int32_t frames, int32_t score, int32_t reference) {
  if (frames <= 0) return 0;
  int64_t scaled = (int64_t(score) - reference) * 16 / frames;
  if (scaled < std::numeric_limits<int32_t>::min()) scaled = std::numeric_limits<int32_t>::min();
  if (scaled > std::numeric_limits<int32_t>::max()) scaled = std::numeric_limits<int32_t>::max();
  const auto x = int32_t(scaled);
  const int32_t bin = x >> 4;
  if (x < -832) return bin < -141 ? kMax : kMax - kTail[-(bin + kFirstBin)];
  if (x < 848) return ((1040 - x) * 2461) >> 9;
  return bin > kLastBin ? 0 : kTail[bin - kFirstBin];
}

int32_t asrspill_WordConfidence(const int32_t* track, int32_t score, uint32_t start, uint32_t end) {
  if (start == end) return 0;
  return asrspill_MapConfidence(int32_t(end - start), score, track[end] - track[start]);
}

}  // extern "C"
