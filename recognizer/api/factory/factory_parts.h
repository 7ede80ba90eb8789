#pragma once
// What the factory's files share: the object behind the factory pointer and
// the making of an engine object on the shared heap.
#include "recognizer/api/factory/sapi5_factory.h"
#include "runtime/qx_heap.h"

namespace factory {

// Out of memory: the factory's own word in the CE 6 edition, the engine
// objects' in the CE 5 edition.
#if QX_EDITION_CE5
inline constexpr QxResult kNoMemory = qx::result(0x85F0200A);
inline constexpr QxResult kNullArgument = qx::result(0x85F02006);
#else
inline constexpr QxResult kNoMemory = qx::result(0x8760200A);
inline constexpr QxResult kNullArgument = qx::result(0x87602006);
#endif

inline Sapi5Factory* self(void* object) { return static_cast<Sapi5Factory*>(object); }

// Storage of T from the heap the factory allocates on, constructed by
// `construct`; on a failure the storage is freed (the constructors leave
// nothing else behind) and nothing is stored.
template <class T, class Construct>
QxResult make(const void* factory, T** out, Construct construct) {
  T* object = static_cast<T*>(ooc::alloc(factory, sizeof(T)));
  if (!object) return kNoMemory;
  const QxResult r = construct(object);
  if (r != 0) {
    heap_Free(ooc::heapOf(factory), object);
    return r;
  }
  *out = object;
  return 0;
}

// An interface of a new object, by id.
inline const void* interfaceOf(void* object, uint32_t id) { return ooc::interfaceOf(object, id); }

}  // namespace factory
