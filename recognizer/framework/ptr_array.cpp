// PtrArray: a reference-counted fixed array of elements.
#include "recognizer/framework/ptr_containers.h"

namespace {

// Keeps one block of count times elementSize bytes in a reference-counted object. Construction
// sets the reference count to 1; the RefCounted_Release that brings it to 0 reaches PtrArray_Term
// through the class slot, and that frees the block.
PtrArray* self(void* array) { return static_cast<PtrArray*>(array); }

}  // namespace

extern "C" {

constexpr HeapObjectClass PtrArray_Class = {{sizeof(PtrArray), &RefCounted_Class.desc, "PtrArray"},
                                            ooc::heapSlotsWithTerm(PtrArray_Term)};

const ClassDescriptor* PtrArray_GetClass(void) { return &PtrArray_Class.desc; }

QxResult PtrArray_Con(void* array, uint32_t count, uint32_t elementSize) {
  QxResult r = RefCounted_Con(array, 1);
  if (r != 0) return r;
  PtrArray* a = self(array);
  a->count = count;
  a->elementSize = elementSize;
  a->data = nullptr;
  // The class goes in before the early return and the allocation, so PtrArray_Term is the
  // installed Term even for an empty array or a failed allocation.
  ooc::setClass(array, &PtrArray_Class);
  if (count == 0) return 0;
  a->data = ooc::slots(array).Alloc(array, size_t(count) * elementSize);
  return a->data ? 0 : qx::result(0x8760200A);
}

QxResult PtrArray_Term(void* array) {
  PtrArray* a = self(array);
  if (a->data) ooc::slots(array).Free(array, a->data);
  a->data = nullptr;
  return HeapObject_Term(array);
}

}  // extern "C"
