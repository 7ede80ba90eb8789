#pragma once
// A fixture with the object framework started: the shared heap is open for
// the test and closed (with every block on it) afterwards.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/plat_heap.h"
#include "recognizer/framework/ooc_object.h"
#include "tests/support/test_support.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

class FrameworkTest : public PlatformTest {
 protected:
  // The CE 6 heap counts its blocks; the CE 5 heap is the C runtime's, where
  // the sanitizer build finds leaks instead.
  static constexpr bool kHeapIsTracked = !QX_EDITION_CE5;
  // Blocks on the shared heap (CE 6; 0 in CE 5), for leak checks.
  static size_t liveBlocks() {
    return kHeapIsTracked ? plat::heapBlockCount(static_cast<const plat::Heap*>(qtest::objectHeap())) : 0;
  }
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(qtest::startObjects(), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(qtest::stopObjects(), 0u);
    EXPECT_EQ(qtest::moduleCount(), 0);
    PlatformTest::TearDown();
  }
};

}  // namespace qtest
