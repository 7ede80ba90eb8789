#pragma once
// A fixture with the object framework started: the shared heap is open for
// the test and closed (with every block on it) afterwards.
#include <gtest/gtest.h>

#include "recognizer/framework/ooc_object.h"
#include "tests/support/test_support.h"

namespace qtest {

class FrameworkTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(OOC_INIT(), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(OOC_TERMINATE(), 0u);
    EXPECT_EQ(OOC_GetModuleCount(), 0);
    PlatformTest::TearDown();
  }
};

}  // namespace qtest
