// The CE 5 edition's scoring routines against hand-computed values: the
// full pass of each kind and the cached pass that follows it until a frame
// start clears the cache. Scale as in scorer_score_test.cpp: a combined
// value v scores ((134 + v) x 3670) >> 14 (0: 30, -10: 27, -20: 25, -25: 24).
#include "tests/recognizer/engine/scorer/scorer_fixture.h"

namespace sctest {
namespace {

using fixtures::Component;

// Kind 0, state 1: components at distances 10 (weight 2) and 20 (weight 4)
// from byte 0, both of mean 0. The full pass log-adds both; the cached
// pass scores the two with the weight term 320 in place of 80 x weight.
TEST_F(ScorerTest, AKindZeroStateScoresItsFullPassFirstAndItsTwoComponentsAfter) {
  ASSERT_EQ(setUp(model(kScorerKindFullMixture, {{distance(0)}, {distance(10), distance(20)}})), 1);
  struct Step {
    const char* name;
    uint8_t byte;
    uint32_t frame;
    int16_t first, second;
  };
  const Step steps[] = {
      // 10, 20: -10; cached (0 + 320) >> 4 = 20 twice: 0.
      {"first frame", 0, 0, 27, 30},
      {"the same byte, next frame: the choice stays", 0, 1, 30, 30},
      // 2500 from the reference, below the lazy threshold 3000: cached,
      // (2500 + 320) >> 4 = 176 twice: 156, (290 x 3670) >> 14.
      {"a near frame", 50, 2, 64, 64},
      // 3600 from the reference: cleared. Full: (3600 + 160) >> 4 = 235 and
      // (3600 + 320) >> 4 = 245: 215 (78); cached 245 twice: 225 (80).
      {"a distant frame", 60, 3, 78, 80},
      {"a frame that does not continue", 60, 0, 78, 80},
  };
  for (const Step& st : steps) {
    lazy({st.byte}, st.frame);
    EXPECT_EQ(score(1), st.first) << st.name;
    EXPECT_EQ(score(1), st.second) << st.name << ", again";
  }
}

TEST_F(ScorerTest, TheCachedPassOfKindsTwoAndFourScoresWhatTheFullPassChose) {
  struct Row {
    const char* name;
    uint16_t kind;
    std::vector<Component> components;
    int16_t expected;
  };
  const Row rows[] = {
      // The best two of 30, 10, 20: 10 and 20, -10.
      {"kind 2", kScorerKindBestTwo, {distance(30), distance(10), distance(20)}, 27},
      {"kind 2, one component", kScorerKindBestTwo, {distance(10)}, 32},
      {"kind 3 unmarked", kScorerKindMarkedFullElseTwo, {distance(30), distance(10), distance(20)}, 27},
      // 50, 10, 40, 30 start the list; 20 takes the place of 50; 60 takes
      // none. In list order 20, 10 (-10), 40 (-15), 30 (-20): 25 (sorted,
      // the four would give 24).
      {"kind 4",
       kScorerKindBestFour,
       {distance(50), distance(10), distance(40), distance(30), distance(20), distance(60)},
       25},
      // Fewer than four: those there are, 10 and 20.
      {"kind 4, two components", kScorerKindBestFour, {distance(10), distance(20)}, 27},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(setUp(model(r.kind, {{distance(0)}, r.components})), 1) << r.name;
    lazy({0}, 0);
    EXPECT_EQ(score(1), r.expected) << r.name << ", full pass";
    EXPECT_EQ(score(1), r.expected) << r.name << ", cached pass";
    lazy({0}, 1);
    EXPECT_EQ(score(1), r.expected) << r.name << ", next frame";
  }
}

// Kinds 2 and 4 choose by the first 16 feature bytes plus the weight term
// and complete only the chosen components. At 24 zero bytes: A differs by
// 1 in byte 0 and by 20 in bytes 16-23 (1 + 3200), B by 10 in byte 0
// (100), C by 5 (25). The choice is A and C: (3201 >> 4) = 200 and 1 give
// 1: 30. Chosen by the whole distance, C and B would give -19: 25.
TEST_F(ScorerTest, KindTwoChoosesItsComponentsByTheFirstSixteenBytes) {
  auto m = model(kScorerKindBestTwo, {{}, {}});
  m.featureLength = 24;
  std::vector<uint8_t> a(24, 0), b(24, 0), c(24, 0);
  a[0] = 1;
  for (int i = 16; i < 24; ++i) a[i] = 20;
  b[0] = 10;
  c[0] = 5;
  m.mixtures = {{{0, std::vector<uint8_t>(24, 0)}}, {{0, a}, {0, b}, {0, c}}};
  ASSERT_EQ(setUp(m), 1);
  lazy(std::vector<uint8_t>(24, 0), 0);
  EXPECT_EQ(score(1), 30);
  EXPECT_EQ(score(1), 30);
}

}  // namespace
}  // namespace sctest
