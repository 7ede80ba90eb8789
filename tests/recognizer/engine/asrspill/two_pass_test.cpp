// The two-pass mode: the weights and posterior costs worked by hand, the
// stretches chosen from hand-made first-pass results, the item edges, and
// the mode end to end over a letter loop: its result (kind 3) with the
// competing words of each stretch, copies for the owner and the scorer's
// replay (a failing step: two_pass_failure_test.cpp).
#include <algorithm>
#include <cmath>

#include "recognizer/engine/asrspill/asrspill_two_pass.h"
#include "tests/recognizer/engine/asrspill/two_pass_fixture.h"

// Found by the standard algorithms: the segment records live outside any namespace.
static bool operator==(const AsrSegment& a, const AsrSegment& b) {
  return a.start == b.start && a.end == b.end && a.hypothesis == b.hypothesis;
}

namespace asrtest {
namespace {

TEST(TwoPassWeights, FollowTheTableAndItsSteps) {
  // e^(-d / 1000) in Q15: the table entry of d mod 1024, times 11768 / 32768
  // per whole 1024.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 32506},     {7, 32506},     {8, 32247},  {1000, 11958}, {1023, 11768}, {1024, 11673},
      {2048, 4192},   {3000, 1617},   {32767, 0},  {32768, 0},    {40000, 0},
  };
  for (auto [d, w] : cases) EXPECT_EQ(asrspill_ExpWeight(d), w) << d;
}

struct CostCase {
  const char* name;
  std::vector<int32_t> scores;
  int32_t reference, background;
  std::vector<int32_t> costs;  // by hand, to within the log table's resolution
};

TEST(TwoPassPosteriors, MatchTheirHandComputation) {
  const CostCase cases[] = {
      // w = 32506, 11958 and 0 (difference 40000); background 32506 (d = 0).
      // W = 76970, threshold = 76970 x 65 >> 16 = 76.
      // -868 ln(32506 / 76970) = -868 x -0.86198 = 748.2;
      // -868 ln(11958 / 76970) = -868 x -1.86200 = 1616.2; w = 0 is below 76: 6000.
      {"best word, a worse one, one without weight", {100, 1100, 40100}, 100, 100, {748, 1616, 6000}},
      // The background is better than the word: reference = background.
      // w = ExpWeight(500) = table[62] = 19795; background 32506; W = 52301.
      // -868 ln(19795 / 52301) = -868 x -0.97158 = 843.3.
      {"background better than the word", {600}, 100, 100, {843}},
      // w = 32506, and ExpWeight(7000) = table[107] = 13810 stepped down six
      // times (x 11768 >> 15 each): 4959, 1780, 639, 229, 82, 29; and
      // ExpWeight(6000) = table[110] = 13483 stepped five times: 4842, 1738,
      // 624, 224, 80; background 32506 (d = 0). W = 65121, threshold =
      // 65121 x 65 >> 16 = 64: 29 costs 6000; 80 costs
      // -868 ln(80 / 65121) = -868 x -6.70201 = 5817.3; the best
      // -868 ln(32506 / 65121) = -868 x -0.69494 = 603.2.
      {"at the threshold", {0, 7000, 6000}, 0, 0, {603, 6000, 5817}},
      // No background weight (d = 40000): a lone word is certain.
      {"a lone word", {250}, 250, 40250, {0}},
  };
  for (const CostCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = uint32_t(c.scores.size());
    std::vector<uint32_t> weights(n);
    std::vector<AsrAlternative> records(n);
    asrspill_PosteriorCosts(c.scores.data(), n, c.reference, c.background, weights.data(), records.data());
    for (uint32_t i = 0; i < n; ++i) {
      if (c.costs[i] == 6000) {
        EXPECT_EQ(records[i].confidence, 6000) << i;
      } else {
        EXPECT_NEAR(records[i].confidence, c.costs[i], 2) << i;
      }
    }
  }
}

TEST(TwoPassItems, OverlappingNeighboursMeetWhereTheSmallerMoveTakesThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> in, out;
  };
  const Case cases[] = {
      // (20 - 10) < (40 - 25): the second starts where the first ends.
      {"second moves", {{0, 10}, {10, 25}, {20, 40}, {40, 50}}, {{0, 10}, {10, 25}, {25, 40}, {40, 50}}},
      // (12 - 10) >= (30 - 28): the first ends where the second starts.
      {"first moves", {{0, 10}, {10, 28}, {12, 30}, {30, 40}}, {{0, 10}, {10, 12}, {12, 30}, {30, 40}}},
      {"meeting items stay", {{0, 10}, {10, 20}, {20, 30}}, {{0, 10}, {10, 20}, {20, 30}}},
      // The leading item is not moved.
      {"only inner pairs", {{0, 15}, {10, 20}}, {{0, 15}, {10, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AsrItem> items;
    for (auto [s, e] : c.in) items.push_back(AsrItem{1, s, e, nullptr});
    AsrHypothesis h{uint32_t(items.size()), 0, 0, 0, 0, items.data()};
    asrspill_FixItemOverlaps(&h);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].start, c.out[i].first) << i;
      EXPECT_EQ(items[i].end, c.out[i].second) << i;
    }
  }
}

