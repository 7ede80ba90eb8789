// PtrStack: a stack of pointers that grows by a fixed step on the shared heap.
#include "recognizer/framework/ptr_containers.h"
#include "runtime/qx_heap.h"

namespace {

// Keeps pointers in a block whose last used entry is the top. Push enlarges the block by
// growthStep when count reaches capacity, Pop only lowers count, and the block is given back in
// PtrStack_Term. Nothing is allocated until the first push.
PtrStack* self(void* stack) { return static_cast<PtrStack*>(stack); }

}  // namespace

extern "C" {

OOC_PLAIN_CLASS(PtrStack, PtrStack_Term)

QxResult PtrStack_Con(void* stack, uint32_t growthStep) {
  QxResult r = HeapObject_Con(stack);
  if (r != 0) return r;
  PtrStack* s = self(stack);
  s->growthStep = growthStep;
  s->capacity = s->count = 0;
  s->items = nullptr;
  OOC_INSTALL_PLAIN_CLASS(stack, PtrStack, PtrStack_Term);
  // A stack that could never grow would be written past its end.
  if (growthStep == 0) return qx::result(0x80002012);
  return 0;
}

QxResult PtrStack_Term(void* stack) {
  PtrStack* s = self(stack);
  if (s->items) heap_Free(ooc::heapOf(stack), s->items);
  s->items = nullptr;
  s->capacity = s->count = 0;
  return HeapObject_Term(stack);
}

QxResult PtrStack_Push(void* stack, void* item) {
  PtrStack* s = self(stack);
  // With step 16 the capacity goes 0, 16, 32, and the block is reallocated on the 1st, 17th and
  // 33rd push.
  if (s->count == s->capacity) {
    const uint64_t grown = uint64_t(s->capacity) + s->growthStep;
    // The step is tested again because an object whose constructor refused step 0 still has the
    // class and fields of an empty stack.
    if (s->growthStep == 0 || grown > 0xFFFFFFFFu) return qx::result(0x8000200A);
    void* items = heap_Realloc(ooc::heapOf(stack), s->items, size_t(grown) * sizeof(void*));
    if (!items) return qx::result(0x8000200A);
    // Stored only after success, so a failed growth leaves the old block and its entries in use.
    s->items = static_cast<void**>(items);
    s->capacity = uint32_t(grown);
  }
  s->items[s->count++] = item;
  return 0;
}

QxResult PtrStack_Pop(void* stack) {
  PtrStack* s = self(stack);
  if (s->count == 0) return qx::result(0x80002014);
  --s->count;
  return 0;
}

// Searches from the bottom, so with duplicates the oldest entry's index is returned; the count
// means no match, which PtrStack_Contains relies on.
uint32_t PtrStack_IndexOf(void* stack, const void* key, PtrKeyCompare compare) {
  PtrStack* s = self(stack);
  return ooc::indexOf(s->items, s->count, key, compare);
}

int PtrStack_Contains(void* stack, const void* key, PtrKeyCompare compare) {
  return PtrStack_IndexOf(stack, key, compare) < self(stack)->count;
}

}  // extern "C"
