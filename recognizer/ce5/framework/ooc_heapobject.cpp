// Object and HeapObject of the older framework variant: run-time filled
// descriptors, the heap in each object's word 1, allocation and deletion.
#include <cstring>

#include "recognizer/ce5/framework/heap_object_ops.h"
#include "recognizer/ce5/framework/ooc_object.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace {

// Filled by HeapObject_Con on first use; never changed afterwards (a set-up
// that runs again writes the same contents).
ClassDescriptor g_objectClass;
ClassDescriptor g_heapObjectClass;

// Object is the root: its base and Term stay null. The non-zero size marks the descriptor as
// filled.
void initObjectClass() {
  std::memset(&g_objectClass, 0, sizeof g_objectClass);
  std::strcpy(g_objectClass.name, "Object");
  g_objectClass.instanceSize = 4;
}

}  // namespace

namespace ooc5 {

void beginSetup(void* descriptor, size_t descriptorBytes, const void* object, size_t baseBytes,
                uint32_t instanceSize, const char* name, QxResult (*term)(void*)) {
  std::memset(descriptor, 0, descriptorBytes);
  // Read from the object, so the base constructor must already have run and this class's own
  // descriptor must not yet be installed.
  const ClassDescriptor* base = classOf(object);
  // Inherits every slot of the base; whatever lies beyond baseBytes stays zero until the class's
  // set-up fills it, which is why slots are assigned after this call.
  std::memcpy(descriptor, base, baseBytes);
  auto* d = static_cast<ClassDescriptor*>(descriptor);
  d->instanceSize = instanceSize;
  d->base = base;
  // Removes the base's name that the copy brought in. At most 35 of the 36 bytes are then written,
  // so a longer name is cut and still ends in a zero.
  std::memset(d->name, 0, sizeof d->name);
  std::strncpy(d->name, name, sizeof d->name - 1);
  // Replaces the inherited Term, so a class with its own must call its base's Term itself, as
  // BrokLibrary_Term does.
  d->Term = term;
}

void installPlainClass(void* object, PlainClass* descriptor, uint32_t instanceSize, const char* name,
                       QxResult (*term)(void* object)) {
  if (descriptor->object.instanceSize == 0)
    beginSetup(descriptor, sizeof *descriptor, object, sizeof(ClassDescriptor), instanceSize, name, term);
  setClass(object, descriptor);
}

}  // namespace ooc5

extern "C" {

uintptr_t OOC_Abstract(void* first, ...) { return reinterpret_cast<uintptr_t>(first); }

const ClassDescriptor* Object_GetClass(void) { return &g_objectClass; }
const ClassDescriptor* HeapObject_GetClass(void) { return &g_heapObjectClass; }

void HeapObject_InitClass(void* object) {
  ooc5::beginSetup(&g_heapObjectClass, sizeof g_heapObjectClass, object, sizeof(ClassDescriptor),
                   sizeof(HeapObject), "HeapObject", HeapObject_Term);
  g_heapObjectClass.Alloc = HeapObject_Alloc;
  g_heapObjectClass.Calloc = HeapObject_Calloc;
  g_heapObjectClass.Free = HeapObject_Free;
  g_heapObjectClass.Realloc = HeapObject_Realloc;
}

QxResult HeapObject_Con(void* object) {
  if (g_objectClass.instanceSize == 0) initObjectClass();
  if (g_heapObjectClass.instanceSize == 0) {
    // Lent to the object only for the set-up, which takes its base from word 0; without this it
    // would read whatever the storage held.
    ooc5::setClass(object, &g_objectClass);
    HeapObject_InitClass(object);
  }
  // A derived constructor finds this descriptor in word 0 and uses it as its base on first
  // construction.
  ooc5::setClass(object, &g_heapObjectClass);
  return 0;
}

// Ends the chain of Terms with nothing to release; the object's own storage is freed by
// deleteObject once Term has answered 0.
QxResult HeapObject_Term(void*) { return 0; }

void* HeapObject_Alloc(void* object, size_t size) { return heap_Alloc(ooc5::heapOf(object), size); }

void* HeapObject_Calloc(void* object, size_t count, size_t size) {
  return heap_Calloc(ooc5::heapOf(object), count, size);
}

QxResult HeapObject_Free(void* object, void* block) {
  heap_Free(ooc5::heapOf(object), block);
  return 0;
}

void* HeapObject_Realloc(void* object, void* block, size_t size) {
  return heap_Realloc(ooc5::heapOf(object), block, size);
}

void* HeapObject__Alloc(HeapHandle heap, size_t size) { return ooc5::allocObject(heap, size); }

QxResult HeapObject__Delete(void* object) { return ooc5::deleteObject(object); }

}  // extern "C"
