#pragma once
// The index map: numbers a known number of keys (node addresses, in
// practice) in the order they are added; once every key has been added the
// entries are sorted and a key's number is found by binary search. The unit
// graph's image writer numbers the nodes of a tree with it.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

typedef struct IndexMapEntry {
  uintptr_t key;
  uint32_t index;  // order of addition
} IndexMapEntry;

typedef struct IndexMap {
  HeapHandle heap;
  IndexMapEntry* entries;
  uint32_t capacity;
  uint32_t count;
} IndexMap;

// 0, or 10 when out of memory.
int indexmap_Create(HeapHandle heap, uint32_t capacity, IndexMap** out);
// Numbers the key; the add that fills the map sorts it by key, largest
// first. 1 when the map is already full (nothing added).
int indexmap_Add(IndexMap* map, uintptr_t key);
// The key's number, or -1. A full map is searched by halving; before that
// the keys added so far are compared one by one.
int32_t indexmap_Find(const IndexMap* map, uintptr_t key);
void indexmap_Destroy(IndexMap* map);

}  // extern "C"
