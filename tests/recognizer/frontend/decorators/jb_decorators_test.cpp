// The jump-back buffer's decorators around a jump-back buffer with a
// recording sink: the calling order of the error decorator and forwarding.
#include <gtest/gtest.h>

#include "recognizer/frontend/decorators/fe_decorators.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/frontend/recording_sink.h"
#include "tests/recognizer/object_heap.h"

namespace {

// Checks an error decorator and a plain decorator, each wrapped around a real jump-back buffer
// whose output goes to a recording sink. The error decorator keeps a state number in which a
// connected sink counts 1 and an attached source 2, with 4 while started. The plain one is judged
// by what reaches the buffer and the sink through it. A test calls wrap() before using the
// interface accessors, since they read through d_.
const QxResult kWrongState = qx::result(0x80002011);

class JbDecoratorTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    jb_ = static_cast<JumpBackBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(JumpBackBufObject)));
    ASSERT_EQ(JumpBackBufObject_Con(jb_, nullptr, ResourceHandle{nullptr, 0}), 0u);
  }
  void TearDown() override {
    // Once wrapped, the buffer belongs to the decorator, so only the outermost object is deleted.
    // The block count of 0 then shows that the buffer went with it.
    EXPECT_EQ(HeapObject__Delete(d_ ? d_ : static_cast<void*>(jb_)), 0u);
    EXPECT_EQ(liveBlocks(), 0u);
    FrameworkTest::TearDown();
  }
  template <class D>
  D* wrap(QxResult (*con)(void*, void*)) {
    auto* d = static_cast<D*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(D)));
    EXPECT_EQ(con(d, jb_), 0u);
    d_ = d;
    return d;
  }
  // Views either decorator through the plain one's layout, which holds only while the error
  // decorator begins with those same fields.
  const JumpbackBufDecorator* plain() const { return static_cast<const JumpbackBufDecorator*>(d_); }
  const JumpbackBufIface& buffer() const { return *plain()->bufferIface; }
  const FxConnectIface& data() const { return *plain()->dataIface; }
  const JbCtlIface& ctl() const { return *plain()->ctlIface; }

  void* d_ = nullptr;
  JumpBackBufObject* jb_ = nullptr;
  fetest::RecordingSink sink_{4, 2};
  int source_ = 0;
};

TEST_F(JbDecoratorTest, TheErrorDecoratorKeepsTheBuffersCallingOrder) {
  auto* d = wrap<JumpbackBufErrorDecorator>(JumpbackBufErrorDecorator_Con);
  EXPECT_EQ(buffer().JumpBack(d, 0), kWrongState);
  EXPECT_EQ(buffer().sink.Start(d), kWrongState);
  uint32_t bytes = 0, samples = 0;
  EXPECT_EQ(buffer().sink.GetFrameFormat(d, &bytes, &samples), kWrongState);
  // A bare API object offers no sink interface, so Connect refuses it with a code different from
  // the one for a null pointer.
  ApiObject bare{};
  ASSERT_EQ(ApiObject_Con(&bare), 0u);
  EXPECT_EQ(data().Connect(d, &bare), qx::result(0x80002007));
  EXPECT_EQ(data().Connect(d, nullptr), qx::result(0x80604006));

  ASSERT_EQ(buffer().sink.AttachSource(d, &source_), 0u);
  EXPECT_EQ(d->state, 2u);
  ASSERT_EQ(data().Connect(d, &sink_), 0u);
  EXPECT_EQ(d->state, 3u);
  const FxParam resync{kJbResync, 1};
  ASSERT_EQ(ctl().SetParams(d, &resync, 1), 0u);
  ASSERT_EQ(buffer().SetCapacity(d, 8), 0u);
  // Read from the buffer itself, to show that the accepted call went through the decorator and was
  // not merely approved by it.
  EXPECT_EQ(jb_->capacity, 8u);
  ASSERT_EQ(buffer().sink.GetFrameFormat(d, &bytes, &samples), 0u);
  EXPECT_EQ(bytes, 4u);
  ASSERT_EQ(buffer().sink.Start(d), 0u);
  EXPECT_EQ(d->state, 4u);
  // The same pair was accepted in state 3, so only the running state can be the reason for this
  // refusal.
  EXPECT_EQ(ctl().SetParams(d, &resync, 1), kWrongState);
  const uint8_t frame[4] = {1, 2, 3, 4};
  uint32_t finished = 0, repeat = 0;
  FxEvent e{};
  ASSERT_EQ(buffer().sink.ProcessData(d, frame, 4, &finished, &e, &repeat), 0u);
  EXPECT_EQ(buffer().JumpBack(d, 0), 0u);
  ASSERT_EQ(buffer().sink.Stop(d), 0u);
  EXPECT_EQ(d->state, 3u);

  EXPECT_EQ(HeapObject__Delete(d), kWrongState);
  int other = 0;
  EXPECT_EQ(buffer().sink.DetachSource(d, &other), qx::result(0x80002007));
  // The source goes first while the sink stays connected, giving 3 - 2 = 1. Attaching it again
  // returns to 3, and then the sink leaves first, giving 2: neither order is imposed.
  ASSERT_EQ(buffer().sink.DetachSource(d, &source_), 0u);
  EXPECT_EQ(d->state, 1u);
  EXPECT_EQ(buffer().sink.AttachSource(d, &source_), 0u);
  EXPECT_EQ(d->state, 3u);
  ASSERT_EQ(data().Disconnect(d), 0u);
  EXPECT_EQ(d->state, 2u);
  ASSERT_EQ(buffer().sink.DetachSource(d, &source_), 0u);
  EXPECT_EQ(d->state, 0u);
  EXPECT_TRUE(sink_.logged("Detach"));
}

TEST_F(JbDecoratorTest, ThePlainDecoratorForwardsEveryMethod) {
  auto* d = wrap<JumpbackBufDecorator>(JumpbackBufDecorator_Con);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kFxIfaceJumpbackBuf), &d->bufferIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kFxIfaceDataSource), &d->dataIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kJbIfaceCtl), &d->ctlIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 4), &jb_->asr.baseIface);
  ASSERT_EQ(data().Connect(d, &sink_), 0u);
  // The buffer holds the sink's own interface, so its output does not pass back through the
  // decorator.
  EXPECT_EQ(jb_->sink, ooc::apiSlots(&sink_).GetInterface(&sink_, kFxIfaceDataSink));
  // The 7 is a marker: reading back 1 proves that the buffer's value was written over it.
  FxParam p{kJbResync, 7};
  ASSERT_EQ(ctl().GetParams(d, &p, 1), 0u);
  EXPECT_EQ(p.value, 1u);
  // The call crosses two layers, from the decorator to the buffer and on to the sink, whose log
  // must show the three numbers in the same order.
  ASSERT_EQ(buffer().sink.SetTiming(d, 2, 1, 10), 0u);
  EXPECT_TRUE(sink_.logged("Timing 2 1 10"));
  ASSERT_EQ(data().Disconnect(d), 0u);
}

}  // namespace
