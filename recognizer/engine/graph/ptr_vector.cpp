// The growable pointer array of the grammar graph.
#include "recognizer/engine/graph/graph_status.h"
#include "recognizer/engine/graph/grammar_graph.h"
#include "runtime/qx_heap.h"

namespace {

// Keeps a growable array of pointers whose capacity rises by a fixed step when a push finds it
// full. Every change of capacity goes through one reallocation helper, which leaves the vector as
// it was on failure. Pointers from ptrvec_Begin and ptrvec_End must be fetched again after a push
// or resize, since the array may have moved. The items belong to the caller.
bool reallocate(PtrVector* v, uint32_t capacity) {
  void* grown = heap_Realloc(v->heap, v->data, (capacity ? capacity : 1) * sizeof(void*));
  if (!grown) return false;
  v->data = static_cast<void**>(grown);
  v->capacity = capacity;
  return true;
}

}  // namespace

extern "C" {

int ptrvec_Create(HeapHandle heap, uint32_t capacity, uint32_t step, PtrVector** out) {
  *out = nullptr;
  auto* v = static_cast<PtrVector*>(heap_Calloc(heap, 1, sizeof(PtrVector)));
  if (!v) return graphstatus::kNoMemory;
  v->heap = heap;
  v->step = step;
  if (capacity && !reallocate(v, capacity)) {
    heap_Free(heap, v);
    return graphstatus::kNoMemory;
  }
  *out = v;
  return 0;
}

void ptrvec_Destroy(PtrVector* vector) {
  if (!vector) return;
  heap_Free(vector->heap, vector->data);
  heap_Free(vector->heap, vector);
}

int ptrvec_Push(PtrVector* v, void* item) {
  if (v->count == v->capacity) {
    // A step of zero makes the capacity fixed, and the subtraction keeps the sum from wrapping
    // past 32 bits.
    if (v->step == 0 || v->capacity > UINT32_MAX - v->step || !reallocate(v, v->capacity + v->step))
      return graphstatus::kNoMemory;
  }
  v->data[v->count++] = item;
  return 0;
}

uint32_t ptrvec_Count(const PtrVector* vector) { return vector->count; }
void ptrvec_Clear(PtrVector* vector) { vector->count = 0; }
void** ptrvec_Begin(PtrVector* vector) { return vector->data; }
void** ptrvec_End(PtrVector* vector) { return vector->data + vector->count; }
void ptrvec_SetStep(PtrVector* vector, uint32_t step) { vector->step = step; }

// Capacity becomes exactly n, so the next push has to grow. The caller fills slots beyond the old
// count.
int ptrvec_Resize(PtrVector* v, uint32_t n) {
  if (!reallocate(v, n)) return graphstatus::kNoMemory;
  v->count = n;
  return 0;
}

}  // extern "C"
