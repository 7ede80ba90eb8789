/*
 * Checks how locks are opened, entered and closed: on allocated memory, in storage supplied by the
 * caller, and through a set of caller hooks. Opening the class yields the number 11, which the
 * other tests pass as a literal to the object calls. Hooks are global state that outlasts a single
 * lock, so they have to be set before the open they are meant to serve. The CE 5 edition compiles
 * a test of its own in place of most of the others.
 */
#include "runtime/qx_critsec.h"

#include <gtest/gtest.h>

#include "platform/plat_faults.h"
#include "runtime/qx_heap.h"
#include "tests/runtime/resource_fixture.h"

namespace {

class CritsecTest : public qtest::OpenHeapTest {};

TEST_F(CritsecTest, ClassOpenAndClose) {
  CritsecClass c = 0;
  EXPECT_EQ(critsec_ClassOpen(&c), 0u);
  EXPECT_EQ(c, 11u);
  EXPECT_EQ(critsec_ClassClose(&c), 0u);
  EXPECT_EQ(c, 0u);
}

#if !QX_EDITION_CE5

TEST_F(CritsecTest, ObjOpenChecksClassAndOutPointer) {
  CritsecLock* lock = nullptr;
  // The class value must be the 11 that critsec_ClassOpen gives; 12 is refused and the out pointer
  // stays null.
  EXPECT_EQ(critsec_ObjOpen(12, heap, nullptr, &lock), 0x81406008u);
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(critsec_ObjOpen(11, heap, nullptr, nullptr), 0x81406006u);
  // No alignas is needed here: both calls are refused for their class or out pointer, and no lock
  // is built in the storage.
  unsigned char storage[qx::kCritsecLockSize];
  EXPECT_EQ(critsec_ObjOpen2(12, heap, storage, sizeof storage, &lock), 0x81406008u);
  EXPECT_EQ(critsec_ObjOpen2(11, heap, storage, sizeof storage, nullptr), 0x81406006u);
  plat::faults::failAllocation(1);
  EXPECT_EQ(critsec_ObjOpen(11, heap, nullptr, &lock), 0x8140600Au);
}

TEST_F(CritsecTest, CallerStorageMustHoldALockAndIsZeroedOnClose) {
  alignas(CritsecLock) unsigned char storage[qx::kCritsecLockSize];
  CritsecLock* lock = nullptr;
  EXPECT_EQ(critsec_ObjOpen2(11, heap, storage, qx::kCritsecLockSize - 1, &lock), 0x8140600Au);
  EXPECT_EQ(critsec_ObjOpen2(11, heap, nullptr, qx::kCritsecLockSize, &lock), 0x8140600Au);
  // The array itself is aligned, so wide + 1 is surely off, and the spare byte keeps the size
  // sufficient. Alignment is then the only ground for the refusal.
  alignas(CritsecLock) unsigned char wide[qx::kCritsecLockSize + 1];
  EXPECT_EQ(critsec_ObjOpen2(11, heap, wide + 1, qx::kCritsecLockSize, &lock), 0x8140600Au);  // misaligned
  ASSERT_EQ(critsec_ObjOpen2(11, heap, storage, qx::kCritsecLockSize, &lock), 0u);
  EXPECT_EQ(static_cast<void*>(lock), static_cast<void*>(storage));
  critsec_Enter(lock);
  critsec_Leave(lock);
  EXPECT_EQ(critsec_ObjClose(lock), 0u);
  // The caller owns the bytes, so they can still be read after the close has ended the lock.
  for (unsigned char b : storage) EXPECT_EQ(b, 0);
}

struct HookLog {
  int creates = 0, destroys = 0, enters = 0, leaves = 0;
  void* third = nullptr;
};
// The hooks take no context argument, so they record into a global, which the hook tests reset
// before use.
HookLog g_log;
CritsecLock g_hookLock;

CritsecLock* hookCreate(CritsecClass, HeapHandle, void* third) {
  ++g_log.creates;
  // Receives the third argument of either open call: the extra pointer of critsec_ObjOpen or the
  // storage of critsec_ObjOpen2.
  g_log.third = third;
  return &g_hookLock;
}
void hookDestroy(CritsecLock*) { ++g_log.destroys; }
void hookEnter(CritsecLock*) { ++g_log.enters; }
void hookLeave(CritsecLock*) { ++g_log.leaves; }

TEST_F(CritsecTest, CompleteHookSetReplacesTheLockOperations) {
  g_log = {};
  ASSERT_EQ(critsec_SetCallbacks(hookCreate, hookDestroy, hookEnter, hookLeave), 0u);
  EXPECT_EQ(critsec_InitCallbacks(), 0u);  // a complete set is kept
  CritsecLock* lock = nullptr;
  int marker = 0;
  ASSERT_EQ(critsec_ObjOpen(11, heap, &marker, &lock), 0u);
  EXPECT_EQ(lock, &g_hookLock);
  EXPECT_EQ(g_log.third, &marker);
  ASSERT_EQ(critsec_ObjOpen2(11, heap, &marker, 1, &lock), 0u);  // storage unchecked in hook mode
  EXPECT_EQ(g_log.third, &marker);
  critsec_Enter(lock);
  critsec_Leave(lock);
  critsec_ObjClose(lock);
  // Two opens returned the same lock and one close followed, hence two creates but one destroy.
  EXPECT_EQ(g_log.creates, 2);
  EXPECT_EQ(g_log.enters, 1);
  EXPECT_EQ(g_log.leaves, 1);
  EXPECT_EQ(g_log.destroys, 1);
  // Takes the hooks out again; left in place they would serve locks opened later in the process.
  critsec_SetCallbacks(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(CritsecTest, IncompleteHookSetLeavesPlatformLocks) {
  g_log = {};
  // With the enter hook missing the whole set is ignored. The sum of 0 below shows that the three
  // hooks given are not called either.
  critsec_SetCallbacks(hookCreate, hookDestroy, nullptr, hookLeave);
  CritsecLock* lock = nullptr;
  ASSERT_EQ(critsec_ObjOpen(11, heap, nullptr, &lock), 0u);
  EXPECT_NE(lock, &g_hookLock);
  critsec_Enter(lock);
  critsec_Leave(lock);
  critsec_ObjClose(lock);
  EXPECT_EQ(g_log.creates + g_log.destroys + g_log.enters + g_log.leaves, 0);
}

TEST_F(CritsecTest, VersionIsAnInternalQuery) {
  uint32_t v = 0;
  EXPECT_EQ(critsec_GetVersion(&v), 0u);
  EXPECT_EQ(v, 0x01000002u);
}

#else  // QX_EDITION_CE5

TEST_F(CritsecTest, Ce5LocksIgnoreTheClassAndComeFromTheHeap) {
  CritsecLock* lock = nullptr;
  // The words here are one higher than in the other edition: 0x81406007 for a null out pointer
  // instead of 0x81406006, and 0x8140600B for a failed allocation instead of 0x8140600A.
  EXPECT_EQ(critsec_ObjOpen(12, heap, nullptr, nullptr), 0x81406007u);
  ASSERT_EQ(critsec_ObjOpen(12, heap, nullptr, &lock), 0u);
  critsec_Enter(lock);
  critsec_Leave(lock);
  EXPECT_EQ(critsec_ObjClose(lock), 0u);
  plat::faults::failAllocation(1);
  EXPECT_EQ(critsec_ObjOpen(11, heap, nullptr, &lock), 0x8140600Bu);

  uint32_t v = 0;
  EXPECT_EQ(critsec_GetVersion(nullptr), 0x81406007u);
  EXPECT_EQ(critsec_GetVersion(&v), 0u);
  EXPECT_EQ(v, 0x01000002u);
}

#endif

}  // namespace
