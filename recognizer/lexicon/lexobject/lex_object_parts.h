#pragma once
// What the LexObject's files share: the object from its pointer, and making
// and deleting its links.
#include <new>

#include "recognizer/lexicon/lexobject/lex_object.h"

namespace lexobject {

constexpr QxResult kOutOfMemory = 0x85F0200A;

inline LexObject* self(void* object) { return static_cast<LexObject*>(object); }

// Storage for a link on the lexicon's heap, or null.
template <class T>
T* allocate(const LexObject* s) {
  return static_cast<T*>(HeapObject__Alloc(s->heap, sizeof(T)));
}

// Deletes an object and clears the field that held it; the deletion's failure
// is returned and the field kept.
template <class T>
QxResult drop(T*& field) {
  if (!field) return 0;
  const QxResult r = HeapObject__Delete(field);
  if (r == 0) field = nullptr;
  return r;
}

// Unhooks the caller's cache from the links the lexicon owns.
void releaseCache(LexObject* s);

}  // namespace lexobject
