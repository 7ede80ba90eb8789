// The end-pointer on synthetic audio through the front end's first eight
// modules: the events of begin-of-speech detection and trailing silence at
// the frames the rules give, the defaults that leave it resting, short
// segments, the consumer-decides mode, and its record.
#include "recognizer/frontend/endpoint/fe_endpointer.h"

#include "recognizer/frontend/fixmath/fe_state_record.h"
#include "tests/recognizer/frontend/fe_module_fixture.h"
#include "tests/recognizer/frontend/fe_signals.h"

namespace {

TEST(FeEndPointerFrames, MillisecondsToWholeFrames) {
  const struct {
    int32_t ms;
    uint32_t frames;
  } cases[] = {{150, 12}, {60, 5}, {700, 58}, {30, 2}, {100, 8}, {1000, 83}, {11, 0}, {12, 1}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) EXPECT_EQ(fe_FramesOf(16000, 192, c.ms), c.frames) << c.ms;
}

class FeEndPointerTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeSignalMonitor, kFeFraming, kFeSpectrum, kFeFilterbank, kFeNoise, kFeLevel, kFeMedian,
                     kFeEndPointer},
                    kFeQueueAudio, {kFeQueueMedian}),
              0);
    ASSERT_EQ(attach(), 0);
  }
  // Sets the parameter block (event 4) from the defaults with the changes.
  void setBlock(int32_t bos, int32_t trailing, int32_t minSpeech = 60) {
    FeEndPointerBlock b{bos, trailing, 700, 50, minSpeech, -6000, 150};
    ASSERT_EQ(post(kFeEventSetEndPointerBlock, reinterpret_cast<TosArg>(&b)), 0);
  }
  void frames(int n, double f0, double amplitude) {
    for (int i = 0; i < n; ++i) feed(kFeQueueAudio, f0 > 0 ? signal.voiced(f0, amplitude, 150) : signal.noise(150));
  }
  std::vector<qtest::ActionCall> endPointerEvents() {
    std::vector<qtest::ActionCall> v;
    for (const auto& a : owner.actions)
      if (a.poster == kFeEndPointer) v.push_back(a);
    return v;
  }
  FeEndPointer* ep() { return reinterpret_cast<FeEndPointer*>(module(kFeEndPointer)); }
  fetest::Signal signal;
};
// The owner reads the median queue so that the graph holds every queue up
// to it; what it reads there is not looked at.

TEST_F(FeEndPointerTest, DefaultsLeaveTheEndPointerResting) {
  uint32_t rewind = 0;
  ASSERT_EQ(post(kFeEventJumpbackCapacity, reinterpret_cast<TosArg>(&rewind)), 0);
  EXPECT_EQ(rewind, 13u);  // MaxJumpBack 150: 12 frames + 1
  ASSERT_EQ(post(kFeEventStart), 0);
  EXPECT_EQ(ep()->runMode, uint32_t{kFeRunIdle});
  EXPECT_EQ(ep()->inputsAttached, 0u);
  frames(40, 0, 0);
  frames(60, 140, 6000);
  frames(100, 0, 0);
  EXPECT_TRUE(endPointerEvents().empty());
  EXPECT_EQ(ep()->frameIndex, 0u);
}

