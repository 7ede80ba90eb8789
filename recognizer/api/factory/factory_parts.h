#pragma once
// What the factory's files share: the object behind the factory pointer and
// the making of an engine object on the shared heap.
#include "recognizer/api/factory/sapi5_factory.h"
#include "runtime/qx_heap.h"

namespace factory {

inline constexpr QxResult kNoMemory = qx::result(0x8760200A);

inline Sapi5Factory* self(void* object) { return static_cast<Sapi5Factory*>(object); }

// Storage of T from the shared heap, constructed by `construct`; on a
// failure the storage is freed (the constructors leave nothing else
// behind) and nothing is stored.
template <class T, class Construct>
QxResult make(T** out, Construct construct) {
  T* object = static_cast<T*>(OOC_Alloc(sizeof(T)));
  if (!object) return kNoMemory;
  const QxResult r = construct(object);
  if (r != 0) {
    heap_Free(OOC_GetHeap(), object);
    return r;
  }
  *out = object;
  return 0;
}

// An interface of a new object, by id.
inline const void* interfaceOf(void* object, uint32_t id) {
  return ooc::apiSlots(object).GetInterface(object, id);
}

}  // namespace factory
