// The running median: even and odd counts, the window sliding, equal values,
// and the module over queue 24.
#include "recognizer/frontend/level/fe_median.h"

#include <algorithm>

#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

// Owns the node storage next to the median state that works on it, so both live and die together.
// The capacity n is set once, and median.count grows up to it.
struct Window {
  std::vector<FeMedianNode> nodes;
  FeMedian median{};
  explicit Window(uint16_t n) : nodes(n) { fe_MedianInit(&median, nodes.data(), n); }
  int32_t insert(int32_t v) { return fe_MedianInsert(&median, v); }
  std::vector<int32_t> values() {
    std::vector<int32_t> v(median.count);
    fe_MedianValues(&median, v.data());
    return v;
  }
};

TEST(FeMedian, EvenAndOddCountsAndTheSlidingWindow) {
  Window w(9);
  EXPECT_EQ(w.insert(7), 7);
  // -3 >> 1 is -2 and 7 >> 1 is 3, so the result is 1, where halving the sum would give 2.
  EXPECT_EQ(w.insert(-3), (-3 >> 1) + (7 >> 1));  // two values: halves of both, arithmetic shifts
  const int32_t rest[] = {100, 5, 5, -50, 8, 1, 0};
  for (int32_t v : rest) w.insert(v);
  // Nine values: 7 -3 100 5 5 -50 8 1 0 -> sorted middle is 5.
  EXPECT_EQ(w.values(), (std::vector<int32_t>{7, -3, 100, 5, 5, -50, 8, 1, 0}));
  EXPECT_EQ(w.insert(-200), 1);  // the 10th value replaces the 1st (7): -200 -50 -3 0 1 5 5 8 100
  // values() lists the window in arrival order, oldest first, so -3 leads once 7 has dropped out.
  EXPECT_EQ(w.values().front(), -3);
  EXPECT_EQ(w.median.count, 9);
}

TEST(FeMedian, MatchesASortedWindowOverALongRun) {
  for (uint16_t n : {1, 2, 5, 20}) {
    Window w(n);
    std::vector<int32_t> seen;
    uint32_t g = 7;
    for (int i = 0; i < 300; ++i) {
      g = g * 1103515245u + 12345u;
      // The unsigned product wraps by definition, and g >> 20 leaves 0 to 4095, so v runs from -20
      // to 19.
      const int32_t v = int32_t(g >> 20) % 40 - 20;  // many equal values
      seen.push_back(v);
      // While fewer than n values have arrived, the reference covers just those, as the median
      // does.
      std::vector<int32_t> last(seen.end() - std::min<size_t>(seen.size(), n), seen.end());
      std::sort(last.begin(), last.end());
      const size_t k = last.size() / 2;
      const int32_t want = last.size() % 2 ? last[k] : (last[k] >> 1) + (last[k - 1] >> 1);
      ASSERT_EQ(w.insert(v), want) << n << " " << i;
    }
    // Were old values kept, 11 alone would hardly come back as the median.
    fe_MedianReset(&w.median);
    EXPECT_EQ(w.insert(11), 11);
  }
}

class FeMedianModuleTest : public fetest::FeModuleTest {};

TEST_F(FeMedianModuleTest, WindowOfNineOverTheEnergy) {
  ASSERT_EQ(build({kFeMedian}, kFeQueueNoise0, {kFeQueueMedian}), 0);
  attachAndStart();
  // The second median is (10 >> 1) + (40 >> 1) = 25, the fourth (20 >> 1) + (30 >> 1) = 25.
  const int32_t in[] = {40, 10, 30, 20, 50};
  for (int32_t v : in) feed(kFeQueueNoise0, std::vector<int32_t>{v});
  const auto out = take<int32_t>(kFeQueueMedian);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0][0], 40);
  EXPECT_EQ(out[1][0], 25);
  EXPECT_EQ(out[2][0], 30);
  EXPECT_EQ(out[3][0], 25);
  EXPECT_EQ(out[4][0], 30);
}

}  // namespace
