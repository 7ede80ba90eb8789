#pragma once
// The runtime library's internal container of fixed-size records. Optional
// copy and free callbacks give each record deep-copy semantics: the array
// copies a record's bytes into its slot and lets the copy callback replace the
// pointers in it by copies of their own. Not exported.
#include "runtime/qx_types.h"

extern "C" {

// Called after the source's bytes were copied into the slot; nonzero on success.
typedef int (*RecordCopyFn)(const void* source, HeapHandle heap, void* slot);
// Releases what a record owns (not the record's slot itself).
typedef void (*RecordFreeFn)(void* record, HeapHandle heap, uint16_t elementSize);

typedef struct RecordArray {
  void* data;  // one heap block of `capacity` records, or null
  uint16_t elementSize;
  RecordCopyFn copy;
  RecordFreeFn free;
  uint32_t capacity;
  uint32_t count;
  uint16_t growthStep;
  HeapHandle heap;
} RecordArray;

// Every function answers 1 on success and 0 on failure.
int recarr_Create(HeapHandle heap, uint16_t elementSize, RecordCopyFn copy, RecordFreeFn free, uint16_t growthStep,
                  RecordArray** out);
int recarr_Destroy(RecordArray* array);
int recarr_Add(RecordArray* array, const void* record);
int recarr_RemoveAt(RecordArray* array, uint32_t index);
int recarr_Remove(RecordArray* array, void* record);
uint32_t recarr_Count(const RecordArray* array);
int recarr_At(const RecordArray* array, uint32_t index, void** out);

}  // extern "C"
