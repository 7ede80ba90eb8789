/*
 * Checks the shared heap behind the heap_ calls: opening and closing by count, allocation, and
 * what happens when the platform refuses a request. Outside the CE5 edition the first open creates
 * a heap, later opens only raise a count, and the close that brings it to 0 destroys the heap. CE5
 * has no such count and allocates through the C runtime, so it has its own tests; only the last
 * test is built for both. Failures are injected through plat::faults, and DebugCapture collects
 * the report that a failed allocation writes.
 */
#include "runtime/qx_heap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/plat_faults.h"
#include "runtime/qx_critsec.h"
#include "tests/runtime/resource_fixture.h"

namespace {

class HeapTest : public qtest::PlatformTest {};

#if !QX_EDITION_CE5

// The values all differ, so a report line that took the wrong field would show. The last two are
// in hex because the report prints virtual memory in hex: 0x5000 appears as 5000, while the
// decimal 1000 appears as 1000.
const plat::MemoryStatus kStatus{42, 1000, 200, 3000, 400, 0x5000, 0x600};

// Sizes are right-aligned to seven columns, so 100 gets four extra spaces; the percentage is not
// padded. The text is compared whole, so spacing matters.
const char kReport100[] =
    "=====================================\n"
    "HEAP returned NULL, requested size     100 bytes\n"
    "=====================================\n"
    "42 percent of memory is in use.\n"
    "There are    1000 total bytes of physical memory.\n"
    "There are     200 free bytes of physical memory.\n"
    "There are    3000 total bytes of paging file.\n"
    "There are     400 free bytes of paging file.\n"
    "There are    5000 total bytes of virtual memory.\n"
    "There are     600 free bytes of virtual memory.\n"
    "=====================================\n";

TEST_F(HeapTest, CountedOpensShareOneHeapAndTheLastCloseDestroysIt) {
  HeapHandle a = nullptr, b = nullptr;
  ASSERT_EQ(heap_Open2(&a), 0u);
  ASSERT_EQ(heap_Open(0, 1000000, &b), 0u);
  EXPECT_NE(a, b);  // the first open hands out the platform heap, later ones the heap state
  void* p = heap_Alloc(a, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(heap_Close(a), 0u);
  void* q = heap_Alloc(b, 16);  // still usable after one of two closes
  ASSERT_NE(q, nullptr);
  // p came from handle a and is freed through b: the two values differ but reach the same heap.
  heap_Free(b, p);
  EXPECT_EQ(heap_Close(b), 0u);  // destroys the heap with q still in it

  qtest::DebugCapture capture;
  EXPECT_EQ(heap_Alloc(a, 16), nullptr);
  EXPECT_TRUE(capture.text().empty());  // no heap: no report
  heap_Free(a, q);                      // ignored once the heap is gone
  EXPECT_EQ(heap_Close(a), 0x80B06007u);
}

TEST_F(HeapTest, OpenFailures) {
  EXPECT_EQ(heap_Open2(nullptr), 0x80B06006u);

  // A page size of 0 makes the open fail before a heap exists; -1 takes the override off again, as
  // the different code of the next failure shows.
  plat::faults::setPageSize(0);
  HeapHandle h = nullptr;
  EXPECT_EQ(heap_Open2(&h), 0x80B06007u);
  plat::faults::setPageSize(-1);

  plat::faults::setHeapCreateFails(true);
  EXPECT_EQ(heap_Open2(&h), 0x80B0600Au);
  plat::faults::setHeapCreateFails(false);

  // A failed first open leaves the count as it was: this open is the first
  // again, and one close destroys the heap.
  ASSERT_EQ(heap_Open2(&h), 0u);
  EXPECT_EQ(heap_Close(h), 0u);
  EXPECT_EQ(heap_Close(h), 0x80B06007u);
}

// Stands in for a lock constructor that fails; noLockOp fills the other three callback slots.
CritsecLock* failingCreate(CritsecClass, HeapHandle, void*) { return nullptr; }
void noLockOp(CritsecLock*) {}

TEST_F(HeapTest, OpenFailsWhenItsLockCannotBeBuilt) {
  critsec_SetCallbacks(failingCreate, noLockOp, noLockOp, noLockOp);
  HeapHandle h = nullptr;
  EXPECT_EQ(heap_Open2(&h), 0x80B0600Au);
  // The callbacks are set without any handle, so they would outlast this test. Nulls bring back
  // working locks, and the next open succeeds as a first open, with nothing left over from the
  // failed one.
  critsec_SetCallbacks(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(heap_Open2(&h), 0u);
  EXPECT_EQ(heap_Close(h), 0u);
}

TEST_F(HeapTest, RefusedDestroyKeepsTheHeapForTheNextClose) {
  HeapHandle h = nullptr;
  ASSERT_EQ(heap_Open2(&h), 0u);
  plat::faults::setHeapDestroyRefused(true);
  // Close reports success although the platform kept the heap: the count is 0, but the heap is
  // remembered.
  EXPECT_EQ(heap_Close(h), 0u);
  void* p = heap_Alloc(h, 8);  // the count is 0: allocation is refused
  EXPECT_EQ(p, nullptr);
  plat::faults::setHeapDestroyRefused(false);
  // With the count already at 0, this close only retries the destroy. Once that works, a further
  // close finds no heap and fails.
  EXPECT_EQ(heap_Close(h), 0u);
  EXPECT_EQ(heap_Close(h), 0x80B06007u);
}

TEST_F(HeapTest, OpenAfterARefusedDestroyTakesUpTheSameHeap) {
  HeapHandle h = nullptr;
  ASSERT_EQ(heap_Open2(&h), 0u);
  auto* p = static_cast<char*>(heap_Alloc(h, 8));
  ASSERT_NE(p, nullptr);
  // Five bytes: the four letters and the terminator that the string checks below rely on.
  std::memcpy(p, "kept", 5);
  plat::faults::setHeapDestroyRefused(true);
  EXPECT_EQ(heap_Close(h), 0u);
  plat::faults::setHeapDestroyRefused(false);

  HeapHandle again = nullptr;
  // The kept heap is taken up again, so blocks from before the close stay valid and can be resized
  // and freed through the new handle.
  ASSERT_EQ(heap_Open2(&again), 0u);
  EXPECT_EQ(again, h);  // the platform heap of the first open, not a new one
  EXPECT_STREQ(p, "kept");
  auto* q = static_cast<char*>(heap_Realloc(again, p, 64));  // still a block of this heap
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q, "kept");
  heap_Free(again, q);
  EXPECT_EQ(heap_Close(again), 0u);
  EXPECT_EQ(heap_Close(again), 0x80B06007u);
}

class OpenHeap : public qtest::OpenHeapTest {};

TEST_F(OpenHeap, SizeZeroGivesAUsableBlock) {
  auto* p = static_cast<unsigned char*>(heap_Alloc(heap, 0));
  ASSERT_NE(p, nullptr);
  p[0] = 1;  // one byte is there
  heap_Free(heap, p);
  // Freeing null is allowed and does nothing.
  heap_Free(heap, nullptr);
  void* q = heap_Realloc(heap, nullptr, 0);
  EXPECT_NE(q, nullptr);
  heap_Free(heap, q);
}

TEST_F(OpenHeap, CallocZeroesAndReallocKeepsContents) {
  auto* p = static_cast<unsigned char*>(heap_Calloc(heap, 10, 4));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], 0);
  std::memcpy(p, "abcdef", 6);
  auto* q = static_cast<unsigned char*>(heap_Realloc(heap, p, 1000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "abcdef", 6), 0);
  // Shrinking keeps as many leading bytes as fit, here three.
  auto* r = static_cast<unsigned char*>(heap_Realloc(heap, q, 3));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::memcmp(r, "abc", 3), 0);

  plat::faults::failAllocation(1);
  qtest::DebugCapture capture;
  EXPECT_EQ(heap_Realloc(heap, r, 5000), nullptr);
  EXPECT_EQ(std::memcmp(r, "abc", 3), 0);  // untouched on failure
  // A failed resize leaves ownership with the caller, so r still has to be freed.
  heap_Free(heap, r);
}

