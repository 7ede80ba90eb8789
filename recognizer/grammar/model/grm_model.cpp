// Nodes, item names, wide strings and array growth of the grammar store.
#include "recognizer/grammar/model/grm_model.h"

#include <cstring>

#include "runtime/qx_heap.h"

namespace grm {

// Supplies the building blocks of the grammar store: item names, nodes with their successor
// arrays, wide strings and growing pointer arrays. Memory comes from the heap of the grammar's
// resource record, so a block must be freed with the same grammar it was made with. An item's kind
// word decides which record it is read as.
const char16_t* itemName(const GrmItem* item) {
  switch (item->kind) {
    case kGrmItemWord: return reinterpret_cast<const GrmWord*>(item)->text;
    case kGrmItemRule: return reinterpret_cast<const GrmRule*>(item)->name;
    case kGrmItemTag:
    case kGrmItemName: return reinterpret_cast<const GrmTag*>(item)->name;
    default: return nullptr;
  }
}

GrmNode* newNode(GrmHandle* g, GrmItem* item, uint32_t flags) {
  auto* n = static_cast<GrmNode*>(heap_Calloc(heapOf(g), 1, sizeof(GrmNode)));
  if (!n) return nullptr;
  n->item = item;
  // Masking keeps stray bits out of the successor count, which starts at 0 in the upper 24 bits.
  n->flagsAndCount = flags & 0xFFu;
  return n;
}

void freeNode(GrmHandle* g, GrmNode* node) {
  if (!node) return;
  // The item stays: a node only points to it, and other nodes may carry the same one.
  heap_Free(heapOf(g), node->successors);
  heap_Free(heapOf(g), node);
}

bool addSuccessor(GrmHandle* g, GrmNode* from, GrmNode* to) {
  const uint32_t count = successorCount(from);
  // The array is kept at exactly the successor count, so each addition reallocates. With
  // flagsAndCount 0x203 (flags 3, two successors) it grows to three entries and the word becomes
  // 0x303.
  auto* grown = static_cast<GrmNode**>(heap_Realloc(heapOf(g), from->successors, (count + 1) * sizeof(GrmNode*)));
  if (!grown) return false;
  grown[count] = to;
  from->successors = grown;
  setSuccessorCount(from, count + 1);
  return true;
}

size_t wideLength(const char16_t* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// A null string compares as an empty one, so null and "" are equal; a string sorts before its own
// extensions because the terminator is the smallest unit.
int wideCompare(const char16_t* a, const char16_t* b) {
  static const char16_t kEmpty[1] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

bool wideEqual(const char16_t* a, const char16_t* b) { return wideCompare(a, b) == 0; }

char16_t* wideCopy(GrmHandle* g, const char16_t* s) {
  const size_t n = wideLength(s);
  auto* copy = static_cast<char16_t*>(heap_Alloc(heapOf(g), (n + 1) * sizeof(char16_t)));
  if (!copy) return nullptr;
  if (n) std::memcpy(copy, s, n * sizeof(char16_t));
  copy[n] = 0;
  return copy;
}

bool reserveOne(GrmHandle* g, void*** array, uint32_t count, uint32_t* capacity, uint32_t step) {
  if (count < *capacity && *array) return true;
  // With count and capacity 10 and a step of 8, the new capacity is 18. Both outputs change only
  // after the reallocation succeeds, so on failure the old array stays usable.
  const uint32_t grown = count + step;
  void* block = heap_Realloc(heapOf(g), *array, grown * sizeof(void*));
  if (!block) return false;
  *array = static_cast<void**>(block);
  *capacity = grown;
  return true;
}

}  // namespace grm
