/*
 * Drives the shared-block buffer from one thread, so each interleaving of writer and reader is
 * fixed by the order of calls. Tests write frames and notices, advance the reader step by step,
 * and compare the sink's log, the finish codes and the raw words of the block. They cover slot
 * counts, construction limits, call order, overrun, the end of a transfer and byte order. Result
 * codes are compared exactly, since different refusals have different codes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/recognizer/frontend/mtbuffer/mtbuf_fixture.h"

namespace {

using mtbtest::kBlockBytes;
using mtbtest::kFrameBytes;
using mtbtest::MtbTest;

// Reads in the host's byte order; memcpy avoids an aliasing cast.
uint32_t word(const uint8_t* block, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, block + offset, 4);
  return v;
}

TEST_F(MtbTest, AThousandByteBlockHoldsThirteenSlotsOfTwentyFiveByteFrames) {
  uint32_t size = 0;
  ASSERT_EQ(MThreadBuf_RequiredSize(&sink_, 13, &size), 0u);
  // Each slot takes the frame plus 2 bytes. 27 x 13 + 636 = 987 fits into 1000 bytes, while 14
  // slots would need 1014.
  EXPECT_EQ(size, 27u * 13 + 636);
  EXPECT_EQ(MThreadBuf_RequiredSize(&writer_, 1, &size), 0u);  // the writer is a sink too
  EXPECT_EQ(MThreadBuf_RequiredSize(nullptr, 1, &size), qx::result(0x85F02007));
  // With this frame size the total no longer fits 32 bits, which must be reported and not wrapped
  // to a small size. The real size is put back because startBoth() derives the slots from it.
  sink_.frameBytes = 0xFFFFFFFFu;
  EXPECT_EQ(MThreadBuf_RequiredSize(&sink_, 2, &size), qx::result(0x85F02009));
  sink_.frameBytes = kFrameBytes;

  startBoth();
  EXPECT_EQ(reader_.slots, 13u);
  EXPECT_EQ(writer_.slots, 13u);
  // The format is published in the block: frame bytes at 24, samples per frame at 28, slots at 32.
  EXPECT_EQ(word(bytes(), 24), kFrameBytes);
  EXPECT_EQ(word(bytes(), 28), 12u);
  EXPECT_EQ(word(bytes(), 32), 13u);
  uint32_t idle = 7;
  EXPECT_EQ(r().IsIdle(&reader_, &idle), 0u);
  EXPECT_EQ(idle, 0u);
  EXPECT_TRUE(sink_.logged("Attach"));
  EXPECT_TRUE(sink_.logged("Start"));
}

TEST_F(MtbTest, EachBlockTakesOneReaderAndOneWriterOfEnoughBytes) {
  MThreadBufReaderObject reader{};
  MThreadBufWriterObject writer{};
  // SetUp already placed a reader and a writer on this block, so a second of either is refused.
  // Term follows each failed construction so that the object can be used again.
  EXPECT_EQ(MThreadBufReaderObject_Con(&reader, nullptr, {}, 0, bytes(), kBlockBytes), qx::result(0x85F03412));
  EXPECT_EQ(MThreadBufWriterObject_Con(&writer, nullptr, {}, bytes(), kBlockBytes), qx::result(0x85F03412));
  MThreadBufReaderObject_Term(&reader);
  MThreadBufWriterObject_Term(&writer);

  std::vector<uint32_t> other(1000 / 4, 0);
  auto* b = reinterpret_cast<uint8_t*>(other.data());
  // The reader already refuses 663 bytes, while the writer is tried at 662, so the two limits need
  // not be equal. A null block gives the same code as one that is too small.
  EXPECT_EQ(MThreadBufReaderObject_Con(&reader, nullptr, {}, 0, b, 663), qx::result(0x85F03411));
  MThreadBufReaderObject_Term(&reader);
  EXPECT_EQ(MThreadBufWriterObject_Con(&writer, nullptr, {}, b, 662), qx::result(0x85F03411));
  MThreadBufWriterObject_Term(&writer);
  EXPECT_EQ(MThreadBufWriterObject_Con(&writer, nullptr, {}, nullptr, 1000), qx::result(0x85F03411));
  MThreadBufWriterObject_Term(&writer);
  // 900 bytes are enough, so only the odd half-word start can cause this refusal, which has its
  // own code.
  EXPECT_EQ(MThreadBufWriterObject_Con(&writer, nullptr, {}, b + 2, 900), qx::result(0x85F02010));
  MThreadBufWriterObject_Term(&writer);
  EXPECT_EQ(word(b, 0), 0u);  // nothing was written into the refused block
  EXPECT_EQ(word(b, 4), 0u);

  // Term clears the mark: the block takes a new reader.
  ASSERT_EQ(MThreadBufReaderObject_Term(&reader_), 0u);
  EXPECT_EQ(word(bytes(), 0), 0u);
  ASSERT_EQ(MThreadBufReaderObject_Con(&reader_, nullptr, {}, 0, bytes(), kBlockBytes), 0u);
  // Word 0 is the reader's mark, word 4 the writer's, which stayed in place throughout, and word 8
  // the byte order.
  EXPECT_EQ(word(bytes(), 0), 0xB7B7B7B7u);
  EXPECT_EQ(word(bytes(), 4), 0xABABABABu);
  EXPECT_EQ(word(bytes(), 8), 0x04030201u);

  EXPECT_EQ(reader_.asr.baseIface->IsKindOf(&reader_, kTypeMThreadBufReader), 1);
  EXPECT_EQ(writer_.asr.baseIface->IsKindOf(&writer_, kTypeMThreadBufWriter), 1);
  EXPECT_EQ(writer_.asr.baseIface->IsKindOf(&writer_, kTypeMThreadBufReader), 0);
  // The lookup returns the address of the object's interface pointer, not the method table it
  // points to.
  EXPECT_EQ(ooc::apiSlots(&reader_).GetInterface(&reader_, kMtbReaderInterfaceId), &reader_.readerIface);
  EXPECT_EQ(ooc::apiSlots(&writer_).GetInterface(&writer_, kFxIfaceDataSink), &writer_.sinkIface);
}

TEST_F(MtbTest, CallsOutOfOrderAreRefused) {
  // Even a refused Advance reports finish code 4 and no more data, so a loop that polls these
  // outputs can end.
  Step s = advance();
  EXPECT_EQ(s.result, qx::result(0x85F02011));
  EXPECT_EQ(s.finished, 4u);
  EXPECT_EQ(s.noMoreData, 1u);
  EXPECT_EQ(r().Stop(&reader_), qx::result(0x85F02011));
  EXPECT_EQ(w().Start(&writer_), qx::result(0x85F03416));  // the reader is not running
  EXPECT_EQ(write(1), qx::result(0x85F02011));
  EXPECT_EQ(w().Stop(&writer_), qx::result(0x85F02011));
  EXPECT_EQ(w().Notify(&writer_, 0), qx::result(0x85F02011));
  ApiObject bare{};
  ASSERT_EQ(ApiObject_Con(&bare), 0u);  // answers no interface
  EXPECT_EQ(src().Connect(&reader_, &bare), qx::result(0x85F02007));
  EXPECT_EQ(src().Disconnect(&reader_), qx::result(0x85F02011));

  // The writer compares sources by address only here, so plain integers serve. One source may be
  // attached at a time, and only that one can be detached.
  int source = 0, another = 0;
  ASSERT_EQ(w().AttachSource(&writer_, &source), 0u);
  EXPECT_EQ(w().AttachSource(&writer_, &another), qx::result(0x85F02011));
  EXPECT_EQ(MThreadBufWriterObject_Term(&writer_), qx::result(0x85F02011));
  EXPECT_EQ(w().DetachSource(&writer_, &another), qx::result(0x85F02007));

  startBoth();
  EXPECT_EQ(r().Start(&reader_), qx::result(0x85F03410));
  EXPECT_EQ(w().Start(&writer_), qx::result(0x85F03410));
  // While the format is published the writer keeps its source.
  EXPECT_EQ(w().DetachSource(&writer_, &source), qx::result(0x85F02011));
  EXPECT_EQ(MThreadBufReaderObject_Term(&reader_), qx::result(0x85F02011));
  EXPECT_EQ(src().Disconnect(&reader_), qx::result(0x85F02011));
  // The size must match the published frame size exactly; one byte less is refused.
  std::vector<uint8_t> shortFrame(kFrameBytes - 1, 1);
  uint32_t finished = 0, repeat = 0;
  FxEvent e{};
  EXPECT_EQ(w().ProcessData(&writer_, shortFrame.data(), kFrameBytes - 1, &finished, &e, &repeat),
            qx::result(0x85F02100));
  EXPECT_EQ(w().Notify(&writer_, 9), qx::result(0x85F02100));
  ASSERT_EQ(write(1), 0u);
  EXPECT_EQ(w().SetFrameOffset(&writer_, 5), qx::result(0x85F02011));  // sending, not just started

  // A reader stop ends the transfer: the writer then reports finish code 4.
  ASSERT_EQ(r().Stop(&reader_), 0u);
  EXPECT_TRUE(sink_.logged("Stop"));
  uint32_t idle = 0;
  EXPECT_EQ(r().IsIdle(&reader_, &idle), 0u);
  EXPECT_EQ(idle, 1u);
  // A call with no data only asks for the state. It succeeds although the transfer is over, and
  // the end shows in finished.
  EXPECT_EQ(w().ProcessData(&writer_, nullptr, 0, &finished, &e, &repeat), 0u);
  EXPECT_EQ(finished, 4u);
  EXPECT_EQ(w().DetachSource(&writer_, &source), 0u);
}

TEST_F(MtbTest, FramesAndNotificationsArriveInTheOrderTheyWereWritten) {
  startBoth();
  ASSERT_EQ(w().SetTiming(&writer_, 2, 1, 12), 0u);
  FxEvent e{};
  ASSERT_EQ(write(0, &e), 0u);
  // 768 is 512 + 256; the 512 part goes away once the preceding slot is still occupied.
  EXPECT_EQ(e.flags, 768u);  // the slot before it is free
  EXPECT_EQ(e.source, &writer_);
  for (uint8_t n = 1; n < 10; ++n) ASSERT_EQ(write(n, &e), 0u);
  EXPECT_EQ(e.flags, 256u);  // the previous frame still waits
  // Position of frame 9: 9 x 12 samples x second / first.
  EXPECT_EQ(e.position, 9u * 12 * 1 / 2);
  ASSERT_EQ(w().Notify(&writer_, kFxNotifySpeechBegin), 0u);
  ASSERT_EQ(write(10), 0u);

  // Ten steps hand over frames 0 to 9. More data is still reported after the tenth, because the
  // notice and frame 10 are waiting.
  for (int i = 0; i < 10; ++i) {
    const Step s = advance();
    ASSERT_EQ(s.result, 0u);
    EXPECT_EQ(s.finished, 0u);
    EXPECT_EQ(s.noMoreData, 0u);
  }
  EXPECT_EQ(sink_.frames.size(), 10u);
  EXPECT_FALSE(sink_.logged("Notify 0"));
  EXPECT_TRUE(sink_.logged("Timing 2 1 12"));
  // One step delivers the notice together with the frame behind it.
  Step s = advance();
  EXPECT_TRUE(sink_.logged("Notify 0"));
  EXPECT_EQ(sink_.frames.size(), 11u);
  EXPECT_EQ(s.noMoreData, 1u);
  for (uint8_t n = 0; n < 11; ++n) EXPECT_EQ(sink_.frames[n], frame(n));

  // The end of the data: the reader drains its sink, which finishes.
  sink_.finishOnDrain = 2u;
  ASSERT_EQ(w().Notify(&writer_, kFxNotifyEndOfData), 0u);
  EXPECT_EQ(write(11), qx::result(0x85F02100));  // no frame after the end
  s = advance();
  EXPECT_TRUE(sink_.logged("Notify 4"));
  EXPECT_TRUE(sink_.logged("Drain"));
  EXPECT_EQ(s.finished, 2u);
  EXPECT_EQ(s.noMoreData, 1u);
  uint32_t finished = 0, repeat = 0;
  // The writer has to ask once more to learn that the reader is done; after that it can be started
  // again.
  EXPECT_EQ(w().ProcessData(&writer_, nullptr, 0, &finished, &e, &repeat), 0u);
  EXPECT_EQ(finished, 2u);  // the writer's own finish code for end of data
  // The reader ended by itself when the sink finished, so no Stop is needed before the next Start.
  EXPECT_EQ(advance().result, qx::result(0x85F02011));
  // Both idle: the next transfer can start.
  ASSERT_EQ(r().Start(&reader_), 0u);
  ASSERT_EQ(w().Start(&writer_), 0u);
}

TEST_F(MtbTest, AFrameIntoASlotTheReaderHasNotFreedIsAnOverrun) {
  startBoth();
  // Nothing has been read yet, so these 13 frames fill the block and the next has no slot.
  for (uint8_t n = 0; n < 13; ++n) ASSERT_EQ(write(n), 0u);
  EXPECT_EQ(write(99), qx::result(0x85F0340F));
  ASSERT_EQ(advance().result, 0u);
  EXPECT_EQ(sink_.frames.back(), frame(0));  // the refused frame was not copied
  // Frame 13 wraps round to slot 0, which the single step above has just freed.
  ASSERT_EQ(write(13), 0u);                  // the freed slot takes the next
  for (int i = 0; i < 13; ++i) ASSERT_EQ(advance().result, 0u);
  ASSERT_EQ(sink_.frames.size(), 14u);
  for (uint8_t n = 0; n < 14; ++n) EXPECT_EQ(sink_.frames[n], frame(n));
}

TEST_F(MtbTest, TheSinksOwnEndSwallowsTheNextEndFoundNotice) {
  // The sink's tables count its data calls from 1: the first frame reports the end, the second
  // asks for a repeat.
  sink_.flagsAt[1] = kFxEventFoundEnd | kFxEventSpeechEnd;
  sink_.repeatAt[2] = 1;
  startBoth();
  ASSERT_EQ(write(0), 0u);
  Step s = advance();
  EXPECT_EQ(s.event.flags, uint32_t(kFxEventSpeechEnd));  // bit 31 cleared
  // This notice is dropped because the sink already found the end itself. The one after frame 1
  // must get through, so the suppression may last for one notice only.
  ASSERT_EQ(w().Notify(&writer_, kFxNotifyEndFound), 0u);
  ASSERT_EQ(write(1), 0u);
  ASSERT_EQ(w().Notify(&writer_, kFxNotifyEndFound), 0u);
  s = advance();
  EXPECT_FALSE(sink_.logged("Notify 2"));  // swallowed once
  EXPECT_EQ(sink_.frames.size(), 2u);
  EXPECT_EQ(s.noMoreData, 0u);  // the sink asked for a repeat call
  // The repeat the sink asked for is served first, so the waiting notice needs one more step.
  s = advance();
  EXPECT_TRUE(sink_.logged("Drain"));
  EXPECT_FALSE(sink_.logged("Notify 2"));
  advance();
  EXPECT_TRUE(sink_.logged("Notify 2"));

  // A frame offset reaches the sink in order; a writer stop ends the reader.
  ASSERT_EQ(w().Notify(&writer_, kFxNotifyBackToSilence), 0u);
  ASSERT_EQ(w().SetFrameOffset(&writer_, 100), 0u);
  advance();
  EXPECT_TRUE(sink_.logged("Offset 100"));
  ASSERT_EQ(write(2), 0u);
  // Stopping discards what is still queued: frame 2 never reaches the sink, and the count stays at
  // 2.
  ASSERT_EQ(w().Stop(&writer_), 0u);
  s = advance();
  EXPECT_EQ(s.finished, 4u);
  EXPECT_TRUE(sink_.logged("Stop"));
  EXPECT_EQ(sink_.frames.size(), 2u);
  EXPECT_EQ(advance().result, qx::result(0x85F02011));
}

TEST(MtbByteOrderTest, PublishedValuesFollowTheWritersByteOrder) {
  struct Case {
    uint32_t order, in32, out32;
    uint16_t in16, out16;
  };
  // The order word tells how bytes are rearranged. 0x03040102 swaps the bytes within each half,
  // giving 0x22114433; 0x02010403 swaps only the halves, so 16-bit values stay as they are. An
  // unknown order leaves values unchanged.
  const Case cases[] = {
      {0x01020304u, 0x11223344u, 0x44332211u, 0x1122, 0x2211},
      {0x03040102u, 0x11223344u, 0x22114433u, 0x1122, 0x2211},
      {0x02010403u, 0x11223344u, 0x33441122u, 0x1122, 0x1122},
      {0x04030201u, 0x11223344u, 0x11223344u, 0x1122, 0x1122},
      {0x12345678u, 0x11223344u, 0x11223344u, 0x1122, 0x1122},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MThreadBuf_ConvertU32(c.order, c.in32), c.out32) << std::hex << c.order;
    EXPECT_EQ(MThreadBuf_ConvertU16(c.order, c.in16), c.out16) << std::hex << c.order;
    EXPECT_EQ(MThreadBuf_ConvertU32(c.order, c.out32), c.in32);  // each conversion undoes itself
  }
}

TEST_F(MtbTest, AReaderOnAForeignWritersBlockPublishesInTheWritersOrder) {
  const uint32_t foreign = 0x01020304u;
  // The reader was constructed before this overwrite, so it has to pick up the order later, when
  // connecting or starting.
  std::memcpy(bytes() + 8, &foreign, 4);
  ASSERT_EQ(src().Connect(&reader_, &sink_), 0u);
  ASSERT_EQ(r().Start(&reader_), 0u);
  // 25 is 0x00000019 and is stored as 0x19000000.
  EXPECT_EQ(word(bytes(), 24), __builtin_bswap32(kFrameBytes));
  EXPECT_EQ(word(bytes(), 32), __builtin_bswap32(13u));
  ASSERT_EQ(r().Stop(&reader_), 0u);
  // The finish code is a 16-bit value at offset 16, so code 4 appears here as 0x0400.
  uint16_t finish = 0;
  std::memcpy(&finish, bytes() + 16, 2);
  EXPECT_EQ(finish, 0x0400);
}

}  // namespace
