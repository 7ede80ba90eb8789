// The noise module on synthetic audio (through the signal monitor, framing,
// spectrum and filterbank), its helpers, its record and the noisy-input
// event.
#include "recognizer/frontend/noise/fe_noise.h"

#include "recognizer/fixmath/fefix.h"
#include "recognizer/frontend/fixmath/fe_state_record.h"
#include "recognizer/frontend/fixmath/fe_tables.h"
#include "recognizer/frontend/power/fe_filterbank.h"
#include "tests/recognizer/frontend/fe_module_fixture.h"
#include "tests/recognizer/frontend/fe_signals.h"

namespace {

using fetest::q25;

TEST(FeNoiseHelpers, CentiDbRoundsTowardZero) {
  const struct {
    int32_t d;
    int16_t centi;
  } cases[] = {
      {0, 0}, {77262, 1}, {38630, 0}, {-77262 * 10, -9}, {77262 * 1000, 1000}, {INT32_MAX, 27795}, {INT32_MIN, -27794},
  };
  for (const auto& c : cases) EXPECT_EQ(fe_NoiseCentiDb(c.d), c.centi) << c.d;
}

TEST(FeNoiseHelpers, GainCorrectionInterpolatesItsTable) {
  constexpr int32_t low = -386309675, high = 100440515, step = (high - low) / 79;
  EXPECT_EQ(fe_NoiseGainCorrection(INT32_MIN), fe_NoiseGainTable[0]);
  EXPECT_EQ(fe_NoiseGainCorrection(low), fe_NoiseGainTable[0]);
  EXPECT_EQ(fe_NoiseGainCorrection(low + 40 * step), fe_NoiseGainTable[40]);
  EXPECT_NEAR(fe_NoiseGainCorrection(low + 40 * step + step / 2),
              (int64_t{fe_NoiseGainTable[40]} + fe_NoiseGainTable[41]) / 2, 1);
  EXPECT_EQ(fe_NoiseGainCorrection(high), 0);
  EXPECT_EQ(fe_NoiseGainCorrection(INT32_MAX), 0);
  // The quoted low end: E1(1e-5) / 2 = 5.468 in Q25, within the rounding of
  // the constants it was quoted with.
  EXPECT_NEAR(fe_NoiseGainTable[0], 183470944, 16);
  for (int k = 1; k < kFeNoiseGainPoints; ++k) EXPECT_LE(fe_NoiseGainTable[k], fe_NoiseGainTable[k - 1]);
}

TEST(FeNoiseHelpers, SpreadingFillsValleysWhereTheReferenceDips) {
  const int32_t delta = 77261935, theta = -23258160;
  const int32_t peak = 10 << 25, valley = 0;
  std::vector<int32_t> y = {peak, valley, valley, valley, peak};
  const std::vector<int32_t> low(5, theta - 1), high(5, theta);
  std::vector<int32_t> untouched = y;
  fe_SpreadChannels(untouched.data(), high.data(), 5, theta, delta);
  EXPECT_EQ(untouched, y);  // the reference never dips below theta
  fe_SpreadChannels(y.data(), low.data(), 5, theta, delta);
  EXPECT_EQ(y[0], peak);
  EXPECT_EQ(y[4], peak);
  EXPECT_EQ(y[1], peak - delta);  // raised from the peaks, one step down
  EXPECT_EQ(y[3], peak - delta);
  EXPECT_GT(y[2], valley);
  EXPECT_LT(y[2], peak - delta);
  std::vector<int32_t> one = {5};
  fe_SpreadChannels(one.data(), low.data(), 1, theta, delta);
  EXPECT_EQ(one[0], 5);
}

class FeNoiseTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeSignalMonitor, kFeFraming, kFeSpectrum, kFeFilterbank, kFeNoise}, kFeQueueAudio,
                    {kFeQueueChannels, kFeQueueNoise0, kFeQueueNoise1, kFeQueueNoise2, kFeQueueCompensated}),
              0);
    ASSERT_EQ(attach(), 0);
  }
  struct Out {
    std::vector<std::vector<int32_t>> channels;
    std::vector<int32_t> e, r;
    std::vector<int16_t> d;
    std::vector<std::vector<int16_t>> compensated;
  };
  void feedAudio(const std::vector<int16_t>& f) { feed(kFeQueueAudio, f); }
  Out collect() {
    Out o;
    o.channels = take<int32_t>(kFeQueueChannels);
    for (const auto& f : take<int32_t>(kFeQueueNoise0)) o.e.push_back(f[0]);
    for (const auto& f : take<int32_t>(kFeQueueNoise1)) o.r.push_back(f[0]);
    for (const auto& f : take<int16_t>(kFeQueueNoise2)) o.d.push_back(f[0]);
    o.compensated = take<int16_t>(kFeQueueCompensated);
    return o;
  }
  FeNoise* noise() { return reinterpret_cast<FeNoise*>(module(kFeNoise)); }
  int noisyEvents(TosArg data) {
    return int(std::count_if(owner.actions.begin(), owner.actions.end(), [&](const qtest::ActionCall& a) {
      return a.poster == kFeNoise && a.event == kFeEventNoiseSignal && a.data == data;
    }));
  }
  fetest::Signal signal;
};

