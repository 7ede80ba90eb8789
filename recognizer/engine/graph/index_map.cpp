// The index map.
#include "recognizer/engine/graph/index_map.h"

#include "recognizer/engine/graph/graph_status.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "runtime/qx_heap.h"

namespace {

// Largest key first.
int compareDescending(const void* a, const void* b) {
  // Keys are compared, not subtracted, since their difference may not fit the int result.
  const uintptr_t ka = static_cast<const IndexMapEntry*>(a)->key, kb = static_cast<const IndexMapEntry*>(b)->key;
  return ka > kb ? -1 : ka < kb ? 1 : 0;
}

}  // namespace

extern "C" {

int indexmap_Create(HeapHandle heap, uint32_t capacity, IndexMap** out) {
  *out = nullptr;
  auto* map = static_cast<IndexMap*>(heap_Calloc(heap, 1, sizeof(IndexMap)));
  if (!map) return graphstatus::kNoMemory;
  map->heap = heap;
  // With capacity 0 the map counts as full from the start: adds return 1 and lookups find nothing.
  map->capacity = capacity;
  if (capacity) {
    map->entries = static_cast<IndexMapEntry*>(heap_Calloc(heap, capacity, sizeof(IndexMapEntry)));
    if (!map->entries) {
      heap_Free(heap, map);
      return graphstatus::kNoMemory;
    }
  }
  *out = map;
  return graphstatus::kOk;
}

int indexmap_Add(IndexMap* map, uintptr_t key) {
  if (map->count == map->capacity) return 1;
  map->entries[map->count] = IndexMapEntry{key, map->count};
  // Sorting moves the entries, but each carries its number along. Keys 30, 50, 40 get 0, 1, 2; at
  // capacity 3 they are stored as 50, 40, 30, and looking up 30 still gives 0.
  if (++map->count == map->capacity) ooc_QSort(map->entries, map->count, sizeof(IndexMapEntry), &compareDescending);
  return graphstatus::kOk;
}

int32_t indexmap_Find(const IndexMap* map, uintptr_t key) {
  // The entries stay in order of addition until the map is full, so halving would miss keys.
  if (map->count < map->capacity) {
    for (uint32_t i = 0; i < map->count; ++i)
      if (map->entries[i].key == key) return int32_t(map->entries[i].index);
    return -1;
  }
  // The comparison reads only the key, so the probe's index does not matter.
  const IndexMapEntry probe{key, 0};
  const auto* found = static_cast<const IndexMapEntry*>(
      ooc_BSearch(&probe, map->entries, map->count, sizeof(IndexMapEntry), &compareDescending, nullptr));
  return found ? int32_t(found->index) : -1;
}

void indexmap_Destroy(IndexMap* map) {
  if (!map) return;
  heap_Free(map->heap, map->entries);
  heap_Free(map->heap, map);
}

}  // extern "C"
