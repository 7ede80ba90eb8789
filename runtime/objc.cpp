// The named-object registry. Every operation runs under the registry's lock.
#include "runtime/qx_objc.h"

#include <cstring>

#include "runtime/qx_heapstr.h"
#include "runtime/qx_lockscope.h"
#include "runtime/qx_rsrc.h"

namespace {

// Keeps names with optional descriptor copies and use counts in a record array. The array is given
// copyEntry and freeEntry, so an entry owns its strings and descriptor, and callers may pass
// short-lived ones. Lookups go through find, whose result is only good while the lock is held. A
// get raises the use count and a release lowers it; while it is above 0, the name cannot be
// registered again and the registry cannot be closed.
constexpr uint16_t kGrowthStep = 5;

// Makes a deep copy of an entry. When the descriptor copy fails, the name already copied is freed,
// so a 0 answer leaves nothing allocated.
int copyEntry(const void* source, HeapHandle heap, void* slot) {
  auto* from = static_cast<const RegistryEntry*>(source);
  auto* to = static_cast<RegistryEntry*>(slot);
  to->name = qx::heapStrDup(heap, from->name);
  if (!to->name) return 0;
  to->descriptor = nullptr;
  if (from->descriptor) {
    to->descriptor = static_cast<RegisteredObject*>(qx::heapMemDup(heap, from->descriptor, sizeof(RegisteredObject)));
    if (!to->descriptor) {
      heap_Free(heap, to->name);
      return 0;
    }
  }
  to->useCount = from->useCount;
  return 1;
}

// Frees what copyEntry allocated, but not the record itself, whose storage belongs to the array.
void freeEntry(void* record, HeapHandle heap, uint16_t) {
  auto* e = static_cast<RegistryEntry*>(record);
  heap_Free(heap, e->name);
  heap_Free(heap, e->descriptor);
}

// The entry of that name, or null; `index` receives its position.
RegistryEntry* find(const ObjectRegistry* r, const char* name, uint32_t* index = nullptr) {
  // A plain scan with exact, case-sensitive comparison.
  for (uint32_t i = 0; i < recarr_Count(r->entries); ++i) {
    void* p = nullptr;
    recarr_At(r->entries, i, &p);
    auto* e = static_cast<RegistryEntry*>(p);
    if (std::strcmp(e->name, name) == 0) {
      if (index) *index = i;
      return e;
    }
  }
  return nullptr;
}

bool anyInUse(const ObjectRegistry* r) {
  for (uint32_t i = 0; i < recarr_Count(r->entries); ++i) {
    void* p = nullptr;
    recarr_At(r->entries, i, &p);
    if (static_cast<RegistryEntry*>(p)->useCount != 0) return true;
  }
  return false;
}

// Replaces an entry's descriptor copy; false (entry unchanged) when out of memory.
bool overwrite(HeapHandle heap, RegistryEntry* e, const RegisteredObject* descriptor) {
  // A null descriptor is a valid registration: the name stays, with nothing attached.
  if (!descriptor) {
    heap_Free(heap, e->descriptor);
    e->descriptor = nullptr;
    return true;
  }
  if (!e->descriptor) {
    e->descriptor = static_cast<RegisteredObject*>(heap_Alloc(heap, sizeof(RegisteredObject)));
    if (!e->descriptor) return false;
  }
  // An existing buffer is reused, so its address stays the same while its bytes change.
  // objc_RegisterObject gets here only with a use count of 0.
  std::memcpy(e->descriptor, descriptor, sizeof(RegisteredObject));
  return true;
}

}  // namespace

