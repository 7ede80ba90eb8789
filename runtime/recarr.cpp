// Record array: records of one size in one heap block that grows by a fixed
// step of records.
#include "runtime/qx_recarr.h"

#include <cstring>

#include "runtime/qx_heap.h"

namespace {

// Keeps records by value, packed from slot 0 to count - 1 in a block that only adding enlarges.
// With callbacks set, the array owns what its records point to: adding deep-copies, and removing
// or destroying releases. Nothing here locks, so callers must serialize access themselves.
unsigned char* slot(const RecordArray* a, uint32_t index) {
  return static_cast<unsigned char*>(a->data) + size_t(index) * a->elementSize;
}

// Makes room for one more record; the array is unchanged when that fails.
bool reserveOne(RecordArray* a) {
  if (a->count + 1 <= a->capacity) return true;
  // Rounds up to the next multiple of the step: with step 8 and count 8, (8 / 8 + 1) * 8 gives 16.
  uint32_t capacity = (a->count / a->growthStep + 1) * a->growthStep;
  void* data = a->data ? heap_Realloc(a->heap, a->data, size_t(capacity) * a->elementSize)
                       : heap_Alloc(a->heap, size_t(capacity) * a->elementSize);
  if (!data) return false;
  a->data = data;
  a->capacity = capacity;
  return true;
}

}  // namespace

extern "C" {

int recarr_Create(HeapHandle heap, uint16_t elementSize, RecordCopyFn copy, RecordFreeFn free, uint16_t growthStep,
                  RecordArray** out) {
  // The callbacks come as a pair or not at all, and a zero step would make reserveOne divide by
  // zero.
  if (!out || (copy == nullptr) != (free == nullptr) || elementSize == 0 || growthStep == 0) return 0;
  auto* a = static_cast<RecordArray*>(heap_Alloc(heap, sizeof(RecordArray)));
  if (!a) return 0;
  *a = RecordArray{nullptr, elementSize, copy, free, 0, 0, growthStep, heap};
  *out = a;
  return 1;
}

int recarr_Destroy(RecordArray* array) {
  if (!array) return 0;
  if (array->free) {
    for (uint32_t i = 0; i < array->count; ++i) array->free(slot(array, i), array->heap, array->elementSize);
  }
  heap_Free(array->heap, array->data);
  heap_Free(array->heap, array);
  return 1;
}

int recarr_Add(RecordArray* array, const void* record) {
  if (!array || !record || !reserveOne(array)) return 0;
  unsigned char* s = slot(array, array->count);
  std::memcpy(s, record, array->elementSize);
  // The count rises only after the copy succeeds. After a failure the next add reuses the slot and
  // the free callback never sees it, so a copy callback must undo its own partial work.
  if (array->copy && !array->copy(record, array->heap, s)) return 0;
  ++array->count;
  return 1;
}

int recarr_RemoveAt(RecordArray* array, uint32_t index) {
  if (!array || index >= array->count) return 0;
  unsigned char* s = slot(array, index);
  if (array->free) array->free(s, array->heap, array->elementSize);
  // Closes the gap and keeps the order: removing index 1 of 5 moves 3 records down.
  std::memmove(s, s + array->elementSize, size_t(array->count - index - 1) * array->elementSize);
  --array->count;
  return 1;
}

// Takes a record's address inside the array, not a value to match. With 24-byte records, offset 48
// is index 2, while 50 is refused.
int recarr_Remove(RecordArray* array, void* record) {
  if (!array || !array->data || !record) return 0;
  auto* p = static_cast<unsigned char*>(record);
  auto* base = static_cast<unsigned char*>(array->data);
  if (p < base) return 0;
  size_t offset = size_t(p - base);
  if (offset % array->elementSize != 0 || offset / array->elementSize >= array->count) return 0;
  return recarr_RemoveAt(array, uint32_t(offset / array->elementSize));
}

uint32_t recarr_Count(const RecordArray* array) { return array ? array->count : 0; }

// Hands out a pointer into the block itself; a later add may move the block, and a removal may
// shift another record into the slot.
int recarr_At(const RecordArray* array, uint32_t index, void** out) {
  if (!array || !out || index >= array->count) return 0;
  *out = slot(array, index);
  return 1;
}

}  // extern "C"
