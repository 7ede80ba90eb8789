// The scorer's arithmetic against hand-computed values. With the default
// scale (offset 134, shift 14) a combined value v scores
// ((134 + v) x 3670) >> 14: v = 0 gives 30, -5 gives 28, -10 gives 27,
// -15 gives 26, -20 gives 25. Feature vectors are one byte long and the
// frame's byte is 0, so a component's distance is (m^2 + 80 w) >> 4. The
// CE 5 edition fixes offset and shift at 134 and 14 whatever chunk 0x280
// says, and its routines differ by kind (scorer_ce5_test.cpp).
#include "runtime/qx_edition.h"
#include "tests/recognizer/engine/scorer/scorer_fixture.h"

namespace sctest {
namespace {

using fixtures::Component;

TEST_F(ScorerTest, LogAddOfTwoComponentsFollowsTheTableToItsEdge) {
  // Full mixture, state g + 1: components at distances 0 and gaps[g].
  const std::vector<unsigned> gaps = {0, 10, 11, 23, 24, 42, 43, 75, 76};
  const std::vector<int16_t> expected = {25, 25, 26, 26, 27, 27, 28, 28, 30};
  std::vector<std::vector<Component>> mixtures = {{distance(0)}};
  for (unsigned g : gaps) mixtures.push_back({distance(0), distance(g)});
  ASSERT_EQ(setUp(model(kScorerKindFullMixture, mixtures)), 1);
  lazy({0}, 0);
  for (size_t g = 0; g < gaps.size(); ++g) EXPECT_EQ(score(uint32_t(g + 1)), expected[g]) << "gap " << gaps[g];
}

TEST_F(ScorerTest, ScaledScoresAreClampedAndBiased) {
  // States: 1 one component at distance 4411, 2 one at 5339, 3 none
  // (combines from 0x1000000, whose product needs more than 32 bits), 4 two
  // components at distance 0 (v = -20).
  const auto m = model(kScorerKindFullMixture,
                       {{distance(0)}, {mean(224, 255)}, {mean(255, 255)}, {}, {distance(0), distance(0)}});
  struct Row {
    std::array<uint16_t, 2> scale;  // offset, shift addend
    uint32_t state;
    int16_t bias;
    int16_t ce6, ce5;  // CE 5: as with offset 134 and shift 14
  };
  const Row rows[] = {
      {{134, 0}, 1, 0, 1018, 1018},   // (4545 x 3670) >> 14
      {{134, 0}, 2, 0, 1020, 1020},   // 1225 before the clamp
      {{134, 0}, 2, 7, 1013, 1013},   // the clamp comes before the bias
      {{134, 0}, 3, 4, 1016, 1016},   // no components: the clamp, computed wide
      {{134, 0}, 4, -2, 27, 27},      // 25 - (-2)
      {{0, 0}, 4, 3, -3, 22},         // (-20 x 3670) >> 14 is negative: -bias
      {{134, 18}, 3, 0, 28, 1020},    // shift 32 shifts by 31: 61572874500 >> 31
      {{134, 100}, 3, 0, 28, 1020},   // so does shift 114
      {{134, 1}, 4, 0, 12, 25},       // (114 x 3670) >> 15
  };
  for (const Row& r : rows) {
    ASSERT_EQ(setUp(m, 2, r.scale), 1);
    lazy({0}, 0, r.bias);
    EXPECT_EQ(score(r.state), qx::kCe5 ? r.ce5 : r.ce6)
        << "state " << r.state << " scale " << r.scale[0] << "/" << r.scale[1];
  }
}

TEST_F(ScorerTest, EachKindScoresItsChosenComponents) {
  // Components at distances 30, 10, 20 in this order.
  const std::vector<Component> three = {distance(30), distance(10), distance(20)};
  struct Row {
    uint16_t kindWord;
    bool marked;  // in the full-mixture bitmap
    int16_t ce6;
    int16_t ce5, ce5Remembered;
  };
  const Row rows[] = {
      // 30, then 10 (-5), then 20 (-15). CE 5 remembers 10 and 20, which
      // its cached pass scores with the weight term 320: (0 + 320) >> 4 =
      // 20 twice, 0.
      {0, false, 26, 26, 30},
      {2, false, 27, 27, 27},    // 10 and 20: -10
      // Only three to keep: 10, 20 (-10), 30 (-20). CE 5 log-adds them in
      // the order of the state's components, as kind 0 does.
      {4, false, 25, 26, 26},
      {3, true, 26, 26, 30},     // marked: full mixture
      {3, false, 27, 27, 27},    // else best two
      {6, true, 25, 0, 0},       // marked: best four (CE 5 has no kind 6)
      {6, false, 27, 0, 0},      // else best two
      {258, false, 27, 27, 27},  // kind 2 with weight and mean in one table
      {1, false, 0, 0, 0},       // kinds without a routine score 0
      {5, false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    auto m = model(r.kindWord, {{distance(0)}, three});
    if (r.marked) m.fullMixtureStates = {1};
    ASSERT_EQ(setUp(m), 1) << r.kindWord;
    lazy({0}, 0, 0);
    EXPECT_EQ(score(1), qx::kCe5 ? r.ce5 : r.ce6) << "kind " << r.kindWord << (r.marked ? " marked" : "");
    lazy({0}, 1, 0);  // the same frame again: the remembered choice
    EXPECT_EQ(score(1), qx::kCe5 ? r.ce5Remembered : r.ce6) << "kind " << r.kindWord << " remembered";
  }
}

TEST_F(ScorerTest, StatesWithFewerComponentsThanTheKindKeepsScoreWhatTheyHave) {
  struct Row {
    uint16_t kind;
    std::vector<Component> components;
    int16_t expected;
  };
  const Row rows[] = {
      {kScorerKindBestTwo, {distance(10)}, 32},                // v = 10
      {kScorerKindBestFour, {distance(10), distance(20)}, 27}, // v = -10
      {kScorerKindBestFour, {distance(10)}, 32},
      {kScorerKindBestFour, {}, 1020},
      {kScorerKindBestTwo, {}, 1020},
  };
  for (const Row& r : rows) {
    // The neighbouring state holds components that would score otherwise.
    ASSERT_EQ(setUp(model(r.kind, {{distance(0)}, r.components, {distance(0), distance(0), distance(0)}})), 1);
    for (uint32_t frame = 0; frame < 3; ++frame) {
      lazy({0}, frame);
      EXPECT_EQ(score(1), r.expected) << "kind " << r.kind << " with " << r.components.size() << ", frame " << frame;
    }
  }
}

TEST_F(ScorerTest, StatesBeyondTheModelScoreTheCeiling) {
  ASSERT_EQ(setUp(model(kScorerKindBestTwo, {{distance(0)}, {distance(0)}})), 1);
  lazy({0}, 0, 20);
  EXPECT_EQ(score(2), 1000);
  EXPECT_EQ(score(0xFFFF), 1000);
}

// Best two of means 0, 40, 80 with one feature byte. At byte 10 the best
// two are the first two (score 30). At byte 60 the fresh choice is the last
// two (score 31); the remembered choice of the first two scores 35. At byte
// 80 the fresh choice scores 30 and the remembered one 52.
TEST_F(ScorerTest, ComponentChoicesAreKeptWhileFramesStayWithinTheThreshold) {
  struct Row {
    const char* name;
    std::vector<uint8_t> messages;
    bool batch;
    uint8_t second;
    uint32_t secondFrame;
    int16_t expected;
  };
  const Row rows[] = {
      {"lazy, 2500 below 3000", {}, false, 60, 1, 35},
      {"lazy, new utterance", {}, false, 60, 0, 31},
      {"lazy, 4900 not below 3000", {}, false, 80, 1, 30},
      {"batch, 4900 below 7000", {}, true, 80, 1, 52},
      {"message 11: thresholds 0", {kScorerMsgZeroThresholds}, false, 60, 1, 31},
      {"message 11 then 10", {kScorerMsgZeroThresholds, kScorerMsgRestoreBoth}, false, 60, 1, 35},
      {"message 11, batch", {kScorerMsgZeroThresholds}, true, 80, 1, 30},
      {"message 8: batch at 3000", {kScorerMsgLowerBatch}, true, 80, 1, 30},
      {"message 8 then 9", {kScorerMsgLowerBatch, kScorerMsgRestoreBatch}, true, 80, 1, 52},
  };
  for (const Row& r : rows) {
    remakeScorer();  // the thresholds as made
    ASSERT_EQ(setUp(model(kScorerKindBestTwo, {{distance(0)}, {mean(0), mean(40), mean(80)}})), 1);
    for (uint8_t msg : r.messages) ASSERT_EQ(send(msg), 1);
    r.batch ? batch({10}, 0) : lazy({10}, 0);
    EXPECT_EQ(score(1), 30) << r.name;
    r.batch ? batch({r.second}, r.secondFrame) : lazy({r.second}, r.secondFrame);
    EXPECT_EQ(score(1), r.expected) << r.name;
  }
}

TEST_F(ScorerTest, TwentyFourByteFeaturesScoreEveryByte) {
  auto m = model(kScorerKindFullMixture, {{}, {}});
  m.featureLength = 24;
  std::vector<uint8_t> mean(24, 0);
  mean[0] = 4;   // 16
  mean[23] = 8;  // 64
  m.mixtures = {{{0, std::vector<uint8_t>(24, 0)}}, {{3, mean}}};
  ASSERT_EQ(setUp(m), 1);
  lazy(std::vector<uint8_t>(24, 0), 0);
  EXPECT_EQ(score(1), 34);  // (16 + 64 + 240) >> 4 = 20: (154 x 3670) >> 14
}

}  // namespace
}  // namespace sctest