TEST_F(OpenHeap, FailedAllocationWritesTheMemoryStatusReport) {
  plat::faults::setMemoryStatus(&kStatus);
  plat::faults::failAllocation(1);
  qtest::DebugCapture capture;
  EXPECT_EQ(heap_Alloc(heap, 100), nullptr);
  EXPECT_EQ(capture.utf8(), kReport100);
  EXPECT_EQ(heap_GetError(), 0xAu);

  void* p = heap_Alloc(heap, 1);
  EXPECT_NE(p, nullptr);
  // The error value follows the latest allocation: a success replaces the 0xA of the failure
  // before it with 0x100.
  EXPECT_EQ(heap_GetError(), 0x100u);
  heap_Free(heap, p);
}

TEST_F(OpenHeap, CallocProductBeyond32BitsFailsWithTheFullSizeReported) {
  plat::faults::setMemoryStatus(&kStatus);
  qtest::DebugCapture capture;
  // 0x10000 times 0x10001 is 0x100010000, or 4295032832. Cut to 32 bits it would be 0x10000, and a
  // block far too small would be handed out. No fault is injected, so the size alone causes the
  // failure.
  EXPECT_EQ(heap_Calloc(heap, 0x10000, 0x10001), nullptr);
  EXPECT_EQ(heap_GetError(), 0xAu);
  EXPECT_NE(capture.utf8().find("requested size 4295032832 bytes\n"), std::string::npos);
}

