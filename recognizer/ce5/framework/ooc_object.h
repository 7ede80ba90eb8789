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

// A class's set-up runs the first time an object of the class is
// constructed (its descriptor's size word is still 0); then the object's
// word 0 is set to the descriptor.
template <class Cls>
void installClass(void* object, Cls* descriptor, void (*setUp)(void* object)) {
  if (reinterpret_cast<const ClassDescriptor*>(descriptor)->instanceSize == 0) setUp(object);
  setClass(object, descriptor);
}

// An interface table's offset word, written only while still zero.
template <class Table>
void setOffset(Table& table, size_t offset) {
  if (table.offset == 0) table.offset = offset;
}

// A getter that answers the address of the field at `Offset` of the object:
// the interface pointer of the interface field there.
template <size_t Offset>
void* fieldAt(void* object) {
  return static_cast<char*>(object) + Offset;
}

// The descriptor of a class below HeapObject that adds no slot of its own:
// its part is the 8 reserved words alone.
typedef struct PlainClass {
  ClassDescriptor object;
  uintptr_t reserved[kOocReservedWords];
} PlainClass;

// Fills a plain class's descriptor on first use (base: the descriptor in
// the object's word 0) and installs it.
void installPlainClass(void* object, PlainClass* descriptor, uint32_t instanceSize, const char* name,
                       QxResult (*term)(void* object));

// Interface pointers lead to their tables and objects as in the CE 6 variant.
using ooc::abstractSlot;
using ooc::interfaceObject;
using ooc::interfaceTable;

}  // namespace ooc5

// A class below HeapObject that adds no slot of its own, written alike for
// both framework variants (recognizer/framework/ooc_object.h): here the
// descriptor is filled by the first construction.
#define OOC_PLAIN_CLASS(T, term) \
  ooc5::PlainClass T##_Class;    \
  const ClassDescriptor* T##_GetClass(void) { return &T##_Class.object; }
#define OOC_INSTALL_PLAIN_CLASS(object, T, term) ooc5::installPlainClass(object, &T##_Class, sizeof(T), #T, term)

// The calls that code shared by both editions makes on an object, in the
// form of this variant.
namespace ooc {

using ooc5::classAs;
using ooc5::classOf;
using ooc5::setClass;

// The heap the object lives on (its word 1).
inline HeapHandle heapOf(const void* object) { return ooc5::heapOf(object); }
// Storage for a member object of `owner`, from the owner's heap, with that
// heap in its word 1.
inline void* alloc(const void* owner, size_t size) { return HeapObject__Alloc(heapOf(owner), size); }
// Runs an object's Term through its class.
inline QxResult term(void* object) { return classOf(object)->Term(object); }
// Gives an object that its caller keeps (on the stack, inside another
// record) the heap it is to allocate on, before its constructor runs.
inline void placeOn(void* object, HeapHandle heap) { static_cast<HeapObject*>(object)->heap = heap; }
// The memory slots of an object's class (Alloc, Calloc, Free, Realloc) and its Term.
inline const ClassDescriptor& slots(const void* object) { return *classOf(object); }

}  // namespace ooc
