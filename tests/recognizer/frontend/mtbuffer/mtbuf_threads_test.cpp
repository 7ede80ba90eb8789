// The multi-thread buffer between two threads: a producer writes frames
// into the thirteen slots of a 1000-byte block while a consumer hands them
// on; the thread sanitizer stage runs this too.
#include <gtest/gtest.h>

#include <thread>

#include "tests/recognizer/frontend/mtbuffer/mtbuf_fixture.h"

namespace {

using mtbtest::kFrameBytes;
using mtbtest::MtbTest;

constexpr int kFrames = 300;

TEST_F(MtbTest, ThirteenSlotsCarryEveryFrameAndNoticeFromTheProducerToTheConsumer) {
  sink_.finishOnDrain = 2u;
  ASSERT_EQ(src().Connect(&reader_, &sink_), 0u);
  ASSERT_EQ(r().Start(&reader_), 0u);
  ASSERT_EQ(reader_.slots, 13u);

  uint32_t writerFinish = 0;
  std::thread producer([&] {
    ASSERT_EQ(w().Start(&writer_), 0u);
    for (int n = 0; n < kFrames; ++n) {
      if (n == 10) {
        ASSERT_EQ(w().Notify(&writer_, kFxNotifySpeechBegin), 0u);
      }
      QxResult r;
      // A slot the consumer has not freed yet: the producer waits for it.
      while ((r = write(uint8_t(n))) == qx::result(0x85F0340F)) std::this_thread::yield();
      ASSERT_EQ(r, 0u);
    }
    ASSERT_EQ(w().Notify(&writer_, kFxNotifyEndOfData), 0u);
    uint32_t repeat = 0;
    FxEvent e{};
    ASSERT_EQ(w().ProcessData(&writer_, nullptr, 0, &writerFinish, &e, &repeat), 0u);
  });

  // The consumer polls until the sink has finished; the notice arrives
  // after exactly ten frames.
  size_t framesAtNotice = 0;
  Step s{};
  do {
    const size_t before = sink_.frames.size();
    s = advance();
    ASSERT_EQ(s.result, 0u);
    if (!framesAtNotice && sink_.logged("Notify 0")) framesAtNotice = before;
    if (s.noMoreData) std::this_thread::yield();
  } while (s.finished == 0 || sink_.frames.size() < size_t(kFrames));
  producer.join();

  EXPECT_EQ(s.finished, 2u);
  EXPECT_EQ(framesAtNotice, 10u);
  EXPECT_EQ(writerFinish, 2u);
  ASSERT_EQ(sink_.frames.size(), size_t(kFrames));
  for (int n = 0; n < kFrames; ++n) EXPECT_EQ(sink_.frames[n], std::vector<uint8_t>(kFrameBytes, uint8_t(n)));
  EXPECT_TRUE(sink_.logged("Notify 4"));
}

}  // namespace
