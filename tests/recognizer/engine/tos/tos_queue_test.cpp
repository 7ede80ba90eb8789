// Frame queues: reader cursors, history and look-back, closing, resets and
// the reuse of frames.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

using qtest::Toy;
using qtest::ToyOwner;

// The owner writes queue 2; module 1 reads it through two reader slots (the
// first connection row gets slot 1, the second slot 0). The test moves the
// cursors itself.
const uint8_t kModules[] = {0, 1, 1, 1, 0xFF, 0};
const uint8_t kQueues[] = {2, 1, 0, 0xFF, 0, 0};
const uint8_t kConnections[] = {2, 1, 2, 1, 0xFF, 0};

class TosQueueTest : public qtest::TosTest {
 protected:
  void start(uint16_t frameBytes = 4, int32_t history = -1) {
    o->kinds[1] = Toy::Sink;
    o->inputs[1] = 2;
    o->frameBytes = frameBytes;
    rows[0] = {2, 0, kTosQueueParamHistory, history};
    ASSERT_EQ(o->init(heap, kModules, kQueues, kConnections, history >= 0 ? rows : nullptr), 0);
    q = tos_GetQueue(&o->system, 2);
  }
  void TearDown() override {
    tos_SystemTerm(&o->system);
    TosTest::TearDown();
  }
  void write(int32_t from, int32_t to) {
    for (int32_t x = from; x < to; ++x) ASSERT_EQ(tos_QueueWrite(q, &x, 1), 1);
  }
  int32_t read(uint16_t slot) {
    void* frame = tos_QueueRead(q, slot);
    return frame ? *static_cast<int32_t*>(frame) : -1;
  }
  int send(uint8_t message, TosArg slot = 0, TosArg count = 0) { return tos_QueueMessage(q, message, slot, count); }

  std::unique_ptr<ToyOwner> o = std::make_unique<ToyOwner>();
  TosParamRow rows[2] = {{}, {0xFF, 0, 0, 0}};
  TosQueue* q = nullptr;
};

TEST_F(TosQueueTest, EachReaderSeesEveryFrameAndFramesGoWhenAllHaveReadThem) {
  start();
  write(0, 3);
  EXPECT_EQ(read(1), 0);
  EXPECT_EQ(read(1), 1);
  tos_QueueRelease(q);
  EXPECT_EQ(tos_QueueCount(q), 3u);  // slot 0 has read nothing yet
  EXPECT_EQ(read(0), 0);
  tos_QueueRelease(q);
  EXPECT_EQ(tos_QueueCount(q), 2u);
  int32_t two[2] = {};
  EXPECT_EQ(tos_QueueReadFrames(q, 0, two, 3), 0);  // only two are there
  EXPECT_EQ(tos_QueueReadFrames(q, 0, two, 2), 1);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 2);
  EXPECT_EQ(q->cursors[0].mode, kTosWaiting);
  EXPECT_EQ(read(0), -1);
  EXPECT_EQ(read(1), 2);
  tos_QueueRelease(q);
  EXPECT_EQ(tos_QueueCount(q), 0u);
  // A waiting reader's next frame is the next one appended.
  write(7, 8);
  EXPECT_EQ(read(0), 7);
  EXPECT_EQ(read(2), -1);  // no such slot
}

TEST_F(TosQueueTest, AClosedQueueWithoutHistoryRefusesAppends) {
  start();
  EXPECT_EQ(send(kTosQueueMsgStopReader, 0), 1);
  EXPECT_EQ(q->state, kTosQueueOpen);  // slot 1 still reads
  EXPECT_EQ(send(kTosQueueMsgDetachReader, 1), 1);
  EXPECT_EQ(q->state, kTosQueueClosed);
  int32_t x = 1;
  EXPECT_EQ(tos_QueueWrite(q, &x, 1), 0);
  EXPECT_EQ(tos_QueueGetWriteFrame(q), nullptr);
  EXPECT_EQ(send(kTosQueueMsgStartReader, 1), 1);
  EXPECT_EQ(q->state, kTosQueueOpen);
  EXPECT_EQ(tos_QueueWrite(q, &x, 1), 1);
}

TEST_F(TosQueueTest, WithHistoryAClosedQueueKeepsTheLastFramesForALookBack) {
  start(4, 3);
  EXPECT_EQ(q->history, 3);
  send(kTosQueueMsgStopReader, 0);
  send(kTosQueueMsgStopReader, 1);
  ASSERT_EQ(q->state, kTosQueueClosed);
  write(0, 5);
  EXPECT_EQ(tos_QueueCount(q), 5u);  // stopped readers keep every frame, past the history too
  tos_QueueRelease(q);
  EXPECT_EQ(tos_QueueCount(q), 5u);
  EXPECT_EQ(send(kTosQueueMsgStartReaderWithLookBack, 0, 6), 0);  // more than is held
  EXPECT_EQ(send(kTosQueueMsgStartReaderWithLookBack, 1, 4), 1);
  for (int32_t x : {1, 2, 3, 4}) EXPECT_EQ(read(1), x);
  EXPECT_EQ(read(1), -1);
}