// A first-pass result in frames, built by hand: hypotheses of item spans.
struct HandResult {
  std::vector<std::vector<AsrItem>> items;
  std::vector<AsrHypothesis> hypotheses;
  LowLevelResult record{};

  HandResult(const std::vector<std::pair<int32_t, std::vector<std::pair<uint32_t, uint32_t>>>>& hyps) {
    for (const auto& [score, spans] : hyps) {
      items.emplace_back();
      for (auto [s, e] : spans) items.back().push_back(AsrItem{1, s, e, nullptr});
    }
    for (size_t k = 0; k < hyps.size(); ++k) {
      hypotheses.push_back(AsrHypothesis{uint32_t(items[k].size()), -1, hyps[k].first, 0, 0, items[k].data()});
    }
    record = LowLevelResult{uint32_t(hypotheses.size()), hypotheses.data(), 0};
  }
};

using Groups = std::vector<std::vector<AsrSegment>>;

class TwoPassSegmentsTest : public EngineTest {
 protected:
  Groups groupsOf(const HandResult& r) {
    AsrSegmentGroup* g = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(asrspill_SegmentGroupsFromNBest(in, &r.record, &g, &n), 0u);
    Groups out;
    for (uint32_t i = 0; i < n; ++i) out.emplace_back(g[i].segments, g[i].segments + g[i].count);
    asrspill_FreeGroups(in, g, n);
    return out;
  }
};

