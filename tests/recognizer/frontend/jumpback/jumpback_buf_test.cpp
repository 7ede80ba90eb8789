// The jump-back buffer between a test's front end (the test calls its
// JumpbackBuf methods) and a recording sink: storing, replay with and
// without resynchronisation, the ring's bounds, notifications held back or
// passed on, and the finish codes.
#include "recognizer/frontend/jumpback/jumpback_buf.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/frontend/recording_sink.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fetest::RecordingSink;

constexpr uint32_t kBytes = 4;

class JumpbackTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    jb_ = static_cast<JumpBackBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(JumpBackBufObject)));
    ASSERT_EQ(JumpBackBufObject_Con(jb_, nullptr, ResourceHandle{nullptr, 0}), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(HeapObject__Delete(jb_), 0u);
    EXPECT_EQ(liveBlocks(), 0u);
    FrameworkTest::TearDown();
  }
  const JumpbackBufIface& jb() const { return *jb_->bufferIface; }
  // Connected, resync as given, started with a capacity.
  void start(uint32_t capacity, uint32_t resync, bool withSink = true) {
    const FxParam p = {kJbResync, resync};
    ASSERT_EQ(jb_->ctlIface->SetParams(jb_, &p, 1), 0u);
    if (withSink) {
      ASSERT_EQ(jb_->dataIface->Connect(jb_, &sink), 0u);
    }
    ASSERT_EQ(jb().SetCapacity(jb_, capacity), 0u);
    ASSERT_EQ(jb().sink.Start(jb_), 0u);
  }
  // Feeds frame n (its bytes all n, `bytes` of them); answers the finished code.
  uint32_t feed(uint8_t n, uint32_t bytes = kBytes) {
    std::vector<uint8_t> frame(bytes, n);
    return call(frame.data(), bytes);
  }
  uint32_t call(const void* frame, uint32_t bytes) {
    uint32_t finished = 0;
    event = FxEvent{};
    EXPECT_EQ(jb().sink.ProcessData(jb_, frame, bytes, &finished, &event, &repeat), 0u);
    return finished;
  }
  void feedRange(uint8_t from, uint8_t to) {
    for (uint8_t n = from; n < to; ++n) feed(n);
  }
  // Calls without a frame while the buffer asks for them.
  void drainRepeats() {
    for (int i = 0; i < 100 && repeat; ++i) call(nullptr, 0);
  }
  // The frame numbers the sink got, in order.
  std::vector<int> delivered() const {
    std::vector<int> out;
    for (const auto& f : sink.frames) out.push_back(f.empty() ? -1 : f[0]);
    return out;
  }
  static std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int n = from; n < to; ++n) v.push_back(n);
    return v;
  }

  JumpBackBufObject* jb_ = nullptr;
  RecordingSink sink{kBytes, 2};
  FxEvent event{};
  uint32_t repeat = 0;
};

TEST_F(JumpbackTest, WithoutResyncSpeechBeginReplaysFromTheOldestKeptFrame) {
  start(8, 0);
  feedRange(0, 6);
  EXPECT_TRUE(sink.frames.empty());  // waiting for speech: stored only
  ASSERT_EQ(jb().JumpBack(jb_, 3), 0u);
  EXPECT_EQ(jb_->state, uint32_t{kJbJumpPending});
  feedRange(6, 8);
  EXPECT_TRUE(sink.frames.empty());
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifySpeechBegin), 0u);
  EXPECT_EQ(sink.log.back(), "Offset 0");  // the oldest kept frame, not the 3 asked for
  feed(8);
  EXPECT_EQ(jb_->state, uint32_t{kJbPassing});
  feedRange(9, 11);
  EXPECT_EQ(delivered(), range(0, 11));
  EXPECT_EQ(jb_->stored, 0u);  // the ring is cleared once the replay is complete
}

TEST_F(JumpbackTest, SpeechBeginBeforeTheJumpAndAtStart) {
  start(8, 0);
  feedRange(0, 4);
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifySpeechBegin), 0u);
  EXPECT_EQ(jb_->state, uint32_t{kJbBegunWaiting});
  feed(4);  // not forwarded while the jump is awaited, but kept
  ASSERT_EQ(jb().JumpBack(jb_, 2), 0u);
  feed(5);
  EXPECT_EQ(delivered(), (std::vector<int>{2, 3, 4, 5}));
  // Speech begin before the first frame: frames pass through at once.
  sink.frames.clear();
  ASSERT_EQ(jb().sink.Start(jb_), 0u);
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifySpeechBegin), 0u);
  feedRange(0, 3);
  EXPECT_EQ(delivered(), range(0, 3));
}

