// Frame starts: entry scores from groups and offsets, the garbage model and
// its adaptation, the group-score ring and the mode-3 record table.
#include <functional>

#include "platform/plat_faults.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/engine/scorer/scorer_fixture.h"

namespace sctest {
namespace {

using fixtures::Component;

// Raw scores with the default scale: distance 0 -> 30, 76 -> 47.
TEST_F(ScorerTest, EntryScoresAreTheBestGroupPlusTheOffsetLessTheBias) {
  fixtures::Acoustic a;
  a.featureLength = 1;
  a.groups = {{0}, {1}, {}};
  a.entries = {{0}, {0, 1}, {2}, {1}};
  a.entryFlags = {0, (10 << 2) | 3, 0, (1 << 2) | 1};
  a.mixtures = {{distance(0)}, {distance(76)}, {}, {}};
  ASSERT_EQ(setUp(a), 1);
  lazy({0}, 0, 5);
  int16_t* c = cache();
  EXPECT_EQ(c[0], 25);    // 30 - 5
  EXPECT_EQ(c[1], 35);    // 30 + 10 - 5
  EXPECT_EQ(c[2], 1020);  // an empty group: 1020 + 5, less 5
  EXPECT_EQ(c[3], 43);    // 47 + 1 - 5
  uint16_t params[3] = {7, 9, 5000};
  ASSERT_EQ(send(kScorerMsgSetParams, reinterpret_cast<TosArg>(params)), 1);
  uint16_t back[3] = {};
  ASSERT_EQ(send(kScorerMsgGetParams, reinterpret_cast<TosArg>(back)), 1);
  EXPECT_EQ(std::vector<uint16_t>(back, back + 3), (std::vector<uint16_t>{7, 9, 5000}));
  lazy({0}, 1, 5);
  EXPECT_EQ(c[1], 51);  // + second penalty 9 + garbage penalty 7
  EXPECT_EQ(c[3], 52);  // + second penalty 9
  EXPECT_EQ(c[0], 25);
}

// The garbage entry 0 holds state 0: one component, mean 100. At byte 200
// the state scores (10000 >> 4 = 625) 170; the adapted mean scores lower.
TEST_F(ScorerTest, TheGarbageMeanFollowsFramesFlaggedZero) {
  ASSERT_EQ(setUp(model(kScorerKindFullMixture, {{mean(100)}}), 0), 1);
  batch({200}, 0, 0, 1);  // flag 1: the mean stays
  EXPECT_EQ(cache()[0], 170);
  batch({200}, 1, 0, 0);  // mean (200 + 2400) x 4 / 100 = 104: 96^2 >> 4 = 576
  EXPECT_EQ(cache()[0], 159);
  batch({200}, 2, 0, 0);  // mean (200 + 2496) x 4 / 100 = 107: 93^2 >> 4 = 540
  EXPECT_EQ(cache()[0], 150);
  lazy({200}, 3, 0);  // a lazy start never adapts
  EXPECT_EQ(cache()[0], 150);

  uint8_t saved[12] = {};
  uint32_t offset = 5;
  ASSERT_EQ(send(kScorerMsgSaveGarbage, 0, reinterpret_cast<TosArg>(&offset)), 1);
  EXPECT_EQ(offset, 9u);  // aligned to 8, then one feature byte
  offset = 5;
  ASSERT_EQ(send(kScorerMsgSaveGarbage, reinterpret_cast<TosArg>(saved), reinterpret_cast<TosArg>(&offset)), 1);
  EXPECT_EQ(saved[8], 107);
  ASSERT_EQ(send(kScorerMsgLoadGarbage, 0, 0), 1);  // back to the model's mean
  lazy({200}, 4, 0);
  EXPECT_EQ(cache()[0], 170);
  offset = 6;
  ASSERT_EQ(send(kScorerMsgLoadGarbage, reinterpret_cast<TosArg>(saved), reinterpret_cast<TosArg>(&offset)), 1);
  EXPECT_EQ(offset, 9u);
  lazy({200}, 5, 0);
  EXPECT_EQ(cache()[0], 150);
}

// A garbage state of n components (mean 0, weight 255) scores far worse
// than its garbage model, whose weight comes from the count: distance 5 x
// weight at byte 0. CE 6 takes it from the table, CE 5 computes it:
// (unsigned)(0.5 - 6.4 ln(2 / n)) for kind 2, ln(4 / n) for kind 4, 0 for
// the other kinds, and 0 where the expression is negative (fewer than 2 or
// 4 components).
TEST_F(ScorerTest, TheGarbageWeightComesFromTheComponentCount) {
  struct Row {
    uint16_t kindWord;
    unsigned components;
    int16_t ce6, ce5;
  };
  const Row rows[] = {
      {0, 5, 34, 30},   // CE 6: (5 + 3) / 4 = 2: weight 4, distance 20; CE 5: 0
      {2, 5, 37, 36},   // CE 6: (5 + 1) / 2 = 3: weight 7, distance 35; CE 5: 6.36: 6, distance 30
      {0, 60, 30, 30},  // CE 6: 15: the table's last entry, 0
      {2, 25, 30, 47},  // CE 6: 13: the same; CE 5: 16.66: 16, distance 80
      {4, 8, 34, 34},   // CE 6: (8 + 3) / 4 = 2: 4; CE 5: 4.94: 4
      {2, 1, 30, 30},   // CE 5: -3.94: 0, as CE 6's entry 1
      {4, 3, 30, 30},   // CE 5: -1.34: 0
      {4, 1, 30, 30},   // CE 5: -8.37: 0
  };
  for (const Row& r : rows) {
    ASSERT_EQ(setUp(model(r.kindWord, {std::vector<Component>(r.components, mean(0, 255))}), 0), 1);
    lazy({0}, 0);
    EXPECT_EQ(cache()[0], qx::kCe5 ? r.ce5 : r.ce6) << r.kindWord << ", " << r.components;
  }
}

TEST_F(ScorerTest, SetUpRefusesMissingTablesAndAGarbageEntryThatNamesNoState) {
  struct Row {
    const char* name;
    std::function<void(fixtures::Acoustic&)> edit;
    uint16_t garbageSwitch;
    int expected;
  };
  const Row rows[] = {
      {"sound", [](fixtures::Acoustic&) {}, 0, 1},
      {"switch 1", [](fixtures::Acoustic&) {}, 1, 0},
      {"garbage entry beyond the entries", [](fixtures::Acoustic& a) { a.words[6] = 1; }, 0, 0},
      {"the same with the garbage model off", [](fixtures::Acoustic& a) { a.words[6] = 1; }, 2, 1},
      {"garbage entry without groups", [](fixtures::Acoustic& a) { a.entries = {{}}; }, 0, 0},
      {"garbage group without states", [](fixtures::Acoustic& a) { a.groups = {{}}; }, 0, 0},
      {"garbage state without components", [](fixtures::Acoustic& a) { a.mixtures[0].clear(); }, 0, 0},
      {"no mixture tables", [](fixtures::Acoustic& a) { a.mixtures.clear(); }, 2, 0},
  };
  for (const Row& r : rows) {
    fixtures::Acoustic a = model(kScorerKindFullMixture, {{mean(100)}});
    r.edit(a);
    owner_.system.outOfMemory = 0;
    EXPECT_EQ(setUp(a, r.garbageSwitch), r.expected) << r.name;
    EXPECT_EQ(owner_.system.outOfMemory, 0) << r.name;
  }
  EXPECT_EQ(send(kScorerMsgSetUp, 0), 0);
}

TEST_F(ScorerTest, AFailedAllocationFailsTheSetUpAndSetsTheFlag) {
  const auto m = model(kScorerKindBestFour, {{mean(100)}, {mean(1), mean(2)}});
  ASSERT_TRUE(openData(m, 0));
  for (int nth = 1;; ++nth) {
    owner_.system.outOfMemory = 0;
    plat::faults::failAllocation(nth);
    const int r = send(kScorerMsgSetUp, reinterpret_cast<TosArg>(ld_));
    plat::faults::reset();
    if (r == 1) {
      EXPECT_GT(nth, 5);
      break;
    }
    EXPECT_EQ(owner_.system.outOfMemory, 1) << nth;
    EXPECT_EQ(score(1), 1020) << nth;  // no tables: the ceiling
  }
  lazy({0}, 0);
  EXPECT_NE(score(1), 1020);
}

// Group 0 holds state 1, which no entry is; entry 0 takes group 0.
fixtures::Acoustic groupOfStateOne() {
  fixtures::Acoustic a = model(kScorerKindFullMixture, {{distance(0)}, {distance(0)}, {distance(0)}});
  a.groups = {{1}};
  return a;
}

TEST_F(ScorerTest, ABatchFrameLeavesItsGroupScoresForTheSameFrame) {
  ASSERT_EQ(setUp(groupOfStateOne()), 1);
  batch({3}, 3);
  EXPECT_EQ(cache()[1], 30);  // scored for its group
  lazy({3}, 3);
  EXPECT_EQ(cache()[1], kScoreNotComputed);  // the group score came from the ring
  EXPECT_EQ(cache()[0], 30);
  lazy({4}, 3);  // other features: scored again
  EXPECT_EQ(cache()[1], 30);
  lazy({3}, 4);  // another frame: scored again
  EXPECT_EQ(cache()[1], 30);
}

// With one feature byte x, state 2 (not in a group) scores (x^2 >> 4):
// x = 0 gives 30, x = 10 gives 31 (distance 6).
TEST_F(ScorerTest, TheRecordTableReplaysTheScoresOfEarlierFrames) {
  ASSERT_EQ(setUp(groupOfStateOne()), 1);
  ASSERT_EQ(send(kScorerMsgRecordTable, 64), 1);
  auto firstPass = [&](std::vector<uint8_t> bytes) {
    for (uint32_t f = 0; f < bytes.size(); ++f) {
      batch({bytes[f]}, f, int16_t(2 * f));
      cache()[2] = score(2);  // as a decoder stores what it asked for
    }
  };
  firstPass({0, 10, 20});  // records frames 0 and 1 (frame 2 at the next start)

  struct Row {
    uint32_t offset;
    uint32_t frame;
    int16_t expected;  // state 2 after the start, at bias 6
  };
  const Row rows[] = {
      {0, 0, 24},            // 30 + 0 - 6
      {1, 0, 25},            // frame 1: 31 - 2 recorded at bias 2: 29 + 2 - 6
      {0, 2, kScoreNotComputed},  // frame 2 was never recorded
  };
  for (const Row& r : rows) {
    ASSERT_EQ(send(kScorerMsgReplay, r.offset), 1);
    batch({99}, r.frame, 6);
    EXPECT_EQ(cache()[2], r.expected) << "offset " << r.offset << " frame " << r.frame;
  }
  ASSERT_EQ(send(kScorerMsgReplay, 0), 1);
  batch({99}, 0, 6);
  batch({99}, 1, 6);  // replay walks on to frame 1
  EXPECT_EQ(cache()[2], 25);

  ASSERT_EQ(send(kScorerMsgRecordTable, 64), 1);  // the same size: the records stay
  ASSERT_EQ(send(kScorerMsgReplay, 0), 1);
  batch({99}, 0, 6);
  EXPECT_EQ(cache()[2], 24);

  ASSERT_EQ(send(kScorerMsgReplay, 0xFFFFFFFF), 1);  // replay off: a new utterance records afresh
  firstPass({10, 0});
  ASSERT_EQ(send(kScorerMsgReplay, 0), 1);
  batch({99}, 0, 6);
  EXPECT_EQ(cache()[2], 25);  // 31 + 0 - 6

  ASSERT_EQ(send(kScorerMsgRecordTable, 8), 1);  // room for no record of three scores
  ASSERT_EQ(send(kScorerMsgReplay, 0xFFFFFFFF), 1);
  firstPass({0, 10});
  ASSERT_EQ(send(kScorerMsgReplay, 0), 1);
  batch({99}, 0, 6);
  EXPECT_EQ(cache()[2], kScoreNotComputed);

  ASSERT_EQ(send(kScorerMsgRecordTable, 0), 1);
  batch({99}, 0, 6);
  EXPECT_EQ(cache()[2], kScoreNotComputed);
}

TEST_F(ScorerTest, MessagesOutsideTheTableFail) {
  ScoringInterface s{};
  ASSERT_EQ(send(kScorerMsgInterface, reinterpret_cast<TosArg>(&s)), 1);
  EXPECT_EQ(s.scorer, scorer());
  EXPECT_EQ(s.scoreState, &asrspill_ScoreState);
  EXPECT_EQ(s.scoreStateAgain, &asrspill_ScoreState);
  EXPECT_EQ(s.batchFrameStart, &asrspill_ScoreBatch);
  EXPECT_EQ(s.lazyFrameStart, &asrspill_ScorerSetFrame);
  for (uint8_t m : {0, 14, 100, 247}) EXPECT_EQ(send(m), 0) << int(m);
  uint32_t offset = 0;
  EXPECT_EQ(send(kScorerMsgSaveGarbage, 0, reinterpret_cast<TosArg>(&offset)), 0);  // nothing set up
  ASSERT_EQ(setUp(model(kScorerKindBestFour, {{mean(1)}})), 1);
  ASSERT_EQ(send(kScorerMsgInterface, reinterpret_cast<TosArg>(&s)), 1);
  EXPECT_EQ(s.modelKind, kScorerKindBestFour);
  ASSERT_EQ(send(kScorerMsgDetach), 1);
  EXPECT_EQ(score(0), 1020);
}

}  // namespace
}  // namespace sctest
