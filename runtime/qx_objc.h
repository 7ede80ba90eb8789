#pragma once
// The named-object registry: separately loaded components register a
// descriptor of themselves under a name; others fetch it by name and count a
// use while they hold it.
#include "runtime/qx_critsec.h"
#include "runtime/qx_recarr.h"
#include "runtime/qx_types.h"

extern "C" {

// Copied by the registry without interpreting it. The components of the
// text-to-speech server fill it as shown.
typedef struct RegisteredObject {
  uint32_t kind;  // 1 for the server's own components
  void* interfaceTable;
  SafeHandle object;
  uint32_t reserved;  // 0
} RegisteredObject;

typedef struct RegistryEntry {
  char* name;                    // the registry's copy
  RegisteredObject* descriptor;  // the registry's copy, or null
  uint16_t useCount;
} RegistryEntry;

typedef struct ObjectRegistry {
  HeapHandle heap;
  CritsecLock* lock;
  RecordArray* entries;  // of RegistryEntry, in registration order
} ObjectRegistry;

QxResult objc_ObjOpen(uint32_t ignored, ResourceHandle rsrc, ObjectRegistry** out);
QxResult objc_ObjClose(ObjectRegistry* registry);
QxResult objc_RegisterObject(ObjectRegistry* registry, const char* name, const RegisteredObject* descriptor);
QxResult objc_GetObject(ObjectRegistry* registry, const char* name, RegisteredObject** out);
QxResult objc_ReleaseObject(ObjectRegistry* registry, const char* name);
QxResult objc_UnregisterObject(ObjectRegistry* registry, const char* name);
QxResult objc_UnregisterAllObjects(ObjectRegistry* registry);

}  // extern "C"