TEST_F(JumpbackTest, WithResyncTheReplayStartsAtOnceBeforeSpeechIsConfirmed) {
  start(8, 1);
  feedRange(0, 6);
  ASSERT_EQ(jb().JumpBack(jb_, 2), 0u);
  EXPECT_EQ(jb_->state, uint32_t{kJbReplayEarly});
  EXPECT_EQ(sink.log.back(), "Offset 2");
  feed(6);  // replays 2-5, then passes 6 on while still storing
  EXPECT_EQ(jb_->state, uint32_t{kJbPassEarly});
  feedRange(7, 9);
  EXPECT_EQ(delivered(), range(2, 9));
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifySpeechBegin), 0u);
  EXPECT_EQ(jb_->state, uint32_t{kJbPassing});
  // Back to silence keeps the ring's frames and waits again.
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifyBackToSilence), 0u);
  EXPECT_EQ(jb_->state, uint32_t{kJbWaiting});
  EXPECT_EQ(sink.log.back(), "Notify 3");
}

TEST_F(JumpbackTest, TheJumpTargetIsBoundedByWhatTheRingKeeps) {
  struct Case {
    uint32_t capacity;
    uint8_t received, jumpTo;
    std::vector<int> replayed;  // then frame `received` passes live
  };
  const std::vector<Case> cases = {
      {4, 10, 1, {6, 7, 8, 9}},   // older than the oldest kept frame: from the oldest
      {4, 10, 8, {8, 9}},
      {0, 10, 2, {}},             // nothing kept: live frames only
      {8, 5, 7, {}},              // a frame not yet received: frames before it are held back
  };
  for (const Case& c : cases) {
    sink.frames.clear();
    start(c.capacity, 1);
    feedRange(0, c.received);
    ASSERT_EQ(jb().JumpBack(jb_, c.jumpTo), 0u);
    ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifySpeechBegin), 0u);
    for (uint8_t n = c.received; n < 12; ++n) feed(n);
    std::vector<int> expected = c.replayed;
    for (int n = std::max<int>(c.received, c.jumpTo); n < 12; ++n) expected.push_back(n);
    EXPECT_EQ(delivered(), expected) << "capacity " << c.capacity << " jump to " << int(c.jumpTo);
    ASSERT_EQ(jb().sink.Stop(jb_), 0u);
  }
}

TEST_F(JumpbackTest, AFrameLargerThanASlotIsCutToTheSlot) {
  start(3, 1);
  feed(0, kBytes);
  feed(1, 64);  // larger than the frame size the sink named
  feed(2, 2);   // shorter: padded with zeros
  ASSERT_EQ(jb().JumpBack(jb_, 0), 0u);
  feed(3);
  ASSERT_EQ(sink.frames.size(), 4u);
  EXPECT_EQ(sink.frames[1], std::vector<uint8_t>(kBytes, 1));
  EXPECT_EQ(sink.frames[2], (std::vector<uint8_t>{2, 2, 0, 0}));
}

TEST_F(JumpbackTest, AReplayAfterTheFrameOffsetMovedStaysInsideTheRing) {
  start(4, 1);
  feedRange(0, 3);
  ASSERT_EQ(jb().JumpBack(jb_, 1), 0u);
  // The frame numbering moves far ahead before the replay runs: it would
  // reach 999 frames back into a ring of four.
  ASSERT_EQ(jb().sink.SetFrameOffset(jb_, 1000), 0u);
  feed(3);
  // The replay starts at the oldest kept frame instead.
  EXPECT_EQ(delivered(), range(0, 4));
  // A jump named before the offset moved is raised to the oldest kept frame.
  sink.frames.clear();
  start(4, 1);
  feedRange(0, 3);
  ASSERT_EQ(jb().sink.SetFrameOffset(jb_, 500), 0u);
  feed(3);
  ASSERT_EQ(jb().JumpBack(jb_, 2), 0u);
  EXPECT_EQ(sink.log.back(), "Offset 497");
  feed(4);
  EXPECT_EQ(delivered(), range(0, 5));
}

