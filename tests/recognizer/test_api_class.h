#pragma once
// The descriptor of a test's own API object class in the CE 5 edition's
// form: the heap object's memory slots and Term, reserved slots that answer
// the object, the outer object's slots, and a getter at each position given
// (every other position answers nothing).
#include "runtime/qx_edition.h"

#if QX_EDITION_CE5
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "recognizer/framework/api_object.h"

namespace qtest {

struct GetterAt {
  uint32_t position;
  OocGetterFn getter;
};

inline uintptr_t answerSelf(void* object) { return reinterpret_cast<uintptr_t>(object); }

inline ApiObjectClass testApiClass(uint32_t instanceSize, const char* name, std::initializer_list<GetterAt> getters) {
  ApiObjectClass k{};
  k.object.instanceSize = instanceSize;
  k.object.Term = HeapObject_Term;
  std::strncpy(k.object.name, name, sizeof k.object.name - 1);
  k.object.Alloc = HeapObject_Alloc;
  k.object.Calloc = HeapObject_Calloc;
  k.object.Free = HeapObject_Free;
  k.object.Realloc = HeapObject_Realloc;
  k.api.Reserved1 = answerSelf;
  k.api.Reserved2 = answerSelf;
  k.api.GetOuter = ApiObject_GetOuter;
  k.api.SetOuter = ApiObject_SetOuter;
  for (const GetterAt& g : getters) k.api.getters[g.position - 1] = g.getter;
  return k;
}

}  // namespace qtest
#endif
