/*
 * Checks the task allocator and the BSTRs built on it, mostly by comparing the count of live
 * blocks before and after. Injected faults stand in for running out of memory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/com/com_bstr.h"
#include "platform/com/com_checks.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_faults.h"
#include "tests/support/test_support.h"

namespace {

class TaskMemoryTest : public qtest::PlatformTest {};

TEST_F(TaskMemoryTest, BlocksAreCountedUntilFreed) {
  const size_t before = com::taskMemoryBlocks();
  auto* a = static_cast<char*>(CoTaskMemAlloc(10));
  // A request for 0 bytes still gives a block of its own, which is counted and has to be freed.
  void* empty = CoTaskMemAlloc(0);
  ASSERT_TRUE(a && empty);
  EXPECT_NE(a, empty);
  std::memcpy(a, "123456789", 10);
  a = static_cast<char*>(CoTaskMemRealloc(a, 4000));
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "123456789");
  // Growing a block leaves the count alone: it is still one block for a and one for empty.
  EXPECT_EQ(com::taskMemoryBlocks(), before + 2);
  EXPECT_EQ(CoTaskMemRealloc(empty, 0), nullptr);  // frees
  CoTaskMemFree(a);
  CoTaskMemFree(nullptr);
  EXPECT_EQ(com::taskMemoryBlocks(), before);
  void* fresh = CoTaskMemRealloc(nullptr, 8);  // allocates
  EXPECT_EQ(com::taskMemoryBlocks(), before + 1);
  CoTaskMemFree(fresh);
}

TEST_F(TaskMemoryTest, AllocationFaultsReachTaskMemory) {
  void* kept = CoTaskMemAlloc(16);
  // The next two allocations fail, here the alloc and the realloc, and the third succeeds.
  plat::faults::failAllocation(1, 2);
  EXPECT_EQ(CoTaskMemAlloc(16), nullptr);
  EXPECT_EQ(CoTaskMemRealloc(kept, 64), nullptr);  // the old block stays
  void* after = CoTaskMemAlloc(16);
  EXPECT_NE(after, nullptr);
  CoTaskMemFree(after);
  CoTaskMemFree(kept);
}

// Memory from another allocator handed to CoTaskMemFree is caught and not
// freed.
TEST_F(TaskMemoryTest, FreeingOtherMemoryIsCaught) {
  struct Padded {
    char before[32] = {};
    char block[16] = {};
  };
  // The pointer handed over lies 32 bytes into the object, so the bytes just before it are
  // readable memory.
  auto* p = new Padded;
  if (com::checkedBuild()) {
    // The death test runs its statement in a child process, so p is still there to be deleted
    // below.
    EXPECT_DEATH(CoTaskMemFree(p->block), "not task memory");
  } else {
    qtest::DebugCapture debug;
    CoTaskMemFree(p->block);
    EXPECT_NE(debug.utf8().find("not task memory"), std::string::npos);
  }
  delete p;
}

TEST_F(TaskMemoryTest, BstrsCarryTheirLength) {
  const size_t before = com::taskMemoryBlocks();
  const char16_t withZero[] = {u'a', 0, u'b'};
  BSTR a = SysAllocStringLen(withZero, 3);
  BSTR b = SysAllocString(u"hello");
  BSTR zeros = SysAllocStringLen(nullptr, 2);
  ASSERT_TRUE(a && b && zeros);
  // The length is stored and not searched for, so the zero in the middle counts: 3 characters, 6
  // bytes.
  EXPECT_EQ(SysStringLen(a), 3u);
  EXPECT_EQ(SysStringByteLen(a), 6u);
  EXPECT_EQ(a[3], 0);
  EXPECT_EQ(std::u16string(b), u"hello");
  EXPECT_EQ(zeros[0], 0);
  EXPECT_EQ(SysStringLen(zeros), 2u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(com::taskMemoryBlocks(), before + 3);
  SysFreeString(a);
  SysFreeString(b);
  SysFreeString(zeros);
  SysFreeString(nullptr);
  EXPECT_EQ(com::taskMemoryBlocks(), before);
  plat::faults::failAllocation(1);
  EXPECT_EQ(SysAllocString(u"x"), nullptr);
}

}  // namespace