TEST_F(FeEndPointerTest, BeginAndEndOfAVoicedSegment) {
  setBlock(1, 1);
  ASSERT_EQ(post(kFeEventStart), 0);
  EXPECT_EQ(ep()->runMode, uint32_t{kFeRunBeginOfSpeech});
  frames(40, 0, 0);
  EXPECT_TRUE(endPointerEvents().empty());
  frames(60, 140, 6000);
  frames(120, 0, 0);
  const auto ev = endPointerEvents();
  ASSERT_GE(ev.size(), 3u);
  // Onset (action 6) when R first passes the speech limit: the lookback is
  // capped at 8 frames in silence.
  EXPECT_EQ(ev[0].event, kFeEventOnset);
  EXPECT_EQ(ev[0].action, kFeActionOnset);
  EXPECT_EQ(ev[0].data, 8u);
  const TosArg onset = ev[0].arg;
  EXPECT_GE(onset, 40u);
  EXPECT_LE(onset, 42u);
  // Speech begin (action 5) once MinSpeech (5 frames) is reached with a
  // confirmed, voiced segment: the first frame of speech stays 8 frames
  // before the onset.
  EXPECT_EQ(ev[1].event, kFeEventSpeechBegin);
  EXPECT_EQ(ev[1].action, kFeActionSpeechBegin);
  EXPECT_EQ(ev[1].arg, onset + 4);
  EXPECT_EQ(ev[1].arg - ev[1].data, onset - 8);
  // The end (action 3) once the silence count, which runs on from the pause
  // in speech through the hang-over, passes the 58 frames of
  // MinTrailingSilenceFx.
  EXPECT_EQ(ev[2].event, kFeEventSpeechEnd);
  EXPECT_EQ(ev[2].action, kFeActionSpeechEnd);
  EXPECT_GE(ev[2].data, 100u + 58);
  EXPECT_LE(ev[2].data, 100u + 58 + 4);
  EXPECT_EQ(ev.size(), 3u);
  EXPECT_EQ(owner.system.state, kFeStateReady);  // 201 ends the speech state
  EXPECT_EQ(ep()->inputsAttached, 0u);
}

TEST_F(FeEndPointerTest, ShortBurstIsAnOnsetThatGoesBackToSilence) {
  setBlock(1, 1, 300);  // MinSpeech 25 frames
  ASSERT_EQ(post(kFeEventStart), 0);
  frames(40, 0, 0);
  frames(3, 140, 6000);  // shorter than MinSpeech
  frames(40, 0, 0);
  const auto ev = endPointerEvents();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].event, kFeEventOnset);
  EXPECT_EQ(ev[0].data, 8u);
  // The rewind once the lookback (8 at the onset) reaches 13 frames.
  EXPECT_EQ(ev[1].event, kFeEventOnsetRewind);
  EXPECT_EQ(ev[1].action, kFeActionOnsetRewind);
  EXPECT_EQ(ev[1].data, 13u);
  EXPECT_EQ(ev[1].arg, ev[0].arg + 5);
  EXPECT_EQ(ev[2].event, kFeEventBackToSilence);
  EXPECT_EQ(ev[2].action, kFeActionBackToSilence);
  // The pause must outlast the hang-over of 12 frames.
  EXPECT_GT(ev[2].data, ev[0].arg + 3 + 12);
  EXPECT_EQ(ep()->state, 0u);
}

TEST_F(FeEndPointerTest, UnvoicedNoiseBurstNeverBecomesSpeech) {
  setBlock(1, 1);
  ASSERT_EQ(post(kFeEventStart), 0);
  frames(40, 0, 0);
  for (int i = 0; i < 40; ++i) feed(kFeQueueAudio, signal.noise(12000));
  frames(40, 0, 0);
  for (const auto& a : endPointerEvents()) EXPECT_NE(a.event, kFeEventSpeechBegin);
}

TEST_F(FeEndPointerTest, ConsumerDecidesTheEnd) {
  setBlock(1, 2);
  ASSERT_EQ(post(kFeEventStart), 0);
  frames(40, 0, 0);
  frames(40, 140, 6000);
  frames(100, 0, 0);
  const auto ev = endPointerEvents();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[2].event, kFeEventEndForConsumer);
  EXPECT_EQ(ev[2].action, kFeActionEndNotice);
  EXPECT_EQ(ep()->runMode, uint32_t{kFeRunConsumerEnds});
  ASSERT_EQ(post(kFeEventConsumerTookEnd), 0);  // graph state 3: only clears the counters
  EXPECT_EQ(ep()->runMode, uint32_t{kFeRunConsumerEnds});
  EXPECT_EQ(ep()->silenceCount, 0u);
  EXPECT_EQ(ep()->state, 0u);
}

