// The pitch stream on synthetic voiced sounds through the rate reduction,
// the candidate module and the tracker (with the noise path that feeds them
// R and D): the pitch byte of a steady tone within 3 of f0 / 2, silence as
// unvoiced, the output bytes, and the flush.
#include "recognizer/frontend/pitch/fe_pitch.h"

#include "tests/recognizer/frontend/fe_module_fixture.h"
#include "tests/recognizer/frontend/fe_signals.h"

namespace {

TEST(FePitchBytes, PitchAndChangeScaling) {
  const struct {
    int32_t smoothed, change;
    uint8_t b0, b1;
  } cases[] = {
      {0, 0, 0, 128}, {9600, 0, 75, 128}, {9663, 0, 75, 128}, {9664, 0, 76, 128}, {12800, 3200, 100, 228}, {12800, -3200, 100, 28},
      {40000, 0, 255, 128},
  };
  for (const auto& c : cases) {
    uint8_t out[2];
    fe_PitchBytes(c.smoothed, c.change, out);
    EXPECT_EQ(out[0], c.b0) << c.smoothed;
    EXPECT_EQ(out[1], c.b1) << c.change;
  }
}

class FePitchTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeSignalMonitor, kFeFraming, kFeSpectrum, kFeFilterbank, kFeNoise, kFeRateReduction,
                     kFeOptionalFirst, kFeOptionalSecond},
                    kFeQueueAudio, {kFeQueueOptional2}),
              0);
    fixtures::FrontEndData data;
    data.option = 1;
    ASSERT_EQ(attach(data), 0);
  }
  std::vector<std::array<uint8_t, 2>> pitch() {
    std::vector<std::array<uint8_t, 2>> v;
    for (const auto& f : take<uint8_t>(kFeQueueOptional2)) v.push_back({f[0], f[1]});
    return v;
  }
  fetest::Signal signal;
};

TEST_F(FePitchTest, SteadyVoicedSoundGivesHalfItsPitchInHertz) {
  for (double f0 : {120.0, 150.0, 200.0}) {
    ASSERT_EQ(post(kFeEventStart), 0);
    for (int i = 0; i < 30; ++i) feed(kFeQueueAudio, signal.noise(100));
    for (int i = 0; i < 80; ++i) feed(kFeQueueAudio, signal.voiced(f0, 5000, 100));
    const auto p = pitch();
    ASSERT_GE(p.size(), 90u) << f0;
    // Frames well inside the sound, past the look-ahead and the smoothing.
    int near = 0;
    for (size_t i = 60; i < 95 && i < p.size(); ++i) near += std::abs(int(p[i][0]) - int(f0 / 2)) <= 3;
    EXPECT_GE(near, 30) << f0;
    // The noise before it is unvoiced.
    for (size_t i = 5; i < 20; ++i) EXPECT_EQ(p[i][0], 0) << f0 << " " << i;
    ASSERT_EQ(post(kFeEventFlush), 0);
    pitch();
  }
}

TEST_F(FePitchTest, FlushEmitsTheLookAheadFrames) {
  ASSERT_EQ(post(kFeEventStart), 0);
  for (int i = 0; i < 40; ++i) feed(kFeQueueAudio, signal.voiced(150, 5000, 100));
  const size_t before = pitch().size();
  ASSERT_EQ(post(kFeEventFlush), 0);
  const size_t after = pitch().size();
  EXPECT_EQ(before + after, 40u);  // one record per audio frame
  EXPECT_EQ(after, 7u);            // the look-ahead
}

}  // namespace
