#pragma once
// An object registry open on a resource record, and descriptors to register.
#include "runtime/qx_objc.h"
#include "tests/runtime/resource_fixture.h"

namespace qtest {

class ObjectRegistryTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_EQ(objc_ObjOpen(0, rsrc, &reg), 0u);
  }
  void TearDown() override {
    if (reg) {
      EXPECT_EQ(objc_UnregisterAllObjects(reg), 0u);
      EXPECT_EQ(objc_ObjClose(reg), 0u);
    }
    ResourceTest::TearDown();
  }
  static RegisteredObject descriptor(uint32_t kind) {
    return RegisteredObject{kind, reinterpret_cast<void*>(uintptr_t(0x1000 + kind)), {nullptr, kind}, 0};
  }

  ObjectRegistry* reg = nullptr;
};

}  // namespace qtest
