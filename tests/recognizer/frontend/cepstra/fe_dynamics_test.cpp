// The dynamic features: the three-frame lag, deltas and delta-deltas of
// known inputs, saturation, the order of the vector, and the flush.
#include "recognizer/frontend/cepstra/fe_dynamics.h"

#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

constexpr int K = 13;

class FeDynamicsTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeDynamics}, kFeQueueCepstra, {kFeQueueDynamics}), 0);
    attachAndStart();
  }
  // Frames whose every coefficient is the given value.
  void feedValues(const std::vector<int16_t>& values) {
    for (int16_t v : values) feed(kFeQueueCepstra, std::vector<int16_t>(K, v));
  }
  std::vector<std::vector<int16_t>> out() { return take<int16_t>(kFeQueueDynamics); }
  // Parts of one output vector.
  static int16_t stat(const std::vector<int16_t>& f, int i) { return f[i - 1]; }
  static int16_t delta(const std::vector<int16_t>& f, int i) { return f[K - 1 + i - 1]; }
  static int16_t deltaDelta(const std::vector<int16_t>& f, int i) { return f[2 * (K - 1) + i - 1]; }
};

TEST_F(FeDynamicsTest, ConstantInputHasNoDynamics) {
  feedValues(std::vector<int16_t>(10, 1234));
  const auto o = out();
  ASSERT_EQ(o.size(), 7u);  // from the 4th frame on
  for (const auto& f : o) {
    ASSERT_EQ(f.size(), 39u);
    EXPECT_EQ(stat(f, 1), 1234);
    EXPECT_EQ(delta(f, 5), 0);
    EXPECT_EQ(deltaDelta(f, 12), 0);
    EXPECT_EQ(f[36], int16_t((1234 * 13107) >> 16));  // coefficient 0 scaled, last
    EXPECT_EQ(f[37], 0);
    EXPECT_EQ(f[38], 0);
  }
}

TEST_F(FeDynamicsTest, RampGivesItsSlopeAfterTheLag) {
  std::vector<int16_t> ramp;
  for (int t = 1; t <= 12; ++t) ramp.push_back(int16_t(100 * t));
  feedValues(ramp);
  const auto o = out();
  ASSERT_EQ(o.size(), 9u);
  // Output j (0-based) holds the static frame j + 1 (1-based); deltas are
  // real from the third output, delta-deltas from the fourth.
  for (size_t j = 0; j < o.size(); ++j) EXPECT_EQ(stat(o[j], 3), 100 * (j + 1)) << j;
  EXPECT_EQ(delta(o[0], 3), 0);
  EXPECT_EQ(delta(o[1], 3), 0);
  // ((x_t - x_t-4) 2 - x_t-3 + x_t-1) 12288 >> 15 = (800 + 200) x 0.375.
  for (size_t j = 2; j < o.size(); ++j) EXPECT_EQ(delta(o[j], 3), 375) << j;
  for (size_t j = 3; j < o.size(); ++j) EXPECT_EQ(deltaDelta(o[j], 3), 0) << j;
  EXPECT_EQ(o[5][37], int16_t((375 * 34953) >> 16));
}

TEST_F(FeDynamicsTest, JumpsSaturateTheDelta) {
  feedValues({0, 0, 0, 0, 30000, 30000, 30000, 30000, -30000, -30000, -30000, -30000, -30000});
  const auto o = out();
  int16_t most = 0, least = 0;
  for (const auto& f : o) {
    most = std::max(most, delta(f, 1));
    least = std::min(least, delta(f, 1));
  }
  EXPECT_EQ(most, 32767);
  EXPECT_EQ(least, -32768);
  int16_t ddMost = 0;
  for (const auto& f : o) ddMost = std::max<int16_t>(ddMost, std::abs(deltaDelta(f, 1)));
  EXPECT_EQ(ddMost, 32767);  // the difference of two saturated deltas saturates again
}

TEST_F(FeDynamicsTest, FlushEmitsTheHeldFramesSoCountsMatch) {
  std::vector<int16_t> values;
  for (int t = 1; t <= 9; ++t) values.push_back(int16_t(10 * t));
  feedValues(values);
  EXPECT_EQ(out().size(), 6u);
  ASSERT_EQ(post(kFeEventFlush), 0);
  const auto rest = out();
  ASSERT_EQ(rest.size(), 3u);  // 9 frames in, 9 out
  EXPECT_EQ(stat(rest[0], 2), 70);
  EXPECT_EQ(stat(rest[1], 2), 80);
  EXPECT_EQ(stat(rest[2], 2), 90);
  EXPECT_NE(delta(rest[0], 2), 0);  // the first keeps the newest delta
  EXPECT_EQ(delta(rest[1], 2), 0);
  EXPECT_EQ(delta(rest[2], 2), 0);
  for (const auto& f : rest) EXPECT_EQ(deltaDelta(f, 2), 0);
}

TEST_F(FeDynamicsTest, FlushOfFewFramesEmitsThemOldestFirst) {
  feedValues({5, 6});
  EXPECT_TRUE(out().empty());
  ASSERT_EQ(post(kFeEventFlush), 0);
  const auto rest = out();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(stat(rest[0], 1), 5);
  EXPECT_EQ(stat(rest[1], 1), 6);
}

}  // namespace