TEST_F(FeNoiseTest, NoiseLevelIsZeroBeforeAnyFrame) {
  int16_t d = 123;
  ASSERT_EQ(post(kFeEventGetNoiseLevel, reinterpret_cast<TosArg>(&d)), 0);
  EXPECT_EQ(d, 0);
}

TEST_F(FeNoiseTest, FirstFrameBecomesTheEstimateAndRWaitsForTheStartFrames) {
  ASSERT_EQ(post(kFeEventStart), 0);
  feedAudio(signal.noise(300));
  feedAudio(signal.noise(300));  // the framing's first output
  const Out first = collect();
  ASSERT_EQ(first.channels.size(), 1u);
  EXPECT_EQ(std::vector<int32_t>(noise()->noise, noise()->noise + 34), first.channels[0]);
  for (int i = 0; i < 10; ++i) feedAudio(signal.noise(300));
  const Out o = collect();
  ASSERT_EQ(o.r.size(), 10u);
  EXPECT_EQ(noise()->initFrames, 5u);  // 12 ms frames
  for (int i = 0; i < 4; ++i) EXPECT_EQ(o.r[i], 0) << i;  // frames 2-5 of the start-up
  EXPECT_NE(o.r[4], 0);
}

TEST_F(FeNoiseTest, ToneBurstRaisesRAndEnergyAndSuppressesTheNoise) {
  ASSERT_EQ(post(kFeEventStart), 0);
  for (int i = 0; i < 60; ++i) feedAudio(signal.noise(200));
  const Out quiet = collect();
  for (int i = 0; i < 40; ++i) feedAudio(signal.tone(1000, 8000, 200));
  const Out loud = collect();
  for (int i = 0; i < 40; ++i) feedAudio(signal.noise(200));
  const Out after = collect();
  ASSERT_EQ(quiet.r.size(), 59u);
  ASSERT_EQ(loud.r.size(), 40u);
  // In the noise R stays below 7 dB; inside the tone (after the frame
  // that straddles its start) it lies far above 10 dB.
  for (size_t i = 10; i < quiet.r.size(); ++i) EXPECT_LT(quiet.r[i], 54003775) << i;
  for (size_t i = 5; i < loud.r.size(); ++i) EXPECT_GT(loud.r[i], 77261935) << i;
  EXPECT_GT(q25(loud.e[20]) - q25(quiet.e[50]), 5.0);
  EXPECT_GT(loud.d.back(), 1000);  // the speech level stands well above the noise
  // The suppressor takes noise out of the noise frames: compensated channels
  // lie below the raw ones (Q9 against Q25).
  int below = 0;
  for (int c = 0; c < 34; ++c) below += quiet.compensated[50][c] < (quiet.channels[50][c] >> 16);
  EXPECT_GT(below, 30);
  // Back in the noise R falls again.
  EXPECT_LT(after.r.back(), 54003775);
}

TEST_F(FeNoiseTest, LongLoudInputRaisesTheNoisyEventOnce) {
  ASSERT_EQ(post(kFeEventStart), 0);
  for (int i = 0; i < 20; ++i) feedAudio(signal.noise(100));
  for (int i = 0; i < 145; ++i) feedAudio(signal.tone(700, 8000, 100));
  EXPECT_EQ(noisyEvents(0), 0);
  EXPECT_LT(noise()->framesAbove, 150u);
  for (int i = 0; i < 100; ++i) feedAudio(signal.tone(700, 8000, 100));
  // R is limited to 16.0, below the limit 20.9 of parameter 20: 150 frames
  // above 7 dB always report a noisy input, and only once.
  EXPECT_EQ(noisyEvents(0), 1);
  EXPECT_EQ(noise()->maxR, INT32_MAX);
  const auto ev = std::find_if(owner.actions.begin(), owner.actions.end(),
                               [](const qtest::ActionCall& a) { return a.poster == kFeNoise; });
  EXPECT_EQ(ev->action, kFeActionSignalEvent);
  ASSERT_EQ(post(kFeEventFlush), 0);  // at the end: the maximum is no longer below the limit
  EXPECT_EQ(noisyEvents(0), 1);
}

TEST_F(FeNoiseTest, EndOfShortUtteranceChecksTheNoise) {
  ASSERT_EQ(post(kFeEventStart), 0);
  for (int i = 0; i < 20; ++i) feedAudio(signal.noise(100));
  for (int i = 0; i < 10; ++i) feedAudio(signal.tone(700, 8000, 100));
  ASSERT_GE(noise()->framesAbove, 3u);
  ASSERT_EQ(post(kFeEventFlush), 0);
  EXPECT_EQ(noisyEvents(0), 1);
  // Too few frames above 7 dB: no check.
  ASSERT_EQ(post(kFeEventStart), 0);
  for (int i = 0; i < 20; ++i) feedAudio(signal.noise(100));
  ASSERT_EQ(post(kFeEventFlush), 0);
  EXPECT_EQ(noisyEvents(0), 1);
}

