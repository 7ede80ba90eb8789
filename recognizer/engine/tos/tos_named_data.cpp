// Named data of a system: heap copies of bytes under a name, kept until the
// system ends.
#include <cstring>

#include "recognizer/engine/tos/tos_internal.h"
#include "runtime/qx_heap.h"

// Each record owns its name and its data, both separate heap blocks.
struct TosNamedData {
  char* name;
  void* data;
  uint32_t size;
  TosNamedData* next;
};

namespace {

TosNamedData* find(TosSystem* system, const char* name) {
  for (TosNamedData* r = system->namedData; r; r = r->next)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

// Links the record only once both allocations have succeeded, so a failure leaves the list as it
// was. Data stays null and size 0 until the caller fills them.
TosNamedData* add(TosSystem* system, const char* name) {
  auto* record = static_cast<TosNamedData*>(heap_Calloc(system->heap, 1, sizeof(TosNamedData)));
  size_t length = std::strlen(name) + 1;
  char* copy = record ? static_cast<char*>(heap_Alloc(system->heap, length)) : nullptr;
  if (!copy) {
    heap_Free(system->heap, record);
    return nullptr;
  }
  std::memcpy(copy, name, length);
  record->name = copy;
  record->next = system->namedData;
  system->namedData = record;
  return record;
}

}  // namespace

namespace tos {

void freeNamedData(TosSystem* system) {
  // The head moves on before its record is freed, as `next` lies in that record.
  while (TosNamedData* record = system->namedData) {
    system->namedData = record->next;
    heap_Free(system->heap, record->data);
    heap_Free(system->heap, record->name);
    heap_Free(system->heap, record);
  }
}

}  // namespace tos

extern "C" {

// Returns 0 on success and 1 on failure. Null data keeps the name with a null pointer and size 0.
int tos_SetNamedData(TosSystem* system, const char* name, const void* data, uint32_t size) {
  if (!name) return 1;
  TosNamedData* record = find(system, name);
  if (!record) record = add(system, name);
  if (!record) {
    tos::setOutOfMemory(system);
    return 1;
  }
  // The new copy is made before the old one is freed, so a failed allocation keeps the old value,
  // and `data` may even point into the old copy.
  void* copy = nullptr;
  if (data) {
    copy = heap_Alloc(system->heap, size);
    if (!copy) {
      tos::setOutOfMemory(system);
      return 1;
    }
    std::memcpy(copy, data, size);
  }
  heap_Free(system->heap, record->data);
  record->data = copy;
  record->size = data ? size : 0;
  return 0;
}

// Hands out the stored pointer, not a copy; it is valid until the name is set again or the records
// are freed.
int tos_GetNamedData(TosSystem* system, const char* name, const void** data, uint32_t* size) {
  TosNamedData* record = name ? find(system, name) : nullptr;
  if (!record) return 1;
  if (data) *data = record->data;
  if (size) *size = record->size;
  return 0;
}

}  // extern "C"