TEST_F(TosQueueTest, AStoppedReaderHoldsFramesOnlyWhereTheQueueKeepsHistory) {
  for (int32_t history : {-1, 2}) {
    SCOPED_TRACE(history);
    start(4, history);
    send(kTosQueueMsgStopReader, 0);
    for (int32_t x = 0; x < 5; ++x) {
      write(x, x + 1);
      EXPECT_EQ(read(1), x);
      tos_QueueRelease(q);
    }
    EXPECT_EQ(tos_QueueCount(q), history < 0 ? 0u : 5u);
    // Without the stopped reader the frames go.
    send(kTosQueueMsgDetachReader, 0);
    tos_QueueRelease(q);
    EXPECT_EQ(tos_QueueCount(q), 0u);
    tos_SystemTerm(&o->system);
    o = std::make_unique<ToyOwner>();
  }
  start();
}

TEST_F(TosQueueTest, AppendingMoreFramesThanTheHistoryLosesNoneForAWaitingReader) {
  start(4, 2);
  send(kTosQueueMsgDetachReader, 0);
  int32_t five[5] = {10, 11, 12, 13, 14};
  ASSERT_EQ(tos_QueueWrite(q, five, 5), 1);
  for (int32_t x : five) EXPECT_EQ(read(1), x);
  ASSERT_EQ(tos_QueueWrite(q, five, 3), 1);  // the read frames beyond the history go
  EXPECT_EQ(tos_QueueCount(q), 3u);
}

TEST_F(TosQueueTest, OpenCloseAndDetachMessages) {
  start(4, 2);
  write(0, 4);
  EXPECT_EQ(send(kTosQueueMsgClose), 1);
  EXPECT_EQ(q->cursors[0].mode, kTosStopped);
  EXPECT_EQ(q->cursors[1].mode, kTosStopped);
  EXPECT_EQ(send(kTosQueueMsgOpenWithHistory), 1);  // both readers two frames back
  EXPECT_EQ(read(0), 2);
  EXPECT_EQ(read(1), 2);
  EXPECT_EQ(send(kTosQueueMsgOpenWithLookBack, 1), 1);
  EXPECT_EQ(read(0), 3);
  EXPECT_EQ(send(kTosQueueMsgCloseAndDetachAll), 1);
  EXPECT_EQ(q->cursors[0].mode, kTosDetached);
  EXPECT_EQ(q->state, kTosQueueClosed);
  EXPECT_EQ(send(kTosQueueMsgOpen), 1);
  EXPECT_EQ(q->cursors[1].mode, kTosWaiting);
  EXPECT_EQ(send(kTosQueueMsgStopReader, 2), 0);  // no such slot
  EXPECT_EQ(send(42), 0);
  EXPECT_EQ(send(kTosMsgExists), 1);
}

TEST_F(TosQueueTest, ResetFreesTheFramesAndSetsTheFrameSize) {
  start();
  write(0, 2);
  read(0);
  tos_QueueReset(q, 12);
  EXPECT_EQ(tos_QueueCount(q), 0u);
  EXPECT_EQ(q->frameBytes, 12);
  EXPECT_EQ(q->cursors[0].mode, kTosWaiting);
  tos_QueueReset(q, 0);
  EXPECT_EQ(q->frameBytes, 0xFFFF);  // no parameter 2
  tos_QueueConfigure(q, 4, 0, 1);  // readers stopped, one frame of history
  EXPECT_EQ(q->cursors[0].mode, kTosStopped);
  EXPECT_EQ(q->history, 1);
  tos_QueueConfigure(q, 4, 255, 300);  // an explicit history is taken whole
  EXPECT_EQ(q->history, 300);
  tos_QueueConfigure(q, 4, 255, 0xFFFF);  // parameter 4, absent here
  EXPECT_EQ(q->history, 0);
  tos_QueueReset(q, 4);
  write(0, 1);
  tos_ClearQueues(&o->system);
  EXPECT_EQ(tos_QueueCount(q), 0u);
  EXPECT_EQ(q->cursors[1].mode, kTosWaiting);
}

// A steady stream allocates nothing after its first frames: small frames come
// back through the pool's free lists, large ones through the spare.
TEST_F(TosQueueTest, FramesAreReusedInASteadyStream) {
  for (uint16_t bytes : {4, 24, 27, 28, 200}) {
    SCOPED_TRACE(bytes);
    start(bytes);
    std::vector<uint8_t> frame(bytes, 0x5A);
    auto cycle = [&](int frames) {
      for (int i = 0; i < frames; ++i) ASSERT_EQ(tos_QueueWrite(q, frame.data(), 1), 1);
      for (int i = 0; i < frames; ++i) {
        ASSERT_NE(tos_QueueRead(q, 0), nullptr);
        ASSERT_NE(tos_QueueRead(q, 1), nullptr);
      }
      tos_QueueRelease(q);
    };
    cycle(8);
    const size_t steady = blocks();
    cycle(8);
    cycle(1);
    if (bytes < 28)
      EXPECT_EQ(blocks(), steady);
    else
      EXPECT_LE(blocks(), steady);  // freed to the heap, but for the spare
    void* data = tos_QueueGetWriteFrame(q);
    ASSERT_NE(data, nullptr);
    std::memset(data, 1, bytes);  // the whole data area is the writer's
    tos_SystemTerm(&o->system);
    o = std::make_unique<ToyOwner>();
  }
  start();
}

}  // namespace
