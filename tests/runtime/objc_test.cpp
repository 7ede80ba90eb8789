/*
 * Checks the registry that keeps object descriptors under names and counts how often each is in
 * use. Registering stores a copy, Get hands out a pointer to that copy and raises its count, and
 * Release lowers it. While the count is above 0 the name cannot be registered again and the
 * registry cannot be closed. The fixture opens the registry and, at the end, unregisters what is
 * left and closes it, so tests give back what they got.
 */
#include "runtime/qx_objc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/plat_faults.h"
#include "tests/runtime/objc_fixture.h"

namespace {

using qtest::ObjectRegistryTest;

TEST_F(ObjectRegistryTest, GetReturnsTheRegistrysCopyAndCountsUses) {
  RegisteredObject d = descriptor(1);
  ASSERT_EQ(objc_RegisterObject(reg, "dict", &d), 0u);
  d.kind = 99;  // the registry holds its own copy
  RegisteredObject* got = nullptr;
  ASSERT_EQ(objc_GetObject(reg, "dict", &got), 0u);
  ASSERT_NE(got, &d);
  EXPECT_EQ(got->kind, 1u);
  EXPECT_EQ(got->object.tag, 1u);
  // Names are compared with case, so "Dict" is not found.
  EXPECT_EQ(objc_GetObject(reg, "Dict", &got), qx::result(0x80002014));
  EXPECT_EQ(objc_ReleaseObject(reg, "dict"), 0u);
  EXPECT_EQ(objc_ReleaseObject(reg, "fetch"), qx::result(0x80002014));
}

TEST_F(ObjectRegistryTest, InUseNameRefusesReRegistrationUntilReleased) {
  RegisteredObject first = descriptor(1), second = descriptor(2);
  ASSERT_EQ(objc_RegisterObject(reg, "dict", &first), 0u);
  RegisteredObject* got = nullptr;
  ASSERT_EQ(objc_GetObject(reg, "dict", &got), 0u);
  EXPECT_EQ(objc_RegisterObject(reg, "dict", &second), qx::result(0x80002011));
  // The refused registration must not have touched the copy that the caller is still using.
  EXPECT_EQ(got->kind, 1u);
  ASSERT_EQ(objc_ReleaseObject(reg, "dict"), 0u);
  EXPECT_EQ(objc_RegisterObject(reg, "dict", &second), 0u);
  RegisteredObject* again = nullptr;
  ASSERT_EQ(objc_GetObject(reg, "dict", &again), 0u);
  // Since the copy is overwritten where it lies, a pointer kept from an earlier Get now shows the
  // new descriptor.
  EXPECT_EQ(again, got);  // overwritten in place
  EXPECT_EQ(again->kind, 2u);
  objc_ReleaseObject(reg, "dict");
}

TEST_F(ObjectRegistryTest, CloseIsRefusedWhileAnEntryIsInUse) {
  RegisteredObject d = descriptor(1);
  ASSERT_EQ(objc_RegisterObject(reg, "a", &d), 0u);
  ASSERT_EQ(objc_RegisterObject(reg, "b", &d), 0u);
  RegisteredObject* got = nullptr;
  // The entry in use is the second one, so the close has to look beyond the first before it
  // refuses.
  ASSERT_EQ(objc_GetObject(reg, "b", &got), 0u);
  EXPECT_EQ(objc_ObjClose(reg), qx::result(0x80002011));
  ASSERT_EQ(objc_GetObject(reg, "a", &got), 0u);  // still usable
  // Both uses are given back because the fixture's TearDown expects the close to succeed.
  objc_ReleaseObject(reg, "a");
  objc_ReleaseObject(reg, "b");
}

TEST_F(ObjectRegistryTest, ReleaseBelowZeroLeavesTheCountAtZero) {
  RegisteredObject d = descriptor(1);
  ASSERT_EQ(objc_RegisterObject(reg, "a", &d), 0u);
  // A release without a Get reports success. If it took the count to -1, the Get and Release below
  // would end at -1 again instead of 0.
  EXPECT_EQ(objc_ReleaseObject(reg, "a"), 0u);
  RegisteredObject* got = nullptr;
  ASSERT_EQ(objc_GetObject(reg, "a", &got), 0u);
  ASSERT_EQ(objc_ReleaseObject(reg, "a"), 0u);
  // Had the stray release wrapped the count, the name would still be in use.
  EXPECT_EQ(objc_RegisterObject(reg, "a", &d), 0u);
}

TEST_F(ObjectRegistryTest, UnregisterRemovesTheEntry) {
  EXPECT_EQ(objc_UnregisterObject(reg, "a"), qx::result(0x80002014));
  // A name may be registered without a descriptor; it is then found, counted and released like the
  // others.
  ASSERT_EQ(objc_RegisterObject(reg, "a", nullptr), 0u);
  RegisteredObject dummy{};
  // Starts non-null so that the null check below proves that Get wrote it.
  RegisteredObject* got = &dummy;
  ASSERT_EQ(objc_GetObject(reg, "a", &got), 0u);
  EXPECT_EQ(got, nullptr);  // registered without a descriptor
  objc_ReleaseObject(reg, "a");
  EXPECT_EQ(objc_UnregisterObject(reg, "a"), 0u);
  EXPECT_EQ(objc_GetObject(reg, "a", &got), qx::result(0x80002014));
}

TEST_F(ObjectRegistryTest, NullArgumentsAndFailedCopies) {
  RegisteredObject d = descriptor(1);
  RegisteredObject* got = nullptr;
  EXPECT_EQ(objc_RegisterObject(nullptr, "a", &d), qx::result(0x80002007));
  EXPECT_EQ(objc_RegisterObject(reg, nullptr, &d), qx::result(0x80002007));
  EXPECT_EQ(objc_GetObject(reg, "a", nullptr), qx::result(0x80002007));
  EXPECT_EQ(objc_ObjOpen(0, rsrc, nullptr), qx::result(0x80002007));
  ASSERT_EQ(objc_RegisterObject(reg, "x", &d), 0u);  // the storage now has room
  plat::faults::failAllocation(2);                     // the descriptor's copy, after the name's
  EXPECT_EQ(objc_RegisterObject(reg, "a", &d), qx::result(0x80002000));
  // The name had been copied when the descriptor's copy failed; no entry may remain under it.
  EXPECT_EQ(objc_GetObject(reg, "a", &got), qx::result(0x80002014));
}

TEST_F(ObjectRegistryTest, OpenReportsLockAndMemoryFailures) {
  ObjectRegistry* other = nullptr;
  // The second member makes the handle invalid. The code is the one that the array's Init gives
  // for such a handle, not one of the registry's own.
  EXPECT_EQ(objc_ObjOpen(0, ResourceHandle{&other, 7778}, &other), qx::result(0x81606008));
  if constexpr (qx::kCe5) {
    // This edition's locks do not test the lock class.
    ASSERT_EQ(objc_ObjOpen(0, ResourceHandle{nullptr, 0}, &other), 0u);
    EXPECT_EQ(objc_ObjClose(other), 0u);
  } else {
    // The default record has no lock class, so no lock can be made on it.
    EXPECT_EQ(objc_ObjOpen(0, ResourceHandle{nullptr, 0}, &other), qx::result(0x81406008));
  }
  // The handle is good this time, so the failure comes from memory alone and carries the
  // registry's own code.
  plat::faults::failAllocation(1);
  EXPECT_EQ(objc_ObjOpen(0, rsrc, &other), qx::result(0x8000200A));
}

}  // namespace
