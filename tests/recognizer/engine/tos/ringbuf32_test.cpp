// The growable ring: first and later growths, the order of the entries and
// the head after growth.
#include "recognizer/engine/tos/ringbuf32.h"

#include <gtest/gtest.h>

#include "platform/plat_faults.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

class RingBufTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    ringbuf32_Init(&ring, heap);
  }
  void TearDown() override {
    ringbuf32_Free(&ring);
    TosTest::TearDown();
  }
  // The owner's side: append at the write pointer, wrapping at the last slot,
  // and grow when the write pointer reaches the read cursor.
  void push(RingEntry value) {
    *write = value;
    write = write == ring.last ? ring.start : write + 1;
    if (write == read) {
      ASSERT_EQ(ringbuf32_Grow(&ring, &write, &read), 0);
    }
  }
  RingEntry pop() {
    RingEntry value = *read;
    read = read == ring.last ? ring.start : read + 1;
    return value;
  }
  RingBuf32 ring{};
  RingEntry* write = nullptr;
  RingEntry* read = nullptr;
};

TEST_F(RingBufTest, GrowsTo256ThenBy200KeepingTheEntriesInReadOrder) {
  EXPECT_EQ(ringbuf32_Capacity(&ring), 0u);
  EXPECT_EQ(ringbuf32_Count(&ring), 0u);
  ASSERT_EQ(ringbuf32_Grow(&ring, &write, &read), 0);
  EXPECT_EQ(ringbuf32_Capacity(&ring), 256u);
  EXPECT_EQ(write, ring.start);
  EXPECT_EQ(read, ring.start);
  // Wrap once so that the oldest entry is not at the start when it fills.
  for (RingEntry v = 0; v < 100; ++v) push(v);
  for (RingEntry v = 0; v < 100; ++v) EXPECT_EQ(pop(), v);
  RingEntry* before = ring.start;
  for (RingEntry v = 1000; v < 1256; ++v) push(v);  // the 256th fills it
  EXPECT_EQ(ringbuf32_Capacity(&ring), 456u);
  EXPECT_NE(ring.start, before);
  EXPECT_EQ(read, ring.start);
  EXPECT_EQ(ring.head, ring.start);  // the head follows the data to its new start
  EXPECT_EQ(write, ring.start + 256);
  EXPECT_EQ(ringbuf32_Count(&ring), 256u);
  for (RingEntry i = 0; i < 256; ++i) EXPECT_EQ(ring.start[i], 1000 + i);
  // Entries are pointer-sized.
  int target = 0;
  push(reinterpret_cast<RingEntry>(&target));
  for (RingEntry v = 1000; v < 1256; ++v) EXPECT_EQ(pop(), v);
  EXPECT_EQ(reinterpret_cast<int*>(pop()), &target);
}

TEST_F(RingBufTest, AFailedGrowthKeepsTheRing) {
  plat::faults::failAllocation(1);
  EXPECT_EQ(ringbuf32_Grow(&ring, &write, &read), kRingOutOfMemory);
  EXPECT_EQ(ring.start, nullptr);
  ASSERT_EQ(ringbuf32_Grow(&ring, &write, &read), 0);
  RingEntry* start = ring.start;
  plat::faults::failAllocation(1);
  EXPECT_EQ(ringbuf32_Grow(&ring, &write, &read), kRingOutOfMemory);
  EXPECT_EQ(ring.start, start);
  EXPECT_EQ(ringbuf32_Capacity(&ring), 256u);
}

}  // namespace
