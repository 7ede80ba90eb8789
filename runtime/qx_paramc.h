#pragma once
// The parameter container: named parameters holding opaque byte strings in
// two layers (a default and a temporary override), with listeners that may
// veto a change before it happens and are told after it happened.
#include "runtime/qx_critsec.h"
#include "runtime/qx_recarr.h"
#include "runtime/qx_types.h"

extern "C" {

// A failure word or a cleared allow flag vetoes the change.
typedef QxResult (*ParamCheckFn)(void* user, const char* name, const void* newValue, int* allow);
typedef void (*ParamNotifyFn)(void* user, const char* name, const void* newValue);

typedef struct ParamListener {
  void* user;
  ParamCheckFn check;  // may be null
  ParamNotifyFn notify;
} ParamListener;

typedef struct ParamEntry {
  char* name;
  void* overrideValue;
  void* defaultValue;
  RecordArray* listeners;  // of ParamListener
  uint32_t overrideSize;   // 0: no override
  uint32_t defaultSize;    // 0: no default
} ParamEntry;

typedef struct ParamContainer {
  HeapHandle heap;
  CritsecLock* lock;
  int32_t persistency;  // 1: paramc_ParamSet writes the override layer
  RecordArray* params;  // of ParamEntry
  int32_t runningSet;   // 0 idle, -1 during an override set, 1 during a default set or reset
} ParamContainer;

QxResult paramc_ObjOpen(uint32_t ignored, ResourceHandle rsrc, ParamContainer** out);
QxResult paramc_ObjClose(ParamContainer* c);
QxResult paramc_ParamSetPersistency(ParamContainer* c, int32_t persistency);
QxResult paramc_ParamSet(ParamContainer* c, const char* name, const void* value, uint32_t size);
QxResult paramc_ParamSetWithMode(ParamContainer* c, const char* name, const void* value, uint32_t size,
                                 int32_t mode);
QxResult paramc_ParamSetTmpOverride(ParamContainer* c, const char* name, const void* value, uint32_t size);
QxResult paramc_ParamSetDefault(ParamContainer* c, const char* name, const void* value, uint32_t size);
QxResult paramc_ParamRipple(ParamContainer* c, const char* name, const void* value, uint32_t size);
QxResult paramc_ParamGet(ParamContainer* c, const char* name, const void** value, uint32_t* size);
QxResult paramc_ParamRelease(ParamContainer* c, const void* value);
QxResult paramc_ParamResetAllToDefault(ParamContainer* c);
QxResult paramc_ParamRemove(ParamContainer* c, const char* name);
QxResult paramc_ParamRemoveAll(ParamContainer* c);
QxResult paramc_ListenerAdd(ParamContainer* c, const char* name, void* user, ParamCheckFn check,
                            ParamNotifyFn notify);
QxResult paramc_ListenerRemove(ParamContainer* c, const char* name, void* user, ParamCheckFn check,
                               ParamNotifyFn notify);
QxResult paramc_ForceNotifyListeners(ParamContainer* c);
QxResult paramc_ParamSilentCopy(ParamContainer* destination, ParamContainer* source);
QxResult paramc_ParamSilentBackupThenSet(ParamContainer* target, ParamContainer* source, int32_t mode);

// 32-bit integer forms, internal to the library.
QxResult paramc_ParamSetDefaultInt(ParamContainer* c, const char* name, int32_t value);
QxResult paramc_ParamSetTmpOverrideInt(ParamContainer* c, const char* name, int32_t value);
QxResult paramc_ParamSetInt(ParamContainer* c, const char* name, int32_t value);
QxResult paramc_ParamGetInt(ParamContainer* c, const char* name, int32_t* value);

}  // extern "C"
