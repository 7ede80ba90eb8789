#pragma once
// The older object-framework variant, on which the text-to-speech server's
// dictionary copy runs and which the CE 5 edition of the recognizer library
// is built on. Compared with recognizer/framework:
// - class descriptors are filled at run time, by each class's set-up
//   function, the first time an object of the class is constructed;
// - every object keeps in its second word the heap it was allocated on, and
//   all its memory comes from that heap (there is no shared heap, no
//   OOC_INIT and no OOC_TERMINATE);
// - an API object's interfaces are reached through fixed getter positions
//   of its descriptor, one per interface;
// - interface tables hold the offset word first, and interface methods
//   receive the object pointer.
//
// A descriptor is the Object part below, then one part per class level
// below HeapObject, each appended after its base's whole descriptor and
// each beginning with 8 reserved zero words.
#include <cstddef>
#include <cstdint>

#include "recognizer/framework/ooc_interface.h"
#include "runtime/qx_types.h"

extern "C" {

enum { kOocClassNameBytes = 36, kOocReservedWords = 8, kOocGetterPositions = 34 };

typedef struct ClassDescriptor {
  uint32_t instanceSize;  // 0 until the class's set-up has run
  const struct ClassDescriptor* base;
  QxResult (*Term)(void* object);
  char name[kOocClassNameBytes];
  void* (*Alloc)(void* object, size_t size);
  void* (*Calloc)(void* object, size_t count, size_t size);
  QxResult (*Free)(void* object, void* block);
  void* (*Realloc)(void* object, void* block, size_t size);
  uintptr_t reserved[kOocReservedWords];
} ClassDescriptor;

// Word 0 the descriptor, word 1 the heap the object lives on.
typedef struct HeapObject {
  const ClassDescriptor* cls;
  HeapHandle heap;
} HeapObject;

// The placeholder of every slot or interface entry a class leaves
// unimplemented: answers its first argument.
uintptr_t OOC_Abstract(void* first, ...);

// heap_Alloc on the heap, which is then written into word 1; null when out of
// memory.
void* HeapObject__Alloc(HeapHandle heap, size_t size);
// The class's Term; when it fails its status is answered and the object
// stays allocated, else the object is freed on the heap of its word 1.
QxResult HeapObject__Delete(void* object);

// Fills the Object and HeapObject descriptors when empty and installs the
// HeapObject descriptor; word 1 is left as the allocator (or the caller)
// wrote it. Never fails.
QxResult HeapObject_Con(void* object);
QxResult HeapObject_Term(void* object);
void* HeapObject_Alloc(void* object, size_t size);
void* HeapObject_Calloc(void* object, size_t count, size_t size);
QxResult HeapObject_Free(void* object, void* block);
void* HeapObject_Realloc(void* object, void* block, size_t size);
void HeapObject_InitClass(void* object);

const ClassDescriptor* Object_GetClass(void);
const ClassDescriptor* HeapObject_GetClass(void);

}  // extern "C"

namespace ooc5 {

inline const ClassDescriptor* classOf(const void* object) { return static_cast<const HeapObject*>(object)->cls; }
inline HeapHandle heapOf(const void* object) { return static_cast<const HeapObject*>(object)->heap; }

template <class Cls>
const Cls* classAs(const void* object) {
  return reinterpret_cast<const Cls*>(classOf(object));
}

inline void setClass(void* object, const void* descriptor) {
  static_cast<HeapObject*>(object)->cls = static_cast<const ClassDescriptor*>(descriptor);
}

// The first step of every class's set-up: the descriptor zeroed, the base
// descriptor (the one the object's word 0 holds while the set-up runs)
// copied over its leading `baseBytes`, then size, name, base and Term.
void beginSetup(void* descriptor, size_t descriptorBytes, const void* object, size_t baseBytes,
                uint32_t instanceSize, const char* name, QxResult (*term)(void*));

// Interface pointers lead to their tables and objects as in the CE 6 variant.
using ooc::abstractSlot;
using ooc::interfaceObject;
using ooc::interfaceTable;

}  // namespace ooc5
