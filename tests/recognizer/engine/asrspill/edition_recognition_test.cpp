// One synthetic recognition that both editions run with the same expected
// words: the engine tests' units and networks over language data of 24-byte
// features whose states are mixtures of five components around a centre of
// their own, for each model kind both editions score (0, 2, 3 and 4). The
// data has no chunk 0x280, so the CE 6 scorer takes the constants the CE 5
// scorer fixes (134 and 14); the editions still score apart (CE 5 remembers
// its components per state, chooses by the first 16 bytes, scores a
// remembered kind-0 state by two components), and the words must not move.
#include <algorithm>

#include "recognizer/engine/scorer/scorer.h"
#include "runtime/qx_edition.h"

#include "tests/recognizer/engine/asrspill/two_pass_fixture.h"

namespace asrtest {
namespace {

constexpr uint32_t kBytes = 24;
constexpr uint16_t kStates = 23;

// Byte i of state s's centre: a fixed pseudo-random pattern per state.
uint8_t centre(uint16_t s, uint32_t i) {
  uint32_t x = (s + 1u) * 2654435761u ^ (i + 1u) * 40503u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  return uint8_t(x >> 24);
}

std::vector<uint8_t> near(uint16_t s, int spread) {
  std::vector<uint8_t> v(kBytes);
  for (uint32_t i = 0; i < kBytes; ++i) {
    const int b = centre(s, i) + ((int(i) * 7 + spread * 3) % (2 * spread + 1)) - spread;
    v[i] = uint8_t(std::clamp(b, 0, 255));
  }
  return v;
}

fixtures::LangDataDesc mixtureLanguage(uint16_t kind) {
  fixtures::LangDataDesc d = language();
  EXPECT_FALSE(d.scorerScale.has_value()) << "the data must leave the scorer its default constants";
  fixtures::Acoustic& a = *d.acoustic;
  a.modelKind = kind;
  a.featureLength = kBytes;
  a.mixtures.clear();
  for (uint16_t s = 0; s < kStates; ++s) {
    std::vector<fixtures::Component> c;
    for (int k = 0; k < 5; ++k) c.push_back({uint8_t(k), near(s, k + 1)});
    a.mixtures.push_back(c);
  }
  if (kind == kScorerKindMarkedFullElseTwo) a.fullMixtureStates = {5, 11, 20};
  return d;
}

// Caller frames near each state's centre, each frame a little apart.
std::vector<uint8_t> mixtureUtterance(const std::vector<std::pair<uint16_t, int>>& runs) {
  std::vector<uint8_t> out;
  for (auto [state, frames] : runs) {
    for (int f = 0; f < frames; ++f) {
      const std::vector<uint8_t> v = near(state, 1 + f % 3);
      out.insert(out.end(), v.begin(), v.end());
      out.push_back(0);
    }
  }
  return out;
}

class EditionRecognitionTest : public TwoPassTest {
 protected:
  void useLanguage(const fixtures::LangDataDesc& d) {
    ctxdata_DataDestroy(data);
    data = nullptr;
    block = fixtures::writeLangData(d);
    ASSERT_EQ(ctxdata_DataCreate(heap, block.data(), &data), 0u);
  }
  // The first hypothesis as its score and, per item, the word, its bounds
  // and its score; empty without a hypothesis.
  std::vector<int64_t> firstHypothesis() {
    LowLevelResult* r = result();
    std::vector<int64_t> v;
    if (r && r->hypothesisCount) {
      const AsrHypothesis& h = r->hypotheses[0];
      v.push_back(h.score);
      for (uint32_t i = 0; i < h.itemCount; ++i)
        v.insert(v.end(), {h.items[i].alternatives[0].word, h.items[i].start, h.items[i].end,
                           h.items[i].alternatives[0].score});
    }
    asrspill_FreeResult(in, r);
    return v;
  }
  std::vector<int64_t> recognizeOnTheWordNetwork(const fixtures::LangDataDesc& d, const std::vector<uint8_t>& frames) {
    useLanguage(d);
    useNetwork(network());
    ready();
    recognize(frames);
    std::vector<int64_t> h = firstHypothesis();
    destroy();
    return h;
  }
  std::vector<uint32_t> firstWords() {
    LowLevelResult* r = result();
    std::vector<uint32_t> w;
    if (r && r->hypothesisCount) {
      const AsrHypothesis& h = r->hypotheses[0];
      for (uint32_t i = 0; i < h.itemCount; ++i) w.push_back(h.items[i].alternatives[0].word);
    }
    asrspill_FreeResult(in, r);
    return w;
  }
};

TEST_F(EditionRecognitionTest, BothEditionsRecognizeTheSameWords) {
  const std::vector<uint8_t> plain =
      mixtureUtterance({{kSilence, 6}, {11, 4}, {13, 4}, {20, 4}, {21, 4}, {kSilence, 6}});
  const std::vector<uint8_t> spelled =
      mixtureUtterance({{kSilence, 6}, {11, 7}, {13, 7}, {20, 8}, {21, 8}, {kSilence, 6}});
  for (int kind : {kScorerKindFullMixture, kScorerKindBestTwo, kScorerKindMarkedFullElseTwo,
                        kScorerKindBestFour}) {
    SCOPED_TRACE(kind);
    useLanguage(mixtureLanguage(uint16_t(kind)));
    // The word network, with and without its second pass.
    for (uint32_t secondPass : {0u, 1u}) {
      useNetwork(network());
      ready(secondPass);
      recognize(plain);
      EXPECT_EQ(firstWords(), (std::vector<uint32_t>{0, 2, 3, 1})) << "second pass " << secondPass;
      destroy();
    }
    // The two-pass mode over the letter loop: each letter's best word.
    useNetwork(letterLoop());
    ready();
    recognize(spelled);
    EXPECT_EQ(in->pendingKind, 3u);
    EXPECT_EQ(firstWords(), (std::vector<uint32_t>{0, 2, 3, 1})) << "two-pass mode";
    destroy();
  }
}

// Chunk 0x280 scales the CE 6 scorer's scores down by its shift addend, and
// the word-network decoder narrows its beams by the same bits, so the search
// keeps its width: the words stay. The CE 5 scorer fixes its constants, so
// there the decoder keeps its beams too and the chunk changes nothing (beams
// narrowed for scores the scorer does not narrow pruned every path here from
// an addend of 8 on).
TEST_F(EditionRecognitionTest, TheDecodersBeamsFollowTheScorersScale) {
  const std::vector<uint8_t> plain =
      mixtureUtterance({{kSilence, 6}, {11, 4}, {13, 4}, {20, 4}, {21, 4}, {kSilence, 6}});
  const std::vector<int64_t> unscaled = recognizeOnTheWordNetwork(mixtureLanguage(kScorerKindFullMixture), plain);
  ASSERT_FALSE(unscaled.empty());
  struct Row {
    uint16_t addend;
    bool ce6KeepsTheWords;  // beyond 31 bits the CE 6 scores are all 0
  };
  for (const Row r : {Row{1, true}, Row{3, true}, Row{8, true}, Row{40, false}}) {
    SCOPED_TRACE(r.addend);
    fixtures::LangDataDesc d = mixtureLanguage(kScorerKindFullMixture);
    d.scorerScale = {{134, r.addend}};
    const std::vector<int64_t> scaled = recognizeOnTheWordNetwork(d, plain);
    if constexpr (qx::kCe5) {
      EXPECT_EQ(scaled, unscaled);
    } else if (r.ce6KeepsTheWords) {
      ASSERT_EQ(scaled.size(), unscaled.size());
      for (size_t at = 1; at < scaled.size(); at += 4) EXPECT_EQ(scaled[at], unscaled[at]) << "item " << at / 4;
    }
  }
}

}  // namespace
}  // namespace asrtest
