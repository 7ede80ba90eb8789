#pragma once
// Fixtures with the process heap open, and with a resource record on it that
// has a lock class, as a client of the runtime library would hold them.
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"
#include "platform/plat_faults.h"
#include "tests/support/test_support.h"

namespace qtest {

class OpenHeapTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(heap_Open2(&heap), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(heap_Close(heap), 0u);
    PlatformTest::TearDown();
  }

  // Makes the nth heap allocation from now fail.
  static void failNextAllocation(int nth = 1) { plat::faults::failAllocation(nth); }

  HeapHandle heap = nullptr;
};

class ResourceTest : public OpenHeapTest {
 protected:
  void SetUp() override {
    OpenHeapTest::SetUp();
    ASSERT_EQ(critsec_ClassOpen(&lockClass), 0u);
    ASSERT_EQ(rsrc_Open(heap, lockClass, nullptr, nullptr, &rsrc), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(rsrc_Close(rsrc), 0u);
    OpenHeapTest::TearDown();
  }

  CritsecClass lockClass = 0;
  ResourceHandle rsrc{};
};

}  // namespace qtest
