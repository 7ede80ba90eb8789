// Histogram pruning on its own: check points, when pruning is due and how
// many survive, and the window over score sets with and without refinement.
#include "recognizer/engine/search/histogram_prune.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognizer/framework/ooc_object.h"
#include "tests/support/test_support.h"
#include "tests/recognizer/object_heap.h"

namespace {

class HistogramTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    qtest::PlatformTest::SetUp();
    ASSERT_EQ(qtest::startObjects(), 0u);
    ASSERT_EQ(histprune_Init(&h, qtest::objectHeap(), 0, 5000), 0u);
  }
  void TearDown() override {
    histprune_Free(&h);
    qtest::stopObjects();
    qtest::PlatformTest::TearDown();
  }
  static void walk(void* context, ScoreHistogram* h) {
    for (int32_t s : *static_cast<std::vector<int32_t>*>(context)) histprune_Count(h, s);
  }
  int32_t window(std::vector<int32_t> scores, int32_t best, int32_t window, uint32_t target) {
    return histprune_Window(&h, best, window, target, &walk, &scores);
  }
  static uint32_t survivors(const std::vector<int32_t>& scores, int32_t window) {
    uint32_t n = 0;
    for (int32_t s : scores) n += s < window ? 1 : 0;
    return n;
  }
  ScoreHistogram h{};
};

TEST_F(HistogramTest, BucketsAndWindowMaximum) {
  struct Row {
    int32_t offset, range;
    uint32_t buckets;
  };
  const Row rows[] = {{0, 5000, 157}, {512, 5000, 173}, {0, 0, 1}, {0, 1000000, 10000}, {-100, 50, 1}};
  for (const Row& r : rows) {
    ASSERT_EQ(histprune_Init(&h, qtest::objectHeap(), r.offset, r.range), 0u);
    EXPECT_EQ(h.bucketCount, r.buckets) << r.offset << " " << r.range;
    EXPECT_EQ(histprune_WindowMax(&h), int32_t(32 * r.buckets) - 1);
  }
}

TEST_F(HistogramTest, CheckPointsAndTargets) {
  EXPECT_EQ(histprune_FirstCheck(3000), 300u);
  EXPECT_EQ(histprune_FirstCheck(100), 100u);
  EXPECT_EQ(histprune_NextCheck(50, 3000), 300u);
  EXPECT_EQ(histprune_NextCheck(900, 3000), 1100u);
  EXPECT_EQ(histprune_NextCheck(2900, 3000), 3000u);
  EXPECT_EQ(histprune_NextCheck(150, 100), 100u);
  struct Row {
    uint32_t count, processed, listed, width, target;
  };
  const Row rows[] = {
      {300, 50, 100, 1000, 0},     // estimate 600: below the width
      {600, 50, 100, 1000, 475},   // estimate 1200: 95 % of the width for half the list
      {1200, 100, 100, 1000, 950}, // the whole list seen
      {400, 10, 100, 1000, 200},   // at least half of those seen
      {900, 100, 100, 1000, 0},    // below the width at the end of the list
      {1000, 100, 100, 1000, 950},  // the estimate reaches the width
  };
  for (const Row& r : rows)
    EXPECT_EQ(histprune_Target(r.count, r.processed, r.listed, r.width), r.target) << r.count << " " << r.processed;
}

TEST_F(HistogramTest, WindowKeepsAboutTheTarget) {
  // 100 scores spread one point apart above a best of -20: one per point.
  std::vector<int32_t> spread;
  for (int32_t i = 0; i < 100; ++i) spread.push_back(-20 + i);
  struct Row {
    uint32_t target;
    int32_t window;
  };
  // Each coarse bucket holds 32 scores, more than a fifth of the target: refined
  // into 4-point buckets, the window lands on the target exactly.
  for (const Row& r : {Row{10, -10}, Row{50, 30}, Row{64, 44}}) {
    const int32_t w = window(spread, -20, 5000, r.target);
    EXPECT_EQ(w, r.window) << r.target;
    EXPECT_EQ(survivors(spread, w), r.target);
  }
  // A bucket with few scores is not refined: linear inside the 32 points.
  std::vector<int32_t> sparse = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 100};
  EXPECT_EQ(window(sparse, 0, 5000, 11), 64);  // the one score of bucket 1 wants the whole bucket
  // Never above the window given, always above the best, and nothing to cut
  // when fewer scores than the target are live.
  EXPECT_EQ(window(sparse, 0, 50, 11), 50);
  EXPECT_EQ(window(std::vector<int32_t>(40, 7), 7, 5000, 1), 8);
  EXPECT_EQ(window(sparse, 0, 5000, 20), 5000);
}

}  // namespace
