// The grammar's tag list, sorted name list and sorted entry-item list.
#include <cstring>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

// Entry order: element count, then the elements' names in order.
int compareEntry(GrmItem* const* elements, uint32_t count, const GrmEntryItem* e) {
  // Deciding on the count first means the loop below reads only lists of equal length. A list of
  // one element sorts before any list of two, whatever the names are.
  if (count != e->elementCount) return count < e->elementCount ? -1 : 1;
  for (uint32_t i = 0; i < count; ++i) {
    // Names alone decide, not item addresses, so different items with the same names in the same
    // order find the same entry.
    const int c = grm::wideCompare(grm::itemName(elements[i]), grm::itemName(e->elements[i]));
    if (c) return c;
  }
  return 0;
}

// Binary search for the first entry that does not sort before the given list. With 3 entries that
// all sort before it, lo goes 0, 2, 3 and the result equals entryCount, so callers test the bound
// before they index.
uint32_t entryPosition(const GrmHandle* g, GrmItem* const* elements, uint32_t count) {
  uint32_t lo = 0, hi = g->entryCount;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (compareEntry(elements, count, g->entries[mid]) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Finds the place of an existing name or the place where a new one keeps the list sorted; it can
// equal nameCount.
uint32_t namePosition(const GrmHandle* g, const char16_t* name) {
  uint32_t lo = 0, hi = g->nameCount;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (grm::wideCompare(name, g->names[mid]->name) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The array must already have room for one more pointer, which callers get from reserveOne. With 4
// items and position 1, three pointers move up; at the end of the list nothing moves.
template <class T>
void insertAt(T** array, uint32_t* count, uint32_t at, T* item) {
  std::memmove(array + at + 1, array + at, (*count - at) * sizeof(T*));
  array[at] = item;
  ++*count;
}

// Makes tags as well as name items, told apart by kind. The name is a copy owned by the new item,
// and freeNamed releases both.
GrmTag* newNamed(GrmHandle* g, uint32_t kind, const char16_t* name) {
  auto* t = static_cast<GrmTag*>(heap_Calloc(grm::heapOf(g), 1, sizeof(GrmTag)));
  if (!t) return nullptr;
  t->kind = kind;
  t->name = grm::wideCopy(g, name);
  if (!t->name) {
    heap_Free(grm::heapOf(g), t);
    return nullptr;
  }
  return t;
}

void freeNamed(GrmHandle* g, GrmTag* t) {
  heap_Free(grm::heapOf(g), t->name);
  heap_Free(grm::heapOf(g), t);
}

}  // namespace

extern "C" {

// Tags are appended in creation order without a search, so two calls with the same name make two
// tags.
QxResult GrmCreateTag(GrmHandle* grammar, const char16_t* name, GrmTag** tag) {
  if (!grammar) return grm::kGrmNullGrammar;
  *tag = nullptr;
  GrmTag* t = newNamed(grammar, kGrmItemTag, name);
  auto* grown = t ? static_cast<GrmTag**>(
                        heap_Realloc(grm::heapOf(grammar), grammar->tags, (grammar->tagCount + 1) * sizeof(GrmTag*)))
                  : nullptr;
  // A failed reallocation leaves the old tag array valid and still held by the grammar, so only
  // the new tag is undone.
  if (!grown) {
    if (t) freeNamed(grammar, t);
    return grm::kGrmBodyNoMemory;
  }
  grammar->tags = grown;
  grammar->tags[grammar->tagCount++] = t;
  *tag = t;
  return 0;
}

QxResult GrmFindOrCreateName(GrmHandle* grammar, const char16_t* name, GrmNameItem** item) {
  if (!grammar) return grm::kGrmNullGrammar;
  const uint32_t at = namePosition(grammar, name);
  if (at < grammar->nameCount && grm::wideEqual(grammar->names[at]->name, name)) {
    *item = grammar->names[at];
    return 0;
  }
  *item = nullptr;
  GrmNameItem* n = newNamed(grammar, kGrmItemName, name);
  // Growing the list may move it, but the position found earlier is an index and stays right.
  if (!n || !grm::reserveOne(grammar, reinterpret_cast<void***>(&grammar->names), grammar->nameCount,
                             &grammar->nameCapacity, 10)) {
    if (n) freeNamed(grammar, n);
    return grm::kGrmBodyNoMemory;
  }
  insertAt(grammar->names, &grammar->nameCount, at, n);
  *item = n;
  return 0;
}

QxResult GrmGetEntryItem(GrmHandle* grammar, GrmItem* const* elements, uint32_t count, GrmEntryItem** item) {
  if (!grammar) return grm::kGrmNullGrammar;
  const uint32_t at = entryPosition(grammar, elements, count);
  if (at < grammar->entryCount && compareEntry(elements, count, grammar->entries[at]) == 0) {
    *item = grammar->entries[at];
    return 0;
  }
  *item = nullptr;
  HeapHandle heap = grm::heapOf(grammar);
  auto* e = static_cast<GrmEntryItem*>(heap_Calloc(heap, 1, sizeof(GrmEntryItem)));
  // An empty list still gets one place, so a null array can only mean that memory ran out.
  if (e) e->elements = static_cast<GrmItem**>(heap_Alloc(heap, (count ? count : 1) * sizeof(GrmItem*)));
  if (!e || !e->elements ||
      !grm::reserveOne(grammar, reinterpret_cast<void***>(&grammar->entries), grammar->entryCount,
                       &grammar->entryCapacity, 10)) {
    if (e) heap_Free(heap, e->elements);
    heap_Free(heap, e);
    return grm::kGrmBodyNoMemory;
  }
  e->kind = kGrmItemEntry;
  e->owner = grammar;
  e->elementCount = count;
  // Only the pointers are copied. The caller's array may go afterwards, but the items must outlive
  // the entry, because later searches read their names.
  if (count) std::memcpy(e->elements, elements, count * sizeof(GrmItem*));
  insertAt(grammar->entries, &grammar->entryCount, at, e);
  *item = e;
  return 0;
}

QxResult GrmRemoveEntryItem(GrmHandle* grammar, GrmItem* const* elements, uint32_t count) {
  if (!grammar) return grm::kGrmNullGrammar;
  const uint32_t at = entryPosition(grammar, elements, count);
  // A list that has no entry counts as already removed and gives 0.
  if (at >= grammar->entryCount || compareEntry(elements, count, grammar->entries[at]) != 0) return 0;
  GrmEntryItem* e = grammar->entries[at];
  // Closes the gap to keep the order that the binary search relies on. With 5 entries and position
  // 1, three pointers move down.
  std::memmove(grammar->entries + at, grammar->entries + at + 1, (grammar->entryCount - at - 1) * sizeof(void*));
  --grammar->entryCount;
  // The pointer array belongs to the entry and goes with it; the items it pointed to stay.
  heap_Free(grm::heapOf(grammar), e->elements);
  heap_Free(grm::heapOf(grammar), e);
  return 0;
}

}  // extern "C"