TEST_F(FeNoiseTest, RecordRoundTripsAndRefusesPositionsOutOfRange) {
  ASSERT_EQ(post(kFeEventStart), 0);
  for (int i = 0; i < 30; ++i) feedAudio(signal.tone(500, i > 15 ? 6000 : 0, 300));
  collect();
  ASSERT_EQ(post(kFeEventFlush), 0);
  FeRecordCursor size{0, 0};
  ASSERT_EQ(post(kFeEventSaveState, 0, reinterpret_cast<TosArg>(&size)), 0);
  // Header, five words, the history of 6 frames of 34 channels and its
  // position, the R ring of 5 and its position; then the spectrum's 12 and
  // the signal monitor's 20.
  const uint32_t specRecord = 12 + 20 + 4 * 34 * 6 + 4 + 4 * 5 + 4;
  ASSERT_EQ(size.bytes, specRecord + 12 + 20);
  std::vector<uint8_t> chunk(size.bytes);
  FeRecordCursor w{0, size.bytes};
  ASSERT_EQ(post(kFeEventSaveState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&w)), 0);
  const int32_t speech = noise()->speech, r = noise()->r;
  ASSERT_EQ(post(kFeEventRestoreState), 0);
  EXPECT_EQ(noise()->speech, 0);
  FeRecordCursor rc{0, size.bytes};
  ASSERT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&rc)), 0);
  EXPECT_EQ(noise()->speech, speech);
  EXPECT_EQ(noise()->r, r);
  EXPECT_EQ(noise()->initSeen, 5u);

  const size_t historyPos = 12 + 20 + 4 * 34 * 6, rPos = specRecord - 4;
  const struct {
    size_t offset;
    uint32_t value;
  } bad[] = {{12, 6}, {12 + 12, 2}, {historyPos, 6}, {rPos, 5}};
  for (const auto& b : bad) {
    std::vector<uint8_t> broken = chunk;
    std::memcpy(&broken[b.offset], &b.value, 4);
    FeRecordCursor c{0, size.bytes};
    EXPECT_NE(post(kFeEventRestoreState, reinterpret_cast<TosArg>(broken.data()), reinterpret_cast<TosArg>(&c)), 0)
        << b.offset;
    EXPECT_EQ(tos_GetError(&owner.context) & 0xFFFFu, uint32_t{kTosErrorBadRecord}) << b.offset;
  }
}

// After digital silence the estimate sits on the filterbank's floor of an
// all-zero frame. The first sound then moves it off that floor, though it
// looks like speech; from there on the ordinary rule holds.
TEST_F(FeNoiseTest, AnEstimateOnTheFloorOfDigitalSilenceTakesTheFirstSound) {
  ASSERT_EQ(post(kFeEventStart), 0);
  for (int i = 0; i < 20; ++i) feedAudio(signal.silence());
  const Out zeros = collect();
  std::vector<int32_t> floor(34);
  fe_FilterbankSilence(reinterpret_cast<FeFilterbank*>(module(kFeFilterbank)), floor.data());
  EXPECT_EQ(zeros.channels.back(), floor);
  for (int c = 0; c < 34; ++c) EXPECT_NEAR(noise()->noise[c], floor[c], 1 << 20) << c;
  feedAudio(signal.noise(1000));
  const Out first = collect();
  ASSERT_EQ(first.channels.size(), 1u);
  const std::vector<int32_t> moved(noise()->noise, noise()->noise + 34);
  for (int c = 0; c < 34; ++c) {
    // ln(0.998 e^N + 0.002 e^X): about 6.2 below the sound.
    EXPECT_NEAR(q25(moved[c]), q25(first.channels[0][c]) + std::log(0.002), 0.05) << c;
  }
  // The next loud frame looks like speech to an estimate that is no longer
  // on the floor: it stays.
  feedAudio(signal.noise(1000));
  collect();
  EXPECT_EQ(std::vector<int32_t>(noise()->noise, noise()->noise + 34), moved);
}

TEST_F(FeNoiseTest, OptionsTravelAsTheNoiseBlock) {
  uint16_t block[2] = {0, 20};
  ASSERT_EQ(post(kFeEventSetNoiseBlock, reinterpret_cast<TosArg>(block)), 0);
  EXPECT_EQ(noise()->options[1], 20);
  ASSERT_EQ(post(kFeEventStart), 0);
  for (int i = 0; i < 20; ++i) feedAudio(signal.tone(300, 4000, 200));
  const Out o = collect();
  // Channels from 20 up are raised to the running maximum of those below.
  const auto& last = o.compensated.back();
  const int16_t below = *std::max_element(last.begin(), last.begin() + 20);
  for (int c = 20; c < 34; ++c) EXPECT_GE(last[c], below - 1) << c;
}

}  // namespace
