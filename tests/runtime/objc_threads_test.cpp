/*
 * Four threads take and release uses of one shared registered object while each also adds and
 * removes a name of its own. After the join, the registry's answers show whether the counts came
 * out even.
 */
#include "runtime/qx_objc.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/objc_fixture.h"

namespace {

using qtest::ObjectRegistryTest;

TEST_F(ObjectRegistryTest, UsesCountedFromSeveralThreadsBalance) {
  RegisteredObject d = descriptor(1);
  ASSERT_EQ(objc_RegisterObject(reg, "shared", &d), 0u);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      // Each thread has its own descriptor, made from 10 to 13, and its own name, own0 to own3, so
      // the threads meet only on "shared".
      RegisteredObject own = descriptor(uint32_t(10 + t));
      std::string name = "own" + std::to_string(t);
      for (int i = 0; i < 500; ++i) {
        RegisteredObject* got = nullptr;
        EXPECT_EQ(objc_GetObject(reg, "shared", &got), 0u);
        EXPECT_EQ(objc_RegisterObject(reg, name.c_str(), &own), 0u);
        EXPECT_EQ(objc_ReleaseObject(reg, "shared"), 0u);
        EXPECT_EQ(objc_UnregisterObject(reg, name.c_str()), 0u);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(objc_RegisterObject(reg, "shared", &d), 0u);  // no use is left counted
  RegisteredObject* got = nullptr;
  EXPECT_EQ(objc_GetObject(reg, "own0", &got), qx::result(0x80002014));
}

}  // namespace