TEST_F(FeEndPointerTest, TrailingOnlyEndsWithoutBeginEvents) {
  setBlock(0, 1);
  ASSERT_EQ(post(kFeEventStart), 0);
  EXPECT_EQ(ep()->runMode, uint32_t{kFeRunTrailing});
  ASSERT_EQ(post(kFeEventStartInSpeech), 0);  // as the front end does without BOSEnable
  frames(40, 0, 0);
  frames(40, 140, 6000);
  frames(100, 0, 0);
  const auto ev = endPointerEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].event, kFeEventSpeechEnd);
}

TEST_F(FeEndPointerTest, RecordHoldsTheMedianAndRefusesBadCounts) {
  setBlock(1, 1);
  ASSERT_EQ(post(kFeEventStart), 0);
  frames(40, 0, 0);
  frames(60, 140, 6000);
  frames(120, 0, 0);
  ASSERT_EQ(ep()->levelValid, 1u);
  ASSERT_EQ(post(kFeEventFlush), 0);
  // Only the end-pointer saves in this graph besides the noise, level,
  // spectrum and signal monitor; find its record by its tag.
  FeRecordCursor size{0, 0};
  ASSERT_EQ(post(kFeEventSaveState, 0, reinterpret_cast<TosArg>(&size)), 0);
  std::vector<uint8_t> chunk(size.bytes);
  FeRecordCursor w{0, size.bytes};
  ASSERT_EQ(post(kFeEventSaveState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&w)), 0);
  const uint32_t recordBytes = 12 + 4 + 4 * 21;
  const size_t at = size.bytes - recordBytes;  // saved last
  uint32_t tag = 0, count = 0;
  std::memcpy(&tag, &chunk[at], 4);
  std::memcpy(&count, &chunk[at + 16], 4);
  ASSERT_EQ(tag, uint32_t{kFeTriggerTag});
  EXPECT_EQ(count, ep()->median.count);
  const int32_t level = ep()->level;
  ASSERT_EQ(post(kFeEventRestoreState), 0);
  EXPECT_EQ(ep()->levelValid, 0u);
  EXPECT_EQ(ep()->median.count, 0u);
  FeRecordCursor r{0, size.bytes};
  ASSERT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&r)), 0);
  EXPECT_EQ(ep()->levelValid, 1u);
  EXPECT_EQ(ep()->level, level);
  for (const auto& [offset, value] : {std::pair<size_t, uint32_t>{12, 2}, {16, 21}}) {
    std::vector<uint8_t> broken = chunk;
    std::memcpy(&broken[at + offset], &value, 4);
    FeRecordCursor c{0, size.bytes};
    EXPECT_NE(post(kFeEventRestoreState, reinterpret_cast<TosArg>(broken.data()), reinterpret_cast<TosArg>(&c)), 0);
    EXPECT_EQ(tos_GetError(&owner.context) & 0xFFFFu, uint32_t{kTosErrorBadRecord});
  }
}

}  // namespace

namespace {

class FeRestingEndPointerTest : public fetest::FeModuleTest {};

// With the defaults the end-pointer detaches at the start, which closes the
// queues only it reads (the level, the median, D); the features and the
// flag byte still flow.
TEST_F(FeRestingEndPointerTest, FeaturesFlowWhileTheEndPointerRests) {
  ASSERT_EQ(build({kFeSignalMonitor, kFeFraming, kFeSpectrum, kFeFilterbank, kFeNoise, kFeLevel, kFeMedian,
                   kFeEndPointer, kFeCepstra, kFeDynamics, kFeHysteresis},
                  kFeQueueAudio, {kFeQueueDynamics, kFeQueueFlag}),
            0);
  attachAndStart();
  fetest::Signal signal;
  for (int i = 0; i < 30; ++i) feed(kFeQueueAudio, i < 10 ? signal.noise(100) : signal.voiced(150, 6000, 100));
  EXPECT_EQ(take<int16_t>(kFeQueueDynamics).size(), 29u - 3u);  // the framing's lag, then the deltas' three
  const auto flags = take<uint8_t>(kFeQueueFlag);
  ASSERT_EQ(flags.size(), 29u);
  EXPECT_EQ(flags.back()[0], 1);  // R far above the on threshold in the voiced part
  EXPECT_EQ(flags[2][0], 0);
}

}  // namespace
