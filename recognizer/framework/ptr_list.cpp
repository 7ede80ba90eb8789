// PtrList: a growable array of pointers, stored through the object's slots.
#include <cstring>

#include "recognizer/framework/ptr_containers.h"

namespace {

// Keeps pointers in one contiguous block that grows as entries are added. Append and Prepend both
// go through InsertAt, which asks Reserve for room, shifts the tail and stores the entry. The
// block is obtained and freed through the object's class slots, while the entries themselves are
// only moved or compared.
PtrList* self(void* list) { return static_cast<PtrList*>(list); }

QxResult invalidArgument() { return qx::result(0x87602007); }

}  // namespace

extern "C" {

OOC_PLAIN_CLASS(PtrList, PtrList_Term)

QxResult PtrList_Con(void* list, uint32_t initialCapacity, uint32_t growthStep) {
  QxResult r = HeapObject_Con(list);
  if (r != 0) return r;
  PtrList* l = self(list);
  l->items = nullptr;
  l->count = l->capacity = 0;
  l->growthStep = growthStep;
  OOC_INSTALL_PLAIN_CLASS(list, PtrList, PtrList_Term);
  // Comes last because it reads the fields set above. If it fails, the list is left empty and can
  // still be passed to PtrList_Term.
  return PtrList_Reserve(list, initialCapacity);
}

QxResult PtrList_Term(void* list) {
  PtrList* l = self(list);
  if (l->items) ooc::slots(list).Free(list, l->items);
  l->items = nullptr;
  l->count = l->capacity = 0;
  return HeapObject_Term(list);
}

// Grows by one step or straight to the need, whichever is larger: with capacity 4 and step 4, a
// need of 5 gives 8 and a need of 20 gives 20. With step 0 the growth is exact, so each append to
// a full list reallocates.
QxResult PtrList_Reserve(void* list, uint32_t entries) {
  PtrList* l = self(list);
  if (l->capacity >= entries) return 0;
  // The sum is taken in 64 bits so that a capacity near the 32-bit limit is refused below and does
  // not wrap to a small one.
  uint64_t grown = uint64_t(l->capacity) + l->growthStep;
  if (grown < entries) grown = entries;
  if (grown > 0xFFFFFFFFu) return qx::result(0x8760200A);
  void* items = ooc::slots(list).Realloc(list, l->items, size_t(grown) * sizeof(void*));
  if (!items) return qx::result(0x8760200A);
  l->items = static_cast<void**>(items);
  l->capacity = uint32_t(grown);
  return 0;
}

QxResult PtrList_Append(void* list, void* item) { return PtrList_InsertAt(list, self(list)->count, item); }

QxResult PtrList_InsertAt(void* list, uint32_t index, void* item) {
  PtrList* l = self(list);
  if (index > l->count) return invalidArgument();
  // Without this test count + 1 would wrap to 0, and Reserve would report success without making
  // room.
  if (l->count == 0xFFFFFFFFu) return qx::result(0x8760200A);
  QxResult r = PtrList_Reserve(list, l->count + 1);
  if (r != 0) return r;
  // The block may have moved in Reserve, so items is read only now. For an append the moved length
  // is zero.
  std::memmove(l->items + index + 1, l->items + index, (l->count - index) * sizeof(void*));
  l->items[index] = item;
  ++l->count;
  return 0;
}

QxResult PtrList_Prepend(void* list, void* item) { return PtrList_InsertAt(list, 0, item); }

// Matches by pointer value alone, and a later duplicate of the same pointer stays in the list.
QxResult PtrList_Remove(void* list, void* item) {
  PtrList* l = self(list);
  const uint32_t i = ooc::indexOf(l->items, l->count, item, nullptr);
  if (i == l->count) return 0;
  std::memmove(l->items + i, l->items + i + 1, (l->count - i - 1) * sizeof(void*));
  --l->count;
  return 0;
}

void* PtrList_GetAt(void* list, uint32_t index) {
  PtrList* l = self(list);
  return index < l->count ? l->items[index] : nullptr;
}

QxResult PtrList_SetAt(void* list, uint32_t index, void* item) {
  PtrList* l = self(list);
  if (index >= l->count) return invalidArgument();
  l->items[index] = item;
  return 0;
}

uint32_t PtrList_GetCount(void* list) { return self(list)->count; }

// Keeps the block and its capacity, so refilling up to the old size needs no allocation.
void PtrList_Clear(void* list) { self(list)->count = 0; }

// Entries that compare equal may change their relative order, since the quicksort is not stable.
void PtrList_Sort(void* list, OocCompare compare) {
  PtrList* l = self(list);
  if (l->count) ooc_QSort(l->items, l->count, sizeof(void*), compare);
}

void PtrList_SortCtx(void* list, OocCompareCtx compare, void* context) {
  PtrList* l = self(list);
  if (l->count) ooc_QSortCtx2(l->items, l->count, sizeof(void*), context, compare);
}

// A null result means no match, but it is also what a matching null entry gives.
void* PtrList_Find(void* list, PtrPredicate predicate, void* context) {
  PtrList* l = self(list);
  for (uint32_t i = 0; i < l->count; ++i) {
    if (predicate(l->items[i], context) == 0) return l->items[i];
  }
  return nullptr;
}

}  // extern "C"
