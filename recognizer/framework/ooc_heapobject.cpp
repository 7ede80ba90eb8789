// The root classes Object and HeapObject: descriptors, the base constructor,
// the default slots, and creation and deletion of objects and object arrays.
#include <cstring>

#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_heap.h"

namespace {

// An array's count lives in a header as large as the strictest alignment,
// so the elements after it are aligned for any type.
constexpr size_t kArrayHeader = alignof(std::max_align_t);
// The count is copied into the start of the header as four bytes, so the header must have room for
// it.
static_assert(kArrayHeader >= sizeof(uint32_t));

}  // namespace

extern "C" {

// The null base marks the root of the class tree; it is what ends the walk in OOC_IsInstanceOf.
constexpr ObjectClass Object_Class = {{sizeof(Object), nullptr, "Object"}};
constexpr HeapObjectClass HeapObject_Class = {{sizeof(HeapObject), &Object_Class.desc, "HeapObject"},
                                              ooc::kHeapObjectSlots};

uintptr_t OOC_Abstract(void* object) { return reinterpret_cast<uintptr_t>(object); }

const ClassDescriptor* Object_GetClass(void) { return &Object_Class.desc; }
const ClassDescriptor* HeapObject_GetClass(void) { return &HeapObject_Class.desc; }

// A base constructor installs its class before the derived one does, so the object ends up with
// its most derived class only when the outermost constructor has finished.
QxResult HeapObject_Con(void* object) {
  ooc::setClass(object, &Object_Class);
  static_cast<HeapObject*>(object)->heap = nullptr;
  ooc::setClass(object, &HeapObject_Class);
  return 0;
}

QxResult HeapObject_Term(void*) { return 0; }
void* HeapObject_Alloc(void*, size_t size) { return heap_Alloc(OOC_GetHeap(), size); }
void HeapObject_Free(void*, void* block) { heap_Free(OOC_GetHeap(), block); }
void* HeapObject_Calloc(void*, size_t count, size_t size) { return heap_Calloc(OOC_GetHeap(), count, size); }
void* HeapObject_Realloc(void*, void* block, size_t size) { return heap_Realloc(OOC_GetHeap(), block, size); }
QxResult HeapObject_Delete(void* object) { return HeapObject__Delete(object); }

void* HeapObject__Alloc(HeapHandle heap, size_t size) { return heap_Alloc(heap, size); }

// Term is reached through the object's class, so a derived class's cleanup runs. If it fails, its
// result is returned and the block is not freed, so the object still belongs to the caller.
QxResult HeapObject__Delete(void* object) {
  if (!object) return qx::result(0x80002006);
  QxResult r = ooc::slots(object).Term(object);
  if (r != 0) return r;
  heap_Free(OOC_GetHeap(), object);
  return 0;
}

// Gives raw storage: the caller must construct the elements before HeapObject__DeleteArray, which
// reads their class pointers. With a 16-byte header, 3 elements of 40 bytes take 136 bytes and the
// returned pointer is 16 bytes into the block.
void* HeapObject__AllocArray(HeapHandle heap, size_t elementSize, uint32_t count) {
  // Refuses a total that would wrap size_t; testing elementSize first keeps the division from
  // dividing by zero.
  if (elementSize != 0 && count > (SIZE_MAX - kArrayHeader) / elementSize) return nullptr;
  auto* block = static_cast<unsigned char*>(heap_Alloc(heap, kArrayHeader + elementSize * count));
  if (!block) return nullptr;
  std::memcpy(block, &count, sizeof count);
  return block + kArrayHeader;
}

// Accepts only a pointer from HeapObject__AllocArray, since the count and the block's start are
// found just before it.
QxResult HeapObject__DeleteArray(void* array) {
  if (!array) return qx::result(0x80002006);
  auto* elements = static_cast<unsigned char*>(array);
  unsigned char* block = elements - kArrayHeader;
  uint32_t count;
  std::memcpy(&count, block, sizeof count);
  QxResult first = 0;
  if (count > 0) {
    // The stride is taken from the first element's class, so the elements must all be of that
    // class and have been allocated with its instanceSize. An empty array has no class pointer to
    // read.
    const size_t size = ooc::classOf(elements)->instanceSize;
    for (uint32_t i = 0; i < count; ++i) {
      void* element = elements + size_t(i) * size;
      QxResult r = ooc::slots(element).Term(element);
      // Unlike HeapObject__Delete, a failure does not stop the work: the other elements are still
      // terminated, the block is freed, and the first failing result is reported.
      if (r != 0 && first == 0) first = r;
    }
  }
  heap_Free(OOC_GetHeap(), block);
  return first;
}

int OOC_IsInstanceOf(const void* object, const char* className) {
  if (!object || !className) return 0;
  for (const ClassDescriptor* c = ooc::classOf(object); c; c = c->base) {
    if (std::strncmp(c->name, className, sizeof c->name) == 0) return 1;
  }
  return 0;
}

}  // extern "C"
