// The N-best builder's record, its final queue and the path list.
#include <cstring>
#include <utility>

#include "recognizer/engine/graph/graph_status.h"
#include "recognizer/engine/graph/nbest.h"
#include "runtime/qx_heap.h"

namespace {

// Sets up and frees the N-best builder and its path list, and keeps the n lowest-keyed finals in a
// bounded max-heap. While finals are pushed, the highest key sits at index 0, where one comparison
// tells a full queue whether a newcomer belongs. Extraction later sorts the entries and sets
// sorted, after which pushes are ignored. The path list has to be attached with nbest_SetPathList
// before extraction. The builder borrows that list and the ring, and nbest_Destroy frees neither.
uint32_t parentOf(uint32_t i) { return (i - 1) / 2; }

}  // namespace

extern "C" {

QxResult nbest_Create(HeapHandle heap, uint32_t mode, uint16_t n, const BacktraceRing* ring, uint32_t scoreOffset,
                      uint16_t keepCount, uint16_t penalty, NBestBuilder** out) {
  *out = nullptr;
  auto* b = static_cast<NBestBuilder*>(heap_Calloc(heap, 1, sizeof(NBestBuilder)));
  if (!b) return graphstatus::kOutOfMemory;
  // With n zero the entries stay null and the capacity zero, which makes finalq_Push return at
  // once.
  if (n) {
    b->finals.entries = static_cast<FinalEntry*>(heap_Calloc(heap, n, sizeof(FinalEntry)));
    if (!b->finals.entries) {
      heap_Free(heap, b);
      return graphstatus::kOutOfMemory;
    }
  }
  b->state = 1;
  b->heap = heap;
  b->ring = ring;
  b->n = n;
  b->mode = mode;
  b->scoreOffset = scoreOffset;
  b->finals.capacity = n;
  b->finals.keepCount = keepCount;
  b->finals.penalty = penalty;
  *out = b;
  return 0;
}

void nbest_Destroy(NBestBuilder* builder) {
  if (!builder) return;
  heap_Free(builder->heap, builder->finals.entries);
  heap_Free(builder->heap, builder);
}

FinalQueue* nbest_FinalQueue(NBestBuilder* builder) { return &builder->finals; }

void nbest_SetPathList(NBestBuilder* builder, NBestPathList* paths) { builder->paths = paths; }

// A lower key is better. With capacity 3 and keys 9, 4 and 7 held, a push of 5 evicts 9 and leaves
// 7 at the top, while a push of 9 or more is dropped.
void finalq_Push(FinalQueue* q, uint32_t element, uint16_t key, uint16_t aux) {
  if (q->capacity == 0 || q->sorted) return;
  FinalEntry* e = q->entries;
  if (q->count == q->capacity) {
    if (key >= e[0].key) return;
    // The worst leaves: the last entry moves to the top and sinks.
    e[0] = e[--q->count];
    for (uint32_t i = 0;;) {
      uint32_t larger = 2 * i + 1;
      if (larger >= q->count) break;
      if (larger + 1 < q->count && e[larger + 1].key > e[larger].key) ++larger;
      if (e[larger].key <= e[i].key) break;
      std::swap(e[i], e[larger]);
      i = larger;
    }
  }
  uint32_t i = q->count++;
  e[i] = FinalEntry{element, key, aux};
  while (i > 0 && e[i].key > e[parentOf(i)].key) {
    std::swap(e[i], e[parentOf(i)]);
    i = parentOf(i);
  }
}

int pathlist_Create(HeapHandle heap, uint16_t capacity, NBestPathList** out) {
  *out = nullptr;
  auto* list = static_cast<NBestPathList*>(heap_Calloc(heap, 1, sizeof(NBestPathList)));
  if (!list) return graphstatus::kNoMemory;
  list->heap = heap;
  list->capacity = capacity;
  if (capacity) {
    list->paths = static_cast<NBestPath**>(heap_Calloc(heap, capacity, sizeof(NBestPath*)));
    if (!list->paths) {
      heap_Free(heap, list);
      return graphstatus::kNoMemory;
    }
  }
  *out = list;
  return 0;
}

int pathlist_NewPath(NBestPathList* list, uint16_t wordCount, NBestPath** out) {
  *out = nullptr;
  if (list->count >= list->capacity) return 1;
  // The words follow the record in the same block, so one heap_Free per path releases both.
  const size_t bytes = sizeof(NBestPath) + size_t(wordCount) * sizeof(NBestWord);
  auto* path = static_cast<NBestPath*>(heap_Calloc(list->heap, 1, bytes));
  if (!path) return graphstatus::kNoMemory;
  // Extraction finds the path a deviation leaves by this index, so entries keep the order in which
  // they were added.
  list->paths[list->count++] = path;
  *out = path;
  return 0;
}

void pathlist_Destroy(NBestPathList* list) {
  if (!list) return;
  for (uint32_t i = 0; i < list->count; ++i) heap_Free(list->heap, list->paths[i]);
  heap_Free(list->heap, list->paths);
  heap_Free(list->heap, list);
}

}  // extern "C"
