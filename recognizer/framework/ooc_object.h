#pragma once
// The recognizer library's object model: static class descriptors with class
// slots and interface tables, the root classes Object, HeapObject and
// RefCounted, and the shared heap that every object of the library lives on.
//
// Every object starts with a pointer to its most derived class's descriptor.
// A descriptor is a ClassDescriptor head followed by the class slots (a slot
// record that starts with the HeapObject slots) and then, for each interface
// the class implements, the interface's method pointers and one word holding
// the byte offset of the interface's field inside the object. An interface
// field holds the address of its table, so an interface pointer (the address
// of such a field) leads to the table and, through the offset word, back to
// the object.
#include "runtime/qx_edition.h"

#if QX_EDITION_CE5
// The CE 5 edition runs on the older framework variant.
#include "recognizer/ce5/framework/ooc_object.h"
#else
#include <cstddef>
#include <cstdint>

#include "recognizer/framework/ooc_interface.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct ClassDescriptor {
  uint32_t instanceSize;  // bytes of an object of the class, base fields included
  const struct ClassDescriptor* base;
  char name[48];          // NUL-terminated, zero-padded
} ClassDescriptor;

// Slots 0-5, inherited by every class.
typedef struct HeapObjectSlots {
  QxResult (*Term)(void* object);
  void* (*Alloc)(void* object, size_t size);
  void (*Free)(void* object, void* block);
  void* (*Calloc)(void* object, size_t count, size_t size);
  void* (*Realloc)(void* object, void* block, size_t size);
  QxResult (*Delete)(void* object);
} HeapObjectSlots;

typedef struct ObjectClass {
  ClassDescriptor desc;
} ObjectClass;

typedef struct HeapObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots slots;
} HeapObjectClass;

typedef struct Object {
  const ClassDescriptor* cls;
} Object;

typedef struct HeapObject {
  Object object;
  void* heap;  // always null: every object of this library uses the shared heap
} HeapObject;

typedef struct RefCounted {
  HeapObject heapObject;
  int32_t refCount;
} RefCounted;

// The root descriptors, for derived classes' base pointers.
extern const ObjectClass Object_Class;
extern const HeapObjectClass HeapObject_Class;
extern const HeapObjectClass RefCounted_Class;

// Library start and stop: counted; the first start opens the shared heap and
// the stop that finds the count at 1 closes it.
QxResult OOC_INIT(void);
QxResult OOC_TERMINATE(void);
// Counts a start like OOC_INIT but adopts the caller's heap on the first one.
QxResult OOC_InitWithHeap(HeapHandle heap);
// Lowers the count without touching the heap.
void OOC_DecModuleCount(void);
// Calls OOC_TERMINATE until the count falls below 1 or a call fails.
QxResult OOC_TerminateAll(void);
int32_t OOC_GetModuleCount(void);
HeapHandle OOC_GetHeap(void);
void* OOC_Alloc(size_t size);

// The filler of every slot and interface entry a class leaves unimplemented:
// gives back the object it receives (its low 32 bits when read as a result).
uintptr_t OOC_Abstract(void* object);

void* HeapObject__Alloc(HeapHandle heap, size_t size);
QxResult HeapObject__Delete(void* object);
void* HeapObject__AllocArray(HeapHandle heap, size_t elementSize, uint32_t count);
QxResult HeapObject__DeleteArray(void* array);

QxResult HeapObject_Con(void* object);
QxResult HeapObject_Term(void* object);
void* HeapObject_Alloc(void* object, size_t size);
void HeapObject_Free(void* object, void* block);
void* HeapObject_Calloc(void* object, size_t count, size_t size);
void* HeapObject_Realloc(void* object, void* block, size_t size);
QxResult HeapObject_Delete(void* object);

QxResult RefCounted_Con(void* object, int32_t initialCount);
int32_t RefCounted_AddRef(void* object);
QxResult RefCounted_Release(void* object);

const ClassDescriptor* Object_GetClass(void);
const ClassDescriptor* HeapObject_GetClass(void);
const ClassDescriptor* RefCounted_GetClass(void);

// 1 when the object's class or one of its bases bears the name, else 0.
int OOC_IsInstanceOf(const void* object, const char* className);

}  // extern "C"

namespace ooc {

// The HeapObject slots with a class's own Term.
constexpr HeapObjectSlots heapSlotsWithTerm(QxResult (*term)(void*)) {
  return {term, HeapObject_Alloc, HeapObject_Free, HeapObject_Calloc, HeapObject_Realloc, HeapObject_Delete};
}

// The HeapObject slots every descriptor starts with.
inline constexpr HeapObjectSlots kHeapObjectSlots = heapSlotsWithTerm(HeapObject_Term);

inline const ClassDescriptor* classOf(const void* object) { return static_cast<const Object*>(object)->cls; }

// The descriptor of an object's class seen as the descriptor record Cls
// (HeapObjectClass or a derived class's record that starts the same way).
template <class Cls>
const Cls* classAs(const void* object) {
  return reinterpret_cast<const Cls*>(classOf(object));
}

inline const HeapObjectSlots& slots(const void* object) { return classAs<HeapObjectClass>(object)->slots; }

inline void setClass(void* object, const void* descriptor) {
  static_cast<Object*>(object)->cls = static_cast<const ClassDescriptor*>(descriptor);
}

// The heap an object allocates on, the same call in both framework variants:
// here always the shared heap.
inline HeapHandle heapOf(const void*) { return OOC_GetHeap(); }
// Storage for a member object of `owner`, on the heap its owner uses.
inline void* alloc(const void*, size_t size) { return OOC_Alloc(size); }
// Runs an object's Term through its class.
inline QxResult term(void* object) { return slots(object).Term(object); }
// Gives an object that its caller keeps (on the stack, inside another
// record) the heap it is to allocate on, before its constructor runs; the
// shared heap here, so the constructor's own setting stands.
inline void placeOn(void* object, HeapHandle heap) { static_cast<HeapObject*>(object)->heap = heap; }

}  // namespace ooc

// A class below HeapObject that adds no slot of its own, written alike for
// both framework variants: OOC_PLAIN_CLASS(T, Term) defines its descriptor
// T_Class and T_GetClass, OOC_INSTALL_PLAIN_CLASS(object, T, Term) makes a
// constructed object one of the class. Here the descriptor is constant.
#define OOC_PLAIN_CLASS(T, term)                                                                  \
  constexpr HeapObjectClass T##_Class = {{sizeof(T), &HeapObject_Class.desc, #T}, ooc::heapSlotsWithTerm(term)}; \
  const ClassDescriptor* T##_GetClass(void) { return &T##_Class.desc; }
#define OOC_INSTALL_PLAIN_CLASS(object, T, term) ooc::setClass(object, &T##_Class)

#endif  // QX_EDITION_CE5
