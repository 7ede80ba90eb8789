// The shared heap under several clients at once: opens and closes of one
// client overlap the allocations and closes of another.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "tests/support/test_support.h"

namespace {

class HeapThreadsTest : public qtest::PlatformTest {};

TEST_F(HeapThreadsTest, OpensAndClosesOverlapAllocationsOfAnotherClient) {
  HeapHandle base = nullptr;
  ASSERT_EQ(heap_Open2(&base), 0u);  // the client that keeps the heap alive
  std::atomic<int> failures{0};
  auto client = [&failures] {
    for (int i = 0; i < 20000; ++i) {
      HeapHandle h = nullptr;
      if (heap_Open2(&h) != 0) ++failures;
      auto* p = static_cast<unsigned char*>(heap_Alloc(h, 24));
      if (!p) {
        ++failures;
      } else {
        p[23] = 1;
      }
      heap_Free(h, p);
      if (heap_Close(h) != 0) ++failures;
    }
  };
  std::thread first(client), second(client);
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
  // Every open was matched by its close: the base client's close is the last.
  EXPECT_EQ(heap_Close(base), 0u);
  if (!qx::kCe5) {
    EXPECT_EQ(heap_Alloc(base, 1), nullptr);
    EXPECT_EQ(heap_Close(base), 0x80B06007u);
  }
}

}  // namespace