TEST_F(OpenHeap, VersionIsAnInternalQuery) {
  uint32_t v = 0;
  EXPECT_EQ(heap_GetVersion(&v), 0u);
  EXPECT_EQ(v, 0x01010000u);
}

#else  // QX_EDITION_CE5

TEST_F(HeapTest, Ce5HeapIsTheCRuntimeAllocator) {
  EXPECT_EQ(heap_Open2(nullptr), 0x80B06007u);
  HeapHandle h = nullptr;
  ASSERT_EQ(heap_Open2(&h), 0u);
  // The handle is a fixed value, not the address of anything, and must not be dereferenced.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h), 0x12345678u);
  EXPECT_EQ(heap_Close(h), 0u);
  EXPECT_EQ(heap_Close(h), 0u);  // no count: closing never fails

  // Allocation works without any open.
  void* p = heap_Alloc(h, 0);
  ASSERT_NE(p, nullptr);
  heap_Free(h, p);
  auto* z = static_cast<unsigned char*>(heap_Calloc(h, 4, 4));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[15], 0);
  heap_Free(h, z);
  // The same product as in the other editions must be refused here too, not wrapped to 0x10000
  // bytes.
  EXPECT_EQ(heap_Calloc(h, 0x10000, 0x10001), nullptr);

  uint32_t v = 0;
  EXPECT_EQ(heap_GetVersion(nullptr), 0x80B06007u);
  EXPECT_EQ(heap_GetVersion(&v), 0u);
  EXPECT_EQ(v, 0x01010000u);
}

TEST_F(HeapTest, Ce5CRuntimeFailuresGiveNullWithoutAReport) {
  HeapHandle h = nullptr;
  ASSERT_EQ(heap_Open2(&h), 0u);
  auto* p = static_cast<char*>(heap_Alloc(h, 4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 4);
  qtest::DebugCapture capture;
  // Three failures in a row, one for each of the three calls below.
  plat::faults::failAllocation(1, 3);
  EXPECT_EQ(heap_Alloc(h, 8), nullptr);
  EXPECT_EQ(heap_Calloc(h, 2, 4), nullptr);
  EXPECT_EQ(heap_Realloc(h, p, 4000), nullptr);
  EXPECT_STREQ(p, "abc");  // untouched on failure
  EXPECT_TRUE(capture.text().empty());
  heap_Free(h, p);
}

#endif

class HeapReallocTest : public qtest::OpenHeapTest {};

// A block resized to 0 bytes is not freed behind the caller's back: the
// answer is a block (NULL would mean a failure with the old block kept).
TEST_F(HeapReallocTest, ResizingToZeroHandsBackABlock) {
  void* p = heap_Alloc(heap, 8);
  ASSERT_NE(p, nullptr);
  // From here on p must not be used: the block now belongs to the caller through q alone.
  void* q = heap_Realloc(heap, p, 0);
  ASSERT_NE(q, nullptr);
  heap_Free(heap, q);
}

}  // namespace