TEST_F(TwoPassSegmentsTest, ComeFromTheLongInnerWordsOfTheTopHypotheses) {
  ready();
  // 16000 Hz, 160 samples a frame: 120 milliseconds are 12 frames.
  struct Case {
    const char* name;
    HandResult result;
    Groups groups;
  };
  const Case cases[] = {
      {"12 frames are too short, 13 are not",
       HandResult({{1000, {{0, 5}, {5, 17}, {17, 30}, {30, 35}}}}),
       {{{17, 30, 0}}}},
      {"the leading and closing words never count",
       HandResult({{1000, {{0, 40}, {40, 80}}}}),
       {}},
      // 10000 + 10250 / 500 = 10020: 10019 feeds segments, 10020 and what follows do not.
      {"hypotheses within the score slack",
       HandResult({{10000, {{0, 5}, {5, 20}, {20, 25}}},
                   {10019, {{0, 5}, {5, 30}, {30, 35}}},
                   {10020, {{0, 5}, {40, 60}, {60, 65}}},
                   {10000, {{0, 5}, {70, 90}, {90, 95}}}}),
       {{{5, 20, 0}, {5, 30, 1}}}},
      // Within 2 frames at both ends: the better hypothesis's stretch stays,
      // whichever sorts first.
      {"near-equal stretches merge",
       HandResult({{500, {{0, 5}, {6, 22}, {22, 40}, {40, 45}}}, {500, {{0, 5}, {5, 20}, {20, 40}, {40, 45}}}}),
       {{{6, 22, 0}}, {{22, 40, 0}}}},
      // A stretch starting before the group's earliest end joins it; one that
      // starts later opens a group and takes along what lies mostly after
      // its start and ends at most 3 frames before its end.
      // (10, 38) lies mostly after 18 and ends after 33 - 4: it moves;
      // (10, 28) ends 5 frames before 33: it stays.
      {"groups split by midpoint and end",
       HandResult({{700, {{0, 2}, {2, 20}, {20, 40}, {40, 41}, {41, 42}}},
                   {700, {{0, 2}, {10, 38}, {38, 40}}},
                   {700, {{0, 2}, {2, 15}, {18, 33}, {33, 42}}},
                   {700, {{0, 2}, {10, 28}, {28, 42}}}}),
       {{{2, 15, 2}, {2, 20, 0}, {10, 28, 3}}, {{18, 33, 2}, {10, 38, 1}, {20, 40, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(groupsOf(c.result), c.groups);
  }
}

TEST_F(TwoPassSegmentsTest, MergeWithWiderTolerancesUntilFewEnoughAreLeft) {
  ready();
  // The best hypothesis has one inner word: at most 1 + 3 = 4 stretches.
  // Six stretches 3 frames apart survive tolerance 2; tolerance 3 merges
  // each with its neighbour.
  // Scores within the slack of 1000: (1000 + 250) / 500 = 2.
  HandResult r({{1000, {{0, 2}, {2, 20}, {20, 22}}},
                {1001, {{0, 2}, {5, 23}, {23, 25}}},
                {1001, {{0, 2}, {8, 26}, {26, 28}}},
                {1001, {{0, 2}, {11, 29}, {29, 31}}},
                {1001, {{0, 2}, {14, 32}, {32, 34}}},
                {1001, {{0, 2}, {17, 35}, {35, 37}}}});
  // Each survivor is the better hypothesis's of its pair; they overlap: one group.
  EXPECT_EQ(groupsOf(r), (Groups{{{2, 20, 0}, {8, 26, 2}, {14, 32, 4}}}));
}

TEST_F(TwoPassTest, SpelledLettersCarryTheirCompetitorsWithPosteriorCosts) {
  ready();
  uint32_t mode = 0;

  asrspill_GetMode(in, &mode);
  ASSERT_EQ(mode, uint32_t(kAsrModeTwoPass));
  ASSERT_NE(in->mode3View, nullptr);
  LowLevelResult* r = recognizeSpelled();
  // The first pass's leading and closing silences, one item per letter.
  ASSERT_TRUE(framed(r, 4));
  const AsrHypothesis& h = r->hypotheses[0];
  ASSERT_GE(h.items[1].alternativeCount, 1u);
  ASSERT_GE(h.items[2].alternativeCount, 1u);
  EXPECT_EQ(h.items[1].alternatives[0].word, 2u);
  EXPECT_EQ(h.items[2].alternatives[0].word, 3u);
  // Frames 0-6, 6-20, 20-36, 36-42 in samples of 160.
  const uint32_t bounds[] = {0, 960, 3200, 5760, 6720};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(h.items[i].start, bounds[i]) << i;
    EXPECT_EQ(h.items[i].end, bounds[i + 1]) << i;
  }
  EXPECT_EQ(h.start, 0u);
  EXPECT_EQ(h.end, 6720u);
  // Inner alternatives: lowest cost first, only the letters, each once, the
  // spoken letter first.
  for (uint32_t i : {1u, 2u}) {
    const AsrItem& item = h.items[i];
    std::vector<uint32_t> w = wordsOf(item);
    std::sort(w.begin(), w.end());
    EXPECT_EQ(std::adjacent_find(w.begin(), w.end()), w.end()) << i;
    for (uint32_t a = 0; a < item.alternativeCount; ++a) {
      EXPECT_TRUE(item.alternatives[a].word == 2 || item.alternatives[a].word == 3) << i;
      EXPECT_GE(item.alternatives[a].confidence, 0);
      EXPECT_LE(item.alternatives[a].confidence, 6000);
      if (a) {
        EXPECT_LE(item.alternatives[a - 1].confidence, item.alternatives[a].confidence);
      }
    }
    EXPECT_LT(item.alternatives[0].confidence, 6000) << i;
    // Each letter's item comes from one stretch: its words' posteriors
    // p = e^(-cost / 868) share W with the background's, so they add up to
    // less than 1 (by at most the log table's rounding over).
    double sum = 0;
    for (uint32_t a = 0; a < item.alternativeCount; ++a) sum += std::exp(-item.alternatives[a].confidence / 868.0);
    EXPECT_LT(sum, 1.0 + 0.002 * item.alternativeCount) << i;
  }
  asrspill_FreeResult(in, r);
}

TEST_F(TwoPassTest, TheOwnerGetsCopiesInSamplesWithItsOffsets) {
  ready();
  recognize(spelledUtterance());
  LowLevelResult* a = result();
  const int32_t offset = 1234;
  const AsrScoreOffsets offsets{1, &offset};
  LowLevelResult* b = nullptr;
  ASSERT_EQ(asrspill_SetTimeScale(in, 1, 2), 0u);
  ASSERT_EQ(asrspill_GetResultEx(in, &offsets, &b), 0u);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->hypothesisCount, b->hypothesisCount);
  const AsrHypothesis& x = a->hypotheses[0];
  const AsrHypothesis& y = b->hypotheses[0];
  EXPECT_EQ(y.score, x.score + offset);
  EXPECT_EQ(y.end, 2 * x.end);
  EXPECT_EQ(b->flag, a->flag);
  ASSERT_EQ(x.itemCount, y.itemCount);
  for (uint32_t i = 0; i < x.itemCount; ++i) {
    EXPECT_NE(x.items[i].alternatives, y.items[i].alternatives);
    EXPECT_EQ(y.items[i].start, 2 * x.items[i].start);
    EXPECT_EQ(wordsOf(x.items[i]), wordsOf(y.items[i]));
  }
  // Freeing the copies leaves the kept result; the next start frees that.
  asrspill_FreeResult(in, a);
  asrspill_FreeResult(in, b);
  LowLevelResult* c = result();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->hypotheses[0].itemCount, 4u);
  asrspill_FreeResult(in, c);
  const size_t before = blocks();
  ASSERT_EQ(asrspill_Start(in), 0u);
  EXPECT_EQ(in->pendingResult, nullptr);
  EXPECT_TRUE(blocks() < before || before == 0);  // the edition's heap may not count its blocks
  ASSERT_EQ(asrspill_Stop(in), 0u);
}

TEST_F(TwoPassTest, ShortWordsLeaveOnlyTheLeadingAndClosingItems) {
  ready();
  // "a" and "b b" in 8 frames each: none longer than 12 frames.
  recognize(utterance({{kSilence, 6}, {11, 4}, {13, 4}, {20, 4}, {21, 4}, {kSilence, 6}}));
  LowLevelResult* r = result();
  EXPECT_TRUE(framed(r, 2));
  asrspill_FreeResult(in, r);
}

// With a record table (parameter 25) the stretches are scored from the
// first pass's records. Those hold the garbage states as the adapting
// garbage model scored them in each frame, where a fresh scoring uses the
// model as it stands at the end: the words and their order are the same,
// the costs nearly so.
TEST_F(TwoPassTest, TheScorersReplayGivesTheWordsOfAFreshScoring) {
  std::vector<std::vector<std::pair<uint32_t, int32_t>>> runs;
  for (int32_t table : {0, 40000}) {
    SCOPED_TRACE(table);
    ready();
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamMode3Table, table), 0u);
    recognize(spelledUtterance());
    LowLevelResult* r = result();
    ASSERT_NE(r, nullptr);
    runs.emplace_back();
    const AsrHypothesis& h = r->hypotheses[0];
    for (uint32_t i = 0; i < h.itemCount; ++i) {
      for (uint32_t a = 0; a < h.items[i].alternativeCount; ++a) {
        runs.back().emplace_back(h.items[i].alternatives[a].word, h.items[i].alternatives[a].confidence);
      }
    }
    asrspill_FreeResult(in, r);
    ASSERT_EQ(asrspill_Destroy(in), 0u);
    in = nullptr;
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i) {
    EXPECT_EQ(runs[0][i].first, runs[1][i].first) << i;
    EXPECT_NEAR(runs[0][i].second, runs[1][i].second, 16) << i;
  }
}

}  // namespace
}  // namespace asrtest
