#pragma once
// The fixture of the OS-service tests: an open heap, the default resource
// handle, and a scratch registry and root directory.
#include <gtest/gtest.h>

#include "tests/runtime/resource_fixture.h"

namespace qtest {

class OsTest : public OpenHeapTest {
 protected:
  const ResourceHandle resource{nullptr, 0};
  ScratchPlatform scratch;
};

}  // namespace qtest
