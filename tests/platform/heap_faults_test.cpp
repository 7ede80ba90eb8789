/*
 * Exercises the private heaps of plat: block counts, peak and size limit, then the switches that
 * make heap calls fail or fix the page size, memory figures and clock. The switches act on the
 * whole process, so a test turns each off again or resets them all.
 */
#include <gtest/gtest.h>

#include "platform/plat_clock.h"
#include "platform/plat_faults.h"
#include "platform/plat_heap.h"
#include "platform/plat_system.h"
#include "tests/support/test_support.h"

namespace {

class PlatHeap : public qtest::PlatformTest {};

TEST_F(PlatHeap, DestroyFreesEveryBlockStillInTheHeap) {
  plat::Heap* h = plat::heapCreate(4096, 0);
  ASSERT_NE(h, nullptr);
  // Sizes run from 0 to 90, so a request for zero bytes also gives a block that counts; every
  // second one asks for zeroed memory.
  for (int i = 0; i < 10; ++i) ASSERT_NE(plat::heapAlloc(h, size_t(i) * 10, i % 2 == 0), nullptr);
  void* p = plat::heapAlloc(h, 5, true);
  EXPECT_EQ(plat::heapBlockCount(h), 11u);
  plat::heapFree(h, p);
  EXPECT_EQ(plat::heapBlockCount(h), 10u);
  EXPECT_TRUE(plat::heapDestroy(h));  // the sanitizer build sees any block left behind
}

TEST_F(PlatHeap, ThePeakIsTheMostBytesInUseAtOnce) {
  plat::Heap* h = plat::heapCreate(0, 0);
  void* a = plat::heapAlloc(h, 100, false);
  void* b = plat::heapAlloc(h, 50, false);
  plat::heapFree(h, a);
  // The peak stays at 100 + 50 = 150. With a freed, 50 bytes remain, and the move to 120 counts as
  // 120 and not as 50 + 120 = 170.
  b = plat::heapRealloc(h, b, 120);  // the old block goes before the new one counts
  EXPECT_EQ(plat::heapPeakBytes(h), 150u);
  // A reset brings the peak down to the bytes in use now, not to zero.
  plat::heapResetPeak(h);
  EXPECT_EQ(plat::heapPeakBytes(h), 120u);
  plat::heapFree(h, b);
  EXPECT_EQ(plat::heapPeakBytes(h), 120u);
  EXPECT_TRUE(plat::heapDestroy(h));
}

TEST_F(PlatHeap, MaximumSizeCapsTheBytesInUse) {
  plat::Heap* h = plat::heapCreate(0, 100);
  void* a = plat::heapAlloc(h, 60, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(plat::heapAlloc(h, 50, false), nullptr);
  // A refused resize leaves the old block valid, so a can be used again on the next line; exactly
  // 100 bytes still fit.
  EXPECT_EQ(plat::heapRealloc(h, a, 101), nullptr);
  EXPECT_NE(plat::heapRealloc(h, a, 100), nullptr);
  EXPECT_TRUE(plat::heapDestroy(h));
}

TEST_F(PlatHeap, InjectedFaults) {
  plat::faults::setHeapCreateFails(true);
  EXPECT_EQ(plat::heapCreate(0, 0), nullptr);
  plat::faults::setHeapCreateFails(false);
  plat::Heap* h = plat::heapCreate(0, 0);
  ASSERT_NE(h, nullptr);

  plat::faults::failAllocation(3, 2);  // the third and fourth fail
  EXPECT_NE(plat::heapAlloc(h, 1, false), nullptr);
  EXPECT_NE(plat::heapAlloc(h, 1, false), nullptr);
  EXPECT_EQ(plat::heapAlloc(h, 1, false), nullptr);
  EXPECT_EQ(plat::heapAlloc(h, 1, false), nullptr);
  EXPECT_NE(plat::heapAlloc(h, 1, false), nullptr);

  plat::faults::failAllocation(2, -1);  // every one from the second on
  EXPECT_NE(plat::heapAlloc(h, 1, false), nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(plat::heapAlloc(h, 1, false), nullptr);
  // Zero switches the injected failures off.
  plat::faults::failAllocation(0);

  plat::faults::setHeapDestroyRefused(true);
  // A refused destroy leaves the heap alive, so it can be destroyed once the fault is lifted.
  EXPECT_FALSE(plat::heapDestroy(h));
  plat::faults::setHeapDestroyRefused(false);
  EXPECT_TRUE(plat::heapDestroy(h));
}

TEST_F(PlatHeap, FixedSystemFiguresAndClock) {
  EXPECT_GT(plat::pageSize(), 0);
  plat::faults::setPageSize(0);
  EXPECT_EQ(plat::pageSize(), 0);

  plat::MemoryStatus m{1, 2, 3, 4, 5, 6, 7};
  plat::faults::setMemoryStatus(&m);
  EXPECT_EQ(plat::memoryStatus().availVirtual, 7u);

  uint32_t tick = 123;
  plat::SystemTime t{2026, 12, 1, 21, 18, 0, 0, 0};
  plat::faults::setClock(&tick, &t);
  EXPECT_EQ(plat::tickCount(), 123u);
  EXPECT_EQ(plat::systemTime().year, 2026);
  plat::faults::reset();
  EXPECT_GT(plat::systemTime().year, 2000);
}

}  // namespace
