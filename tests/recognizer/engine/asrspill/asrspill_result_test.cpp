// Result generation checked against hand computations: the confidence
// curve at its edges, word and hypothesis confidences from reference
// tracks, the activation penalty per hypothesis, inner repeats and
// duplicates, offsets that reorder, positions in samples.
#include "recognizer/engine/asrspill/asrspill_result.h"

#include "recognizer/engine/asrspill/asrspill_confidence.h"
#include "tests/recognizer/engine/asrspill/engine_fixture.h"

namespace asrtest {
namespace {

TEST(MapConfidence, EdgesOfTheCurve) {
  struct Row {
    int32_t frames, score, reference, confidence;
  };
  // With 16 frames the scaled difference x is the score difference itself.
  const Row rows[] = {
      {10, 70, 70, 4998},     // equal scores
      {16, -833, 0, 9075},    // the first tail bin below
      {16, -832, 0, 8998},    // the linear part: (1040 + 832) x 2461 >> 9
      {16, 847, 0, 927},      // the linear part's last value
      {16, 848, 0, 925},      // the first tail bin above
      {16, 2287, 0, 1},
      {16, 2288, 0, 0},
      {16, -2256, 0, 9999},
      {16, -2257, 0, 10000},
      {0, 5, 0, 0},           // no frames
      {-4, 5, 0, 0},          // a negative count of frames
  };
  for (const Row& r : rows) {
    EXPECT_EQ(asrspill_MapConfidence(r.frames, r.score, r.reference), r.confidence)
        << r.frames << " " << r.score << " " << r.reference;
  }
  const int32_t track[] = {0, 10, 20};
  EXPECT_EQ(asrspill_WordConfidence(track, 100, 1, 1), 0);  // a word of no frames
  EXPECT_EQ(asrspill_WordConfidence(track, 20, 0, 2), 4998);
}

// Paths over the fixture network (entries 2 and 3 activatable) with
// reference tracks R1 = 10 t, R2 = 8 t, R3 = 9 t.
class ResultTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ready();
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamActivationPenalty, 7), 0u);
    for (int t = 0; t <= 40; ++t) {
      tracks[0].push_back(10 * t);
      tracks[1].push_back(8 * t);
      tracks[2].push_back(9 * t);
    }
    result.trackCapacity = 40;
    for (int k = 0; k < 3; ++k) result.tracks[k] = tracks[k].data();
    items.reserve(16);
    paths.reserve(4);
  }
  // A path of {entry, cumulative score, end frame} items.
  void addPath(int32_t total, const std::vector<std::array<uint32_t, 3>>& steps) {
    const size_t first = items.size();
    const WordNetwork* net = in->wordNetwork;
    for (const auto& s : steps) {
      const uint32_t end = net->pronunciations[net->pronunciations[s[0] + 1]];
      items.push_back({int32_t(end - 3), int32_t(s[1]), s[2], 0, nullptr});
    }
    for (size_t i = first; i + 1 < items.size(); ++i) items[i].next = &items[i + 1];
    paths.push_back({total, &items[first], nullptr});
  }
  uint32_t build(const AsrScoreOffsets* offsets = nullptr, uint32_t convert = 0) {
    for (size_t p = 0; p + 1 < paths.size(); ++p) paths[p].next = &paths[p + 1];
    result.firstPath = paths.empty() ? nullptr : &paths[0];
    return asrspill_BuildWordNetResult(in, offsets, &r, &result, convert);
  }
  void TearDown() override {
    asrspill_FreeResultRecord(in, r);
    EngineTest::TearDown();
  }
  std::vector<int32_t> tracks[3];
  std::vector<PathItem> items;
  std::vector<PathRecord> paths;
  Decoder2Result result{};
  LowLevelResult* r = nullptr;
};

