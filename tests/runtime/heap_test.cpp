#include "runtime/qx_heap.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

class HeapTest : public qtest::PlatformTest {};

TEST_F(HeapTest, OpenAllocFreeClose) {
  HeapHandle h = nullptr;
  ASSERT_EQ(heap_Open2(&h), 0u);
  void* p = heap_Alloc(h, 100);
  ASSERT_NE(p, nullptr);
  heap_Free(h, p);
  EXPECT_EQ(heap_Close(h), 0u);
}

}  // namespace
