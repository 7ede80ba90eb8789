#pragma once
// The framework's pointer containers: PtrList (a growable array of
// pointers), PtrQueue (first in, first out over a PtrList; bounded when it
// has no growth step), PtrStack (a growable stack) and PtrArray (a
// reference-counted fixed array of elements). They never own or delete the
// objects they point to. A failed growth leaves a container unchanged.
#include "recognizer/framework/ooc_algorithms.h"
#include "recognizer/framework/ooc_object.h"

extern "C" {

typedef struct PtrList {
  HeapObject heapObject;
  void** items;
  uint32_t count;
  uint32_t capacity;    // entries
  uint32_t growthStep;  // entries
} PtrList;

typedef struct PtrQueue {
  HeapObject heapObject;
  PtrList* list;  // owned
  uint32_t capacity;
  uint32_t growthStep;  // 0: bounded by the capacity
} PtrQueue;

typedef struct PtrStack {
  HeapObject heapObject;
  uint32_t growthStep;
  uint32_t capacity;
  uint32_t count;
  void** items;
} PtrStack;

#if !QX_EDITION_CE5
// The CE 5 edition has no reference-counted objects.
typedef struct PtrArray {
  RefCounted refCounted;
  uint32_t count;
  void* data;
  uint32_t elementSize;
} PtrArray;
#endif

// An entry predicate: 0 for a match.
typedef int (*PtrPredicate)(void* item, void* context);
// Compares a stored entry with a key: 0 for a match.
typedef int (*PtrKeyCompare)(const void* entry, const void* key);

QxResult PtrList_Con(void* list, uint32_t initialCapacity, uint32_t growthStep);
QxResult PtrList_Term(void* list);
QxResult PtrList_Reserve(void* list, uint32_t entries);
QxResult PtrList_Append(void* list, void* item);
// index may be the count (appends); beyond it 0x87602007.
QxResult PtrList_InsertAt(void* list, uint32_t index, void* item);
QxResult PtrList_Prepend(void* list, void* item);
// Removes the first entry equal to item; nothing when absent.
QxResult PtrList_Remove(void* list, void* item);
// Null for an index at or beyond the count.
void* PtrList_GetAt(void* list, uint32_t index);
QxResult PtrList_SetAt(void* list, uint32_t index, void* item);
uint32_t PtrList_GetCount(void* list);
void PtrList_Clear(void* list);
// compare receives pointers to two entries.
void PtrList_Sort(void* list, OocCompare compare);
void PtrList_SortCtx(void* list, OocCompareCtx compare, void* context);
void* PtrList_Find(void* list, PtrPredicate predicate, void* context);
const ClassDescriptor* PtrList_GetClass(void);

QxResult PtrQueue_Con(void* queue, uint32_t capacity, uint32_t growthStep);
QxResult PtrQueue_Term(void* queue);
QxResult PtrQueue_Push(void* queue, void* item);
QxResult PtrQueue_Pop(void* queue);
void* PtrQueue_Front(void* queue);
int PtrQueue_IsEmpty(void* queue);
int PtrQueue_IsFull(void* queue);
uint32_t PtrQueue_GetCount(void* queue);
void* PtrQueue_GetAt(void* queue, uint32_t index);
QxResult PtrQueue_SetAt(void* queue, uint32_t index, void* item);
void PtrQueue_Sort(void* queue, OocCompare compare);
// The first index whose entry equals key (or matches it by compare); the count when none.
uint32_t PtrQueue_IndexOf(void* queue, const void* key, PtrKeyCompare compare);
int PtrQueue_Contains(void* queue, const void* key, PtrKeyCompare compare);
const ClassDescriptor* PtrQueue_GetClass(void);

QxResult PtrStack_Con(void* stack, uint32_t growthStep);
QxResult PtrStack_Term(void* stack);
QxResult PtrStack_Push(void* stack, void* item);
// Drops the top entry (callers read it first).
QxResult PtrStack_Pop(void* stack);
uint32_t PtrStack_IndexOf(void* stack, const void* key, PtrKeyCompare compare);
int PtrStack_Contains(void* stack, const void* key, PtrKeyCompare compare);
const ClassDescriptor* PtrStack_GetClass(void);

#if !QX_EDITION_CE5
QxResult PtrArray_Con(void* array, uint32_t count, uint32_t elementSize);
QxResult PtrArray_Term(void* array);
const ClassDescriptor* PtrArray_GetClass(void);
#endif

}  // extern "C"

namespace ooc {

// The first index below count whose entry equals key or matches it by compare.
inline uint32_t indexOf(void* const* items, uint32_t count, const void* key, PtrKeyCompare compare) {
  for (uint32_t i = 0; i < count; ++i) {
    if (items[i] == key || (compare && compare(items[i], key) == 0)) return i;
  }
  return count;
}

}  // namespace ooc
