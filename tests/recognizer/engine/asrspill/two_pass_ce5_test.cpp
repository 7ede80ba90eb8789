// The CE 5 edition's two-pass mode: the confidences worked by hand, the
// removal of words left without alternatives, and the mode end to end over
// the letter loop: the first pass's best hypothesis with each inner word
// carrying the paths of its own decoding, a hypothesis without inner words
// as it was (a failing step: two_pass_failure_test.cpp).
#include <cmath>

#include "recognizer/engine/asrspill/asrspill_segment_pass.h"
#include "recognizer/engine/asrspill/asrspill_two_pass.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/engine/asrspill/two_pass_fixture.h"

namespace asrtest {
namespace {

TEST(TwoPassConfidences, MatchTheirHandComputation) {
  struct Case {
    const char* name;
    std::vector<uint32_t> scores;
    std::vector<int32_t> confidences;
  };
  const Case cases[] = {
      {"a single alternative: p = 1", {100}, {0}},
      // p = 0.5: 0.5 + 868.589 x 0.693147 = 602.56.
      {"two equal scores", {100, 100}, {602, 602}},
      // w = 1, e^-7 = 0.000912: p = 0.999089 (1.29) and 0.000911, at most 0.001.
      {"p below 0.001", {0, 7000}, {1, 6000}},
      // e^-6.9 = 0.001008: p = 0.0010068, above 0.001: 5994.64.
      {"p just above 0.001", {0, 6900}, {1, 5994}},
      // w = 1, e^-1, e^-2; S = 1.503214: p = 0.665241, 0.244728, 0.090031.
      {"three alternatives", {0, 1000, 2000}, {354, 1223, 2091}},
      // The list's order stays; m is the smaller score: w = e^-0.002 and 1.
      {"the order of the list", {5, 3}, {603, 601}},
      // Unsigned scores either side of 2^31: m - s taken signed, -32.
      {"a signed difference", {0x7FFFFFF0, 0x80000010}, {588, 616}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AsrAlternative> entries;
    for (uint32_t s : c.scores) entries.push_back({-1, int32_t(s), 7});
    std::vector<float> weights(entries.size());
    asrspill_TwoPassConfidences(entries.data(), uint32_t(entries.size()), weights.data());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].confidence, c.confidences[i]) << i;
      EXPECT_EQ(uint32_t(entries[i].score), c.scores[i]) << i;
    }
  }
}

TEST_F(TwoPassTest, WordsLeftWithoutAlternativesAreRemoved) {
  ready();
  auto word = [&](uint32_t w) {
    auto* a = static_cast<AsrAlternative*>(heap_Alloc(heap, sizeof(AsrAlternative)));
    *a = {0, 0, w};
    return AsrItem{1, w, w + 1, a};
  };
  AsrItem items[] = {word(0), AsrItem{}, word(2), AsrItem{}, AsrItem{}, word(1)};
  AsrHypothesis h{6, 0, 0, 0, 0, items};
  asr::removeEmptyItems(in, &h);
  ASSERT_EQ(h.itemCount, 3u);
  const uint32_t kept[] = {0, 2, 1};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(wordsOf(items[i]), std::vector<uint32_t>{kept[i]}) << i;
    EXPECT_EQ(items[i].start, items[i].alternatives[0].word) << i;
    heap_Free(heap, items[i].alternatives);
  }
  EXPECT_EQ(items[3].alternatives, nullptr);
}

TEST_F(TwoPassTest, EachInnerWordCarriesThePathsOfItsOwnDecoding) {
  ready();
  LowLevelResult* r = recognizeSpelled();
  // The first pass's items: silence, "a", "b b", silence.
  ASSERT_TRUE(framed(r, 4));
  const AsrHypothesis& h = r->hypotheses[0];
  EXPECT_EQ(h.items[0].alternativeCount, 1u);
  EXPECT_EQ(h.items[3].alternativeCount, 1u);
  EXPECT_EQ(h.start, 0u);
  EXPECT_EQ(h.end, 6720u);  // 42 frames of 160 samples
  for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(h.items[i].start, h.items[i - 1].end) << i;
  for (uint32_t i : {1u, 2u}) {
    SCOPED_TRACE(i);
    const AsrItem& item = h.items[i];
    ASSERT_GE(item.alternativeCount, 2u);
    EXPECT_EQ(item.alternatives[0].word, i + 1);  // the spoken letter first
    // The decoder's order, best first; the posteriors p = e^(-c / 868.589)
    // share one sum over this word's paths alone: they add up to 1, less
    // what the truncations and the paths at 6000 take.
    double sum = 0;
    for (uint32_t a = 0; a < item.alternativeCount; ++a) {
      const AsrAlternative& alt = item.alternatives[a];
      EXPECT_TRUE(alt.word == 2 || alt.word == 3) << a;
      EXPECT_GE(alt.confidence, 0);
      EXPECT_LE(alt.confidence, 6000);
      if (a) {
        EXPECT_LE(uint32_t(item.alternatives[a - 1].score), uint32_t(alt.score)) << a;
      }
      if (alt.confidence < 6000) sum += std::exp(-alt.confidence / 868.5889892578125);
    }
    EXPECT_LT(item.alternatives[0].confidence, 6000);
    EXPECT_LE(sum, 1.0 + 0.0012 * item.alternativeCount);
    EXPECT_GT(sum, 0.99);
  }
  asrspill_FreeResult(in, r);
}

TEST_F(TwoPassTest, AHypothesisWithoutInnerWordsStaysAsItWas) {
  useNetwork(letterLoop(true));
  ready();
  recognize(utterance({{kSilence, 12}}));
  LowLevelResult* r = result();
  ASSERT_TRUE(framed(r, 2));
  EXPECT_EQ(r->hypotheses[0].items[0].alternativeCount, 1u);
  EXPECT_EQ(r->hypotheses[0].items[1].alternativeCount, 1u);
  asrspill_FreeResult(in, r);
}

}  // namespace
}  // namespace asrtest