TEST_F(JumpbackTest, AReplayedEndOfSpeechSwallowsTheStaleNotice) {
  start(8, 0);
  sink.flagsAt[2] = kFxEventFoundEnd;
  feedRange(0, 4);
  ASSERT_EQ(jb().JumpBack(jb_, 0), 0u);
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifySpeechBegin), 0u);
  feed(4);
  // The flag is cleared on the flagged frame, so the replay goes on.
  EXPECT_EQ(delivered(), range(0, 5));
  EXPECT_EQ(event.flags, 0u);
  EXPECT_EQ(repeat, 0u);
  const size_t calls = sink.log.size();
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifyEndFound), 0u);
  EXPECT_EQ(sink.log.size(), calls);  // held back once
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifyEndFound), 0u);
  EXPECT_EQ(sink.log.back(), "Notify 2");
}

TEST_F(JumpbackTest, AReplayResumesAfterTheSinkAsksForARepeatCall) {
  start(8, 0);
  sink.repeatAt[2] = 1;
  feedRange(0, 4);
  ASSERT_EQ(jb().JumpBack(jb_, 0), 0u);
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifySpeechBegin), 0u);
  feed(4);
  EXPECT_EQ(repeat, 1u);
  drainRepeats();
  EXPECT_EQ(sink.log.back(), "Drain");
  feed(5);
  EXPECT_EQ(delivered(), range(0, 6));
}

TEST_F(JumpbackTest, EndOfInputAndFinishCodes) {
  // Without a sink: the next frame reports finish code 2 and the buffer idles.
  start(4, 0, false);
  feed(0, 40);
  EXPECT_EQ(jb_->frameBytes, 40u);  // sized from the first frame
  EXPECT_GE(jb_->ringSize, 160u);
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifyEndOfData), 0u);
  EXPECT_EQ(feed(1, 40), 2u);
  EXPECT_EQ(jb_->state, uint32_t{kJbIdle});
  // With a sink: passed through until the sink's finish code.
  start(4, 0);
  sink.finishAfter = 2;
  feedRange(0, 2);
  ASSERT_EQ(jb().sink.Notify(jb_, kFxNotifySpeechEnd), 0u);
  EXPECT_EQ(sink.log.back(), "Notify 1");
  EXPECT_EQ(feed(2), 0u);
  EXPECT_EQ(feed(3), 1u);
  EXPECT_EQ(jb_->state, uint32_t{kJbIdle});
  EXPECT_EQ(delivered(), (std::vector<int>{2, 3}));
}

TEST_F(JumpbackTest, RefusalsAndParameters) {
  EXPECT_EQ(jb().sink.Notify(jb_, 5), qx::result(0x85f02100));
  FxParam set[2] = {{9, 1}, {kJbResync, 0}};
  EXPECT_EQ(jb_->ctlIface->SetParams(jb_, set, 2), qx::result(0x85f03521));
  EXPECT_EQ(jb_->resync, 0u);  // applied though an unknown id came first
  FxParam get[2] = {{kJbResync, 7}, {3, 7}};
  EXPECT_EQ(jb_->ctlIface->GetParams(jb_, get, 2), qx::result(0x85f03521));
  EXPECT_EQ(get[0].value, 0u);
  EXPECT_EQ(jb_->ctlIface->SetParams(jb_, nullptr, 0), 0u);
  ApiObject bare{};
  ASSERT_EQ(ApiObject_Con(&bare), 0u);
  EXPECT_EQ(jb_->dataIface->Connect(jb_, &bare), qx::result(0x85f02007));
  ASSERT_EQ(jb_->dataIface->Connect(jb_, &sink), 0u);
  EXPECT_EQ(sink.source, jb_);
  ASSERT_EQ(jb_->dataIface->Disconnect(jb_), 0u);
  EXPECT_EQ(sink.log.back(), "Detach");
  EXPECT_EQ(ooc::asrBase(jb_).IsKindOf(jb_, kTypeJumpBackBuffer), 1);
}

}  // namespace
