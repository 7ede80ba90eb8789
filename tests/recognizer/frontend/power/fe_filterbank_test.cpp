// The filterbank: the floor at the spectrum's exponent, weighted sums,
// saturation, and the warp estimator's choice of weight set.
#include "recognizer/frontend/power/fe_filterbank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_tables.h"
#include "recognizer/frontend/fixmath/fe_tables.h"
#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

constexpr size_t kWords = 130;
const int32_t kLog1 = int32_t(fefix_LogTable[0]);  // the log table's ln 1

FeWeightSet set0() {
  const FeFilterbankSet& s = fe_Filterbank16k[0];
  return FeWeightSet{s.weights, s.shifts, s.firstBins, s.binCounts, 4};
}

std::vector<uint32_t> frame(int16_t exponent) {
  std::vector<uint32_t> f(kWords, 0);
  f[0] = uint16_t(exponent);
  return f;
}

std::vector<int32_t> run(const std::vector<uint32_t>& f) {
  const FeWeightSet set = set0();
  std::vector<int32_t> out(34);
  fe_FilterbankFrame(&set, 34, 1, f.data(), out.data());
  return out;
}

TEST(FeFilterbankFrame, SilenceGivesTheFloorNeverLogOfZero) {
  const struct {
    int16_t exponent;
    int channel;
    int32_t want;
  } cases[] = {
      {4, 0, kLog1 + (-1) * kFefixLn2},       // floor 1 >> shift 4 = 0: ln of 0 stands at -1 bits
      {4, 30, kLog1},                         // shift 0: ln 1
      {10, 30, kLog1 + 6 * kFefixLn2},        // the floor shifted out: v = 1 at d = 6
      {-2, 0, kLog1 + (2 - 6) * kFefixLn2},   // floor 64 at d = -6, >> 4 = 4
      {-2, 15, kLog1 + (4 - 6) * kFefixLn2},  // 64 >> 2 = 16
      {-40, 33, kLog1 + (0 - 44) * kFefixLn2},  // floor << 44 is lost: v = 1
  };
  for (const auto& c : cases) EXPECT_EQ(run(frame(c.exponent))[c.channel], c.want) << c.exponent << " " << c.channel;
}

TEST(FeFilterbankFrame, WeightedSumAndSaturation) {
  std::vector<uint32_t> f = frame(4);
  f[1 + 3] = 1000;  // bin 3: channel 0's first bin
  const std::vector<int32_t> out = run(f);
  const uint32_t v = (fe_Filterbank16k[0].weights[0] * 1000u + 1) >> 4;
  EXPECT_NEAR(out[0] / 33554432.0, std::log(double(v)), 1.0 / 256);
  EXPECT_EQ(out[2], kLog1 + (-1) * kFefixLn2);  // untouched channels keep the floor

  std::vector<uint32_t> loud = frame(4);
  for (size_t k = 1; k < kWords - 1; ++k) loud[k] = 0xFFFFFF;
  const std::vector<int32_t> sat = run(loud);
  EXPECT_EQ(sat[33], fefix_LogScaled(0xFFFFFFFFu, 0));  // summed past 32 bits: limited
}

class FeFilterbankTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeSpectrum, kFeFilterbank}, kFeQueueWindowed, {kFeQueueChannels}), 0);
    attachAndStart();
  }
  int chooseSet(TosArg set) {
    const TosContext warp{&owner.system, kFeWarpEstimator};
    return tos_PostEvent(&warp, kFeEventWarpChosen, set, 0);
  }
};

TEST_F(FeFilterbankTest, ChannelsFollowTheSpectrum) {
  feed(kFeQueueWindowed, std::vector<int32_t>(256, 0));
  const auto out = take<int32_t>(kFeQueueChannels);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 34u);
  // Silent: powers 0 at exponent -24; d = -28, the floor 1 << 28 per channel.
  for (int c = 0; c < 34; ++c)
    EXPECT_EQ(out[0][c], kLog1 - fe_Filterbank16k[0].shifts[c] * kFefixLn2) << c;
}

TEST_F(FeFilterbankTest, WarpEstimatorChoosesTheSet) {
  const auto* f = reinterpret_cast<FeFilterbank*>(module(kFeFilterbank));
  EXPECT_EQ(f->currentSet, 0u);
  EXPECT_EQ(chooseSet(3), 0);
  EXPECT_EQ(f->currentSet, 3u);
  EXPECT_EQ(chooseSet(4), 1);  // no such set
  EXPECT_EQ(f->currentSet, 3u);
}

}  // namespace

namespace {

// Audio through the signal monitor, framing, spectrum and filterbank.
class FeFirstStagesTest : public fetest::FeModuleTest {};

TEST_F(FeFirstStagesTest, AToneLightsItsChannels) {
  ASSERT_EQ(build({kFeSignalMonitor, kFeFraming, kFeSpectrum, kFeFilterbank}, kFeQueueAudio, {kFeQueueChannels}), 0);
  attachAndStart();
  for (int f = 0; f < 5; ++f) {
    std::vector<int16_t> frame(192);
    for (int i = 0; i < 192; ++i)
      frame[i] = int16_t(std::lround(10000 * std::sin(2 * std::numbers::pi * 1000 * (f * 192 + i) / 16000.0)));
    feed(kFeQueueAudio, frame);
  }
  const auto out = take<int32_t>(kFeQueueChannels);
  ASSERT_EQ(out.size(), 4u);  // one frame behind the audio
  for (const auto& channels : out) {
    const size_t loudest = size_t(std::max_element(channels.begin(), channels.end()) - channels.begin());
    EXPECT_TRUE(loudest == 10 || loudest == 11) << loudest;  // the channels over bin 16 (1 kHz)
    EXPECT_GT(channels[loudest] - channels[30], 3 * kFefixLn10) << "30 dB above a far channel";
  }
}

}  // namespace
