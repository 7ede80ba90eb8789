#pragma once
// Lock objects over the platform's critical sections, with process-wide
// hooks that replace the four lock operations as a complete set.
#include "runtime/qx_types.h"
#include "platform/plat_critsec.h"

extern "C" {

// The lock record. The CE 5 edition's lock has no caller-storage flag: it is
// always allocated from the heap.
struct CritsecLock {
  plat::CriticalSection section;
  HeapHandle heap;
#if !QX_EDITION_CE5
  uint32_t callerStorage;  // 1 when built in caller storage by critsec_ObjOpen2
#endif
};

typedef CritsecLock* (*CritsecCreateHook)(CritsecClass lockClass, HeapHandle heap, void* third);
typedef void (*CritsecLockHook)(CritsecLock* lock);

QxResult critsec_ClassOpen(CritsecClass* out);
QxResult critsec_ClassClose(CritsecClass* lockClass);
QxResult critsec_ObjOpen(CritsecClass lockClass, HeapHandle heap, void* third, CritsecLock** out);
QxResult critsec_ObjOpen2(CritsecClass lockClass, HeapHandle heap, void* storage, size_t storageSize,
                          CritsecLock** out);
QxResult critsec_ObjClose(CritsecLock* lock);
QxResult critsec_Enter(CritsecLock* lock);
QxResult critsec_Leave(CritsecLock* lock);
QxResult critsec_SetCallbacks(CritsecCreateHook create, CritsecLockHook destroy, CritsecLockHook enter,
                              CritsecLockHook leave);
QxResult critsec_InitCallbacks(void);
// Writes the module version 0x01000002.
QxResult critsec_GetVersion(uint32_t* out);

}  // extern "C"

namespace qx {
inline constexpr CritsecClass kCritsecClass = 11;
// Storage that critsec_ObjOpen2 needs for one lock on this host.
inline constexpr size_t kCritsecLockSize = sizeof(CritsecLock);
inline constexpr uint32_t kCritsecVersion = 0x01000002;
inline constexpr uint32_t kCritsecHookMode = 127;
}  // namespace qx
