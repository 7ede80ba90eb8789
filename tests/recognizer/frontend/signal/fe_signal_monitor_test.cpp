// The signal monitor: the clipping check, the flat-signal event, the filter
// section and its saved record.
#include "recognizer/frontend/signal/fe_signal_monitor.h"

#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

using qtest::ActionCall;


constexpr size_t kFrame = 192;

std::vector<int16_t> frameWith(std::initializer_list<std::pair<size_t, int16_t>> samples, int16_t rest = 0) {
  std::vector<int16_t> f(kFrame, rest);
  for (auto [i, v] : samples) f[i] = v;
  return f;
}

TEST(FeClippingCheck, Cases) {
  const struct {
    const char* name;
    std::vector<int16_t> frame;
    int clips;
    uint32_t activity;
  } cases[] = {
      {"silence", frameWith({}), 0, 0},
      {"30000 at a fourth sample", frameWith({{0, 30000}}), 1, 1},
      {"-30000 at a fourth sample", frameWith({{8, -30000}}), 1, 1},
      {"29999 at a fourth sample", frameWith({{4, 29999}}), 0, 1},
      {"odd sample at 30000, the rest within 14000", frameWith({{1, 30000}, {3, -30000}, {4, 13999}}), 0, 1},
      {"the second pass at 18000, sample 1 clips", frameWith({{0, 18000}, {1, 30000}}), 1, 1},
      {"sample 3 clips in the last pass", frameWith({{0, 20000}, {3, -30000}}), 1, 1},
      {"the second pass clears at 17999", frameWith({{0, 17999}, {1, 30000}}), 0, 1},
      {"range of 32", frameWith({{0, 16}, {4, -16}}), 0, 0},
      {"range of 33 in an unchecked sample", frameWith({{1, 33}}), 0, 0},
      {"range of 33", frameWith({{0, 17}, {4, -16}}), 0, 1},
  };
  for (const auto& c : cases) {
    uint32_t activity = 0;
    EXPECT_EQ(fe_FrameClips(c.frame.data(), kFrame, &activity), c.clips) << c.name;
    EXPECT_EQ(activity, c.activity) << c.name;
  }
}

TEST(FeFilterSection, HandComputedSamples) {
  const FeFilterSection highPass = {3565, -7130, 3565, 7061, -3103, 12, 0, 2048};
  FeSectionState state{};
  std::vector<int16_t> x = {1000, 0, 0, 0};
  fe_FilterSection(&highPass, &state, x.data(), 2);
  // y0 = (3565000 + 2048) >> 12; y1 = (-7130000 + 7061 y0 + 2048) >> 12.
  EXPECT_EQ(x[0], 870);
  EXPECT_EQ(x[1], -241);
  fe_FilterSection(&highPass, &state, x.data() + 2, 1);  // the state carries over
  EXPECT_EQ(x[2], -204);                                 // (3565000 + 7061 y1 - 3103 y0 + 2048) >> 12
  const FeFilterSection gain4 = {16384, 0, 0, 0, 0, 12, 0, 0};
  FeSectionState s2{};
  std::vector<int16_t> loud = {10000, -10000, 100};
  fe_FilterSection(&gain4, &s2, loud.data(), 3);
  EXPECT_EQ(loud, (std::vector<int16_t>{32767, -32768, 400}));
}

// A section fed with zeros settles where its rounding holds it; the state
// it then holds is its dead band, left for zero only on an all-zero frame.
TEST(FeFilterSection, SettlesToZeroFromItsDeadBandOnAllZeroFrames) {
  const FeFilterSection highPass = {3565, -7130, 3565, 7061, -3103, 12, 0, 2048};
  const std::vector<int16_t> zeros(kFrame, 0);
  FeSectionState s{};
  std::vector<int16_t> x = frameWith({{0, 20000}, {1, -15000}, {2, 9000}});
  fe_FilterSection(&highPass, &s, x.data(), kFrame);
  x = zeros;
  fe_FilterSection(&highPass, &s, x.data(), kFrame);  // the decay
  ASSERT_EQ(s.x1, 0);
  ASSERT_NE(s.y1, 0);  // held at a constant by the rounding
  EXPECT_EQ(s.y1, s.y2);
  EXPECT_EQ(x[kFrame - 1], s.y1);
  const FeSectionState held = s;
  // A frame with any sound is filtered from the state as it is.
  FeSectionState kept = held;
  const std::vector<int16_t> one = frameWith({{100, 1}});
  fe_SettleSection(&highPass, &kept, one.data(), kFrame);
  EXPECT_EQ(kept.y1, held.y1);
  // An all-zero frame from the dead band comes out as zeros.
  fe_SettleSection(&highPass, &s, zeros.data(), kFrame);
  EXPECT_EQ(s.y1, 0);
  EXPECT_EQ(s.y2, 0);
  x = zeros;
  fe_FilterSection(&highPass, &s, x.data(), kFrame);
  EXPECT_EQ(x, zeros);
  // A state still decaying, or with inputs in it, is not the dead band.
  for (FeSectionState other : {FeSectionState{0, 0, 100, 120}, FeSectionState{5, 0, 3, 3}}) {
    const FeSectionState before = other;
    fe_SettleSection(&highPass, &other, zeros.data(), kFrame);
    EXPECT_EQ(other.y1, before.y1);
    EXPECT_EQ(other.y2, before.y2);
  }
}

class FeSignalMonitorTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeSignalMonitor, kFeRateReduction}, kFeQueueAudio, {kFeQueueFiltered, kFeQueueHalfRate}), 0);
  }
  std::vector<ActionCall> signalActions() const {
    std::vector<ActionCall> out;
    for (const ActionCall& a : owner.actions)
      if (a.poster == kFeSignalMonitor) out.push_back(a);
    return out;
  }
};

TEST_F(FeSignalMonitorTest, FlatSignalOnceAfter416Frames) {
  attachAndStart();
  for (int i = 0; i < 500; ++i) feed(kFeQueueAudio, std::vector<int16_t>(kFrame, 0));
  EXPECT_EQ(signalActions(), (std::vector<ActionCall>{{kFeActionSignalEvent, 1, kFeEventSignal, 1, 416}}));
  EXPECT_EQ(take<int16_t>(kFeQueueFiltered).size(), 500u);
}

TEST_F(FeSignalMonitorTest, ClippingReportedAtTheSecondClippingFrame) {
  attachAndStart();
  const std::vector<int16_t> clipping = frameWith({{0, 30000}}), quiet = frameWith({}, 5);
  for (const auto* f : {&clipping, &quiet, &clipping, &clipping, &clipping}) feed(kFeQueueAudio, *f);
  for (int i = 0; i < 420; ++i) feed(kFeQueueAudio, quiet);
  // Once at frame 3; the activity of the clipping frames rules out the flat event.
  EXPECT_EQ(signalActions(), (std::vector<ActionCall>{{kFeActionSignalEvent, 1, kFeEventSignal, 0, 3}}));
  // A new start checks again.
  ASSERT_EQ(post(kFeEventFlush), 0);
  ASSERT_EQ(post(kFeEventStart), 0);
  feed(kFeQueueAudio, clipping);
  feed(kFeQueueAudio, clipping);
  EXPECT_EQ(signalActions().size(), 2u);
}

TEST_F(FeSignalMonitorTest, OutputIsTheHighPassedInput) {
  attachAndStart();
  feed(kFeQueueAudio, frameWith({{0, 1000}}));
  const auto out = take<int16_t>(kFeQueueFiltered);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][0], 870);
  EXPECT_EQ(out[0][1], -241);
  EXPECT_EQ(out[0][2], -204);
}

TEST_F(FeSignalMonitorTest, DigitalSilenceAfterSoundComesOutAsZeros) {
  attachAndStart();
  feed(kFeQueueAudio, frameWith({{189, 20000}, {190, -15000}, {191, 9000}}));
  for (int i = 0; i < 3; ++i) feed(kFeQueueAudio, std::vector<int16_t>(kFrame, 0));
  const auto out = take<int16_t>(kFeQueueFiltered);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NE(out[1].back(), 0);  // the first zero frame still decays
  EXPECT_EQ(out[2], std::vector<int16_t>(kFrame, 0));
  EXPECT_EQ(out[3], std::vector<int16_t>(kFrame, 0));
}

TEST_F(FeSignalMonitorTest, RecordsSaveAndRestore) {
  attachAndStart();
  feed(kFeQueueAudio, frameWith({{0, 1000}, {191, -3000}}));
  ASSERT_EQ(post(kFeEventFlush), 0);  // back to ready: records are saved there

  FeRecordCursor size{0, 0};
  ASSERT_EQ(post(kFeEventSaveState, 0, reinterpret_cast<TosArg>(&size)), 0);
  EXPECT_EQ(size.bytes, 20u + 16u);  // 'FILT' with one section, 'DECI'
  std::vector<uint8_t> chunk(size.bytes);
  FeRecordCursor w{0, size.bytes};
  ASSERT_EQ(post(kFeEventSaveState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&w)), 0);
  uint32_t header[3];
  std::memcpy(header, chunk.data(), sizeof header);
  EXPECT_EQ(header[0], 0x46494C54u);
  EXPECT_EQ(header[1], 1u);
  EXPECT_EQ(header[2], 1u);
  const auto* monitor = reinterpret_cast<FeSignalMonitor*>(module(kFeSignalMonitor));
  const FeSectionState saved = monitor->states[0];
  EXPECT_EQ(saved.x1, -3000);

  ASSERT_EQ(post(kFeEventRestoreState), 0);  // without data: initial state
  EXPECT_EQ(monitor->states[0].x1, 0);
  FeRecordCursor r{0, size.bytes};
  ASSERT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&r)), 0);
  EXPECT_EQ(r.bytes, size.bytes);
  EXPECT_EQ(monitor->states[0].y1, saved.y1);
  EXPECT_EQ(monitor->states[0].x1, saved.x1);

  // A record that does not match, or does not fit the chunk, fails with error 7.
  std::vector<uint8_t> wrongTag = chunk;
  wrongTag[0] ^= 1;
  std::vector<uint8_t> shortChunk = chunk;
  for (auto [bytes, limit] : {std::pair{&wrongTag, size.bytes}, std::pair{&shortChunk, 19u}}) {
    FeRecordCursor c{0, limit};
    EXPECT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(bytes->data()), reinterpret_cast<TosArg>(&c)), 1);
    EXPECT_EQ(tos_GetError(&owner.context), 7u);
  }
}

}  // namespace