TEST_F(ResultTest, ScoresAndConfidencesByHand) {
  addPath(250, {{2, 100, 10}, {0, 250, 30}});
  addPath(300, {{1, 120, 12}, {0, 300, 30}});
  // The leading word again inside: dropped, which makes it a duplicate.
  addPath(400, {{1, 130, 12}, {2, 320, 25}, {0, 400, 30}});
  ASSERT_EQ(build(), 0u);
  ASSERT_EQ(r->hypothesisCount, 2u);
  const AsrHypothesis& h1 = r->hypotheses[0];
  // 250 less the penalty of its one activatable word.
  EXPECT_EQ(h1.score, 243);
  ASSERT_EQ(h1.itemCount, 2u);
  const AsrItem& w0 = h1.items[0];
  EXPECT_EQ(w0.alternatives[0].word, 2u);
  EXPECT_EQ(w0.alternatives[0].score, 93);
  EXPECT_EQ(w0.alternatives[0].confidence, 4998);  // 100 against R1 10 - 0
  EXPECT_EQ(h1.items[1].alternatives[0].score, 150);
  // x = (150 - 200) x 16 / 20 = -40: (1040 + 40) x 2461 >> 9.
  EXPECT_EQ(h1.items[1].alternatives[0].confidence, 5191);
  // S 243, E 250, F 10, L 20: b = 240 - 80, a = -7 + R3[30] - R3[10], d = 20.
  EXPECT_EQ(h1.confidence, 4950);
  // The second has no activatable word of its own, but the count of the
  // first hypothesis that has one holds for every later one: one penalty.
  const AsrHypothesis& h2 = r->hypotheses[1];
  EXPECT_EQ(h2.score, 293);
  EXPECT_EQ(h2.items[0].alternatives[0].word, 1u);
  EXPECT_EQ(h2.items[0].alternatives[0].score, 120);  // a word's own score loses only its own penalty
  // b = 240 - 96, a = -7 + 270 - 108, d = 18: x = 9, 4955, held to the first's 4950.
  EXPECT_EQ(h2.confidence, 4950);
  EXPECT_EQ(h2.start, 0u);
  EXPECT_EQ(h2.end, 30u);  // frames: not converted
}

TEST_F(ResultTest, OffsetsReorderAndConfidencesFollowTheNewOrder) {
  addPath(250, {{2, 100, 10}, {0, 250, 30}});
  addPath(300, {{1, 120, 12}, {0, 300, 30}});
  const int32_t values[] = {0, -100};
  const AsrScoreOffsets offsets{2, values};
  ASSERT_EQ(build(&offsets, 1), 0u);
  ASSERT_EQ(r->hypothesisCount, 2u);
  EXPECT_EQ(r->hypotheses[0].score, 193);  // 300 less the first's one penalty, less 100
  // a = 193 - 300 + 162, b = 144, d = 18: x = -79.
  EXPECT_EQ(r->hypotheses[0].confidence, 5378);
  EXPECT_EQ(r->hypotheses[1].score, 243);
  EXPECT_EQ(r->hypotheses[1].confidence, 4950);
  // Sample positions: 160 samples a frame.
  EXPECT_EQ(r->hypotheses[0].items[0].end, 12u * 160);
  EXPECT_EQ(r->hypotheses[0].end, 30u * 160);
  asrspill_FreeResultRecord(in, r);
  r = nullptr;
  ASSERT_EQ(asrspill_SetTimeScale(in, 2, 1), 0u);  // frame x samples x 1 / 2
  ASSERT_EQ(build(nullptr, 1), 0u);
  EXPECT_EQ(r->hypotheses[0].end, 30u * 80);
}

// The penalty count of the first hypothesis that has activatable words
// holds for the later ones, so a small offset can reorder them: 290 and
// 303 - 7 - 12 = 284.
TEST_F(ResultTest, TheFirstPenaltyCountHoldsWhenOffsetsReorder) {
  addPath(297, {{2, 100, 10}, {0, 297, 30}});
  addPath(303, {{1, 120, 12}, {0, 303, 30}});
  const int32_t values[] = {0, -12};
  const AsrScoreOffsets offsets{2, values};
  ASSERT_EQ(build(&offsets), 0u);
  ASSERT_EQ(r->hypothesisCount, 2u);
  EXPECT_EQ(r->hypotheses[0].score, 284);
  EXPECT_EQ(r->hypotheses[0].items[0].alternatives[0].word, 1u);
  EXPECT_EQ(r->hypotheses[1].score, 290);
}

TEST_F(ResultTest, NoPathGivesAnEmptyRecordAndStatus1) {
  ASSERT_EQ(build(), 1u);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->hypothesisCount, 0u);
  EXPECT_EQ(r->hypotheses, nullptr);
}

TEST_F(ResultTest, APathBeyondTheNetworkOrTheTracksIsRefused) {
  addPath(250, {{2, 100, 10}, {0, 250, 41}});
  EXPECT_EQ(build(), 1u);
  asrspill_FreeResultRecord(in, r);
  r = nullptr;
  items[1].endFrame = 30;
  items[1].element = int32_t(in->wordNetwork->elementCount);
  EXPECT_EQ(build(), 1u);
  asrspill_FreeResultRecord(in, r);
  r = nullptr;
  items[1] = items[0];
  items[1].endFrame = 5;  // back in time
  items[1].next = nullptr;
  EXPECT_EQ(build(), 1u);
}

}  // namespace
}  // namespace asrtest