extern "C" {

QxResult objc_ObjOpen(uint32_t, ResourceHandle rsrc, ObjectRegistry** out) {
  if (!out) return qx::result(0x80002007);
  ResourceRecord* rec = nullptr;
  QxResult r = InitRsrcFunction(rsrc, &rec);
  if (r != 0) return r;
  auto* reg = static_cast<ObjectRegistry*>(heap_Alloc(rec->heap, sizeof(ObjectRegistry)));
  if (!reg) return qx::result(0x8000200A);
  // The heap is remembered because objc_ObjClose gets no resource handle to find it with.
  reg->heap = rec->heap;
  r = critsec_ObjOpen(rec->lockClass, rec->heap, nullptr, &reg->lock);
  // Each failure undoes the steps before it in reverse order, and `out` is written only when all
  // have succeeded.
  if (r != 0) {
    heap_Free(rec->heap, reg);
    return r;
  }
  if (!recarr_Create(rec->heap, sizeof(RegistryEntry), copyEntry, freeEntry, kGrowthStep, &reg->entries)) {
    critsec_ObjClose(reg->lock);
    heap_Free(rec->heap, reg);
    return qx::result(0x8000200A);
  }
  *out = reg;
  return 0;
}

QxResult objc_ObjClose(ObjectRegistry* registry) {
  if (!registry) return qx::result(0x80002007);
  {
    // The guard sits in its own scope so that the lock is released before critsec_ObjClose
    // destroys it. With an object in use the registry stays open and can be closed later.
    qx::LockScope guard(registry->lock);
    if (anyInUse(registry)) return qx::result(0x80002011);
  }
  recarr_Destroy(registry->entries);
  critsec_ObjClose(registry->lock);
  heap_Free(registry->heap, registry);
  return 0;
}

QxResult objc_RegisterObject(ObjectRegistry* registry, const char* name, const RegisteredObject* descriptor) {
  if (!registry || !name) return qx::result(0x80002007);
  qx::LockScope guard(registry->lock);
  if (RegistryEntry* e = find(registry, name)) {
    if (e->useCount != 0) return qx::result(0x80002011);
    return overwrite(registry->heap, e, descriptor) ? 0 : qx::result(0x80002000);
  }
  // This entry only borrows the caller's pointers, hence the casts; copyEntry makes the lasting
  // copies.
  RegistryEntry entry{const_cast<char*>(name), const_cast<RegisteredObject*>(descriptor), 0};
  return recarr_Add(registry->entries, &entry) ? 0 : qx::result(0x80002000);
}

// Gives the registry's own descriptor copy, which is null if the name was registered without one.
// Each successful get needs one objc_ReleaseObject.
QxResult objc_GetObject(ObjectRegistry* registry, const char* name, RegisteredObject** out) {
  if (!registry || !name || !out) return qx::result(0x80002007);
  qx::LockScope guard(registry->lock);
  RegistryEntry* e = find(registry, name);
  if (!e) return qx::result(0x80002014);
  ++e->useCount;
  *out = e->descriptor;
  return 0;
}

QxResult objc_ReleaseObject(ObjectRegistry* registry, const char* name) {
  if (!registry || !name) return qx::result(0x80002007);
  qx::LockScope guard(registry->lock);
  RegistryEntry* e = find(registry, name);
  if (!e) return qx::result(0x80002014);
  // A release without a matching get leaves the count at 0.
  if (e->useCount != 0) --e->useCount;
  return 0;
}

QxResult objc_UnregisterObject(ObjectRegistry* registry, const char* name) {
  if (!registry || !name) return qx::result(0x80002007);
  qx::LockScope guard(registry->lock);
  uint32_t index = 0;
  if (!find(registry, name, &index)) return qx::result(0x80002014);
  return recarr_RemoveAt(registry->entries, index) ? 0 : qx::result(0x80002000);
}

QxResult objc_UnregisterAllObjects(ObjectRegistry* registry) {
  if (!registry) return qx::result(0x80002007);
  qx::LockScope guard(registry->lock);
  // Removing from the end keeps the remaining indexes valid. If a removal fails, the entries below
  // it stay registered.
  for (uint32_t n = recarr_Count(registry->entries); n > 0; --n) {
    if (!recarr_RemoveAt(registry->entries, n - 1)) return qx::result(0x80002000);
  }
  return 0;
}

}  // extern "C"
