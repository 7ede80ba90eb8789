#pragma once
// The fixture of the OS-service tests: an open heap, the default resource
// handle, and a scratch registry and root directory.
#include <gtest/gtest.h>

#include "runtime/qx_heap.h"
#include "tests/support/test_support.h"

namespace qtest {

class OsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(heap_Open2(&heap), 0u);
  }
  void TearDown() override {
    heap_Close(heap);
    PlatformTest::TearDown();
  }

  HeapHandle heap = nullptr;
  const ResourceHandle resource{nullptr, 0};
  ScratchPlatform scratch;
};

}  // namespace qtest
