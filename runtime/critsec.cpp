// Lock objects. The CE 6 edition lets a host replace the four lock
// operations by hooks and can build a lock in caller storage; the CE 5
// edition always allocates its locks from the heap.
#include "runtime/qx_critsec.h"

#include <cstring>

#include "runtime/qx_heap.h"

namespace {

#if !QX_EDITION_CE5
// Hands out locks that rest either on a platform critical section or, on the CE 6 edition, on four
// hooks kept in one process-wide table. Open, enter, leave and close each look at the table's mode
// at the time of the call, so a lock has to be used and closed in the mode it was opened in. The
// lock record remembers its heap and, on CE 6, whether the caller owns its storage, and closing
// goes by these.
struct Hooks {
  CritsecCreateHook create = nullptr;
  CritsecLockHook destroy = nullptr;
  CritsecLockHook enter = nullptr;
  CritsecLockHook leave = nullptr;
  uint32_t mode = 0;
};
Hooks g_hooks;

bool hookMode() { return g_hooks.mode == qx::kCritsecHookMode; }

void clearHooks() { g_hooks = Hooks{}; }
#endif

}  // namespace

extern "C" {

QxResult critsec_ClassOpen(CritsecClass* out) {
  *out = qx::kCritsecClass;
  return 0;
}

QxResult critsec_ClassClose(CritsecClass* lockClass) {
  *lockClass = 0;
  return 0;
}

#if !QX_EDITION_CE5

QxResult critsec_ObjOpen(CritsecClass lockClass, HeapHandle heap, void* third, CritsecLock** out) {
  if (lockClass != qx::kCritsecClass) return qx::result(0x81406008);
  if (!out) return qx::result(0x81406006);
  // Under hooks the third argument goes to the create hook; otherwise it plays no part.
  if (hookMode()) {
    *out = g_hooks.create(lockClass, heap, third);
    return 0;
  }
  auto* lock = static_cast<CritsecLock*>(heap_Alloc(heap, sizeof(CritsecLock)));
  if (!lock) return qx::result(0x8140600A);
  plat::criticalSectionInit(&lock->section);
  lock->heap = heap;
  // Tells critsec_ObjClose to give the record back to the heap.
  lock->callerStorage = 0;
  *out = lock;
  return 0;
}

// The heap of the CE 6 edition builds its own lock here, because heap_Alloc refuses calls until
// the heap is open and takes that very lock.
QxResult critsec_ObjOpen2(CritsecClass lockClass, HeapHandle heap, void* storage, size_t storageSize,
                          CritsecLock** out) {
  if (lockClass != qx::kCritsecClass) return qx::result(0x81406008);
  if (!out) return qx::result(0x81406006);
  if (hookMode()) {
    *out = g_hooks.create(lockClass, heap, storage);
    return 0;
  }
  // Storage that cannot hold the lock record where it starts is unusable too.
  if (!storage || storageSize < sizeof(CritsecLock) || reinterpret_cast<uintptr_t>(storage) % alignof(CritsecLock) != 0)
    return qx::result(0x8140600A);
  auto* lock = static_cast<CritsecLock*>(storage);
  plat::criticalSectionInit(&lock->section);
  lock->heap = heap;
  lock->callerStorage = 1;
  *out = lock;
  return 0;
}

QxResult critsec_ObjClose(CritsecLock* lock) {
  if (hookMode()) {
    g_hooks.destroy(lock);
    return 0;
  }
  plat::criticalSectionDelete(&lock->section);
  if (lock->callerStorage) {
    // The storage stays the caller's, so the record is only wiped, and not before its section has
    // been deleted.
    std::memset(static_cast<void*>(lock), 0, sizeof(CritsecLock));
  } else {
    heap_Free(lock->heap, lock);
  }
  return 0;
}

QxResult critsec_Enter(CritsecLock* lock) {
  if (hookMode()) g_hooks.enter(lock);
  else plat::criticalSectionEnter(&lock->section);
  return 0;
}

QxResult critsec_Leave(CritsecLock* lock) {
  if (hookMode()) g_hooks.leave(lock);
  else plat::criticalSectionLeave(&lock->section);
  return 0;
}

QxResult critsec_SetCallbacks(CritsecCreateHook create, CritsecLockHook destroy, CritsecLockHook enter,
                              CritsecLockHook leave) {
  g_hooks.create = create;
  g_hooks.destroy = destroy;
  g_hooks.enter = enter;
  g_hooks.leave = leave;
  g_hooks.mode = qx::kCritsecHookMode;
  // The table is all or nothing: one null hook empties it, so passing four nulls switches back to
  // platform locks.
  if (!create || !destroy || !enter || !leave) clearHooks();
  return 0;
}

// Installs nothing: a complete table stays as it is and one with a missing hook is emptied.
QxResult critsec_InitCallbacks(void) {
  if (!g_hooks.create || !g_hooks.destroy || !g_hooks.enter || !g_hooks.leave) clearHooks();
  return 0;
}

#else  // QX_EDITION_CE5

// The class and the third argument are accepted but not looked at in this edition.
QxResult critsec_ObjOpen(CritsecClass, HeapHandle heap, void*, CritsecLock** out) {
  if (!out) return qx::result(0x81406006);
  auto* lock = static_cast<CritsecLock*>(heap_Alloc(heap, sizeof(CritsecLock)));
  if (!lock) return qx::result(0x8140600A);
  plat::criticalSectionInit(&lock->section);
  lock->heap = heap;
  *out = lock;
  return 0;
}

QxResult critsec_ObjClose(CritsecLock* lock) {
  plat::criticalSectionDelete(&lock->section);
  heap_Free(lock->heap, lock);
  return 0;
}

QxResult critsec_Enter(CritsecLock* lock) {
  plat::criticalSectionEnter(&lock->section);
  return 0;
}

QxResult critsec_Leave(CritsecLock* lock) {
  plat::criticalSectionLeave(&lock->section);
  return 0;
}

#endif  // QX_EDITION_CE5

QxResult critsec_GetVersion(uint32_t* out) {
  if (!out) return qx::result(0x81406006);
  *out = qx::kCritsecVersion;
  return 0;
}

}  // extern "C"
