#pragma once
// A fixture with the process heap and a resource record that can make locks.
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"
#include "tests/support/test_support.h"

namespace qtest {

class RsrcTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(heap_Open2(&heap), 0u);
    ASSERT_EQ(critsec_ClassOpen(&lockClass), 0u);
    ASSERT_EQ(rsrc_Open(heap, lockClass, nullptr, nullptr, &rsrc), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(rsrc_Close(rsrc), 0u);
    EXPECT_EQ(heap_Close(heap), 0u);
    PlatformTest::TearDown();
  }

  HeapHandle heap = nullptr;
  CritsecClass lockClass = 0;
  ResourceHandle rsrc{};
};

}  // namespace qtest
