#pragma once
// The history node store: reference-counted nodes that rank up to K
// predecessor nodes with a score each, kept in a slot table with a free
// list. The graph decoder's set-up creates it, every start empties it.
#include <cstdint>

#include "recognizer/engine/tos/paged_array.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct HistoryNode HistoryNode;

struct HistoryNode {
  uint16_t refs;   // 0 at creation
  uint16_t k;      // predecessor capacity, below 256
  uint32_t value32;
  uint16_t value16;
  uint16_t slot;   // index in the slot table
  HistoryNode* releaseNext;  // the release's work list
  // Then k predecessor pointers (null until set) and k u16 scores (0xFFFF until set).
};

typedef struct HistoryNodeStore {
  HeapHandle heap;
  PagedArray* slots;  // pointer-sized slots, 100 per page
  uint16_t freeHead;  // kHistNoFreeSlot when none
} HistoryNodeStore;

enum : uint32_t {
  kHistSlotsPerPage = 100,
  kHistNoFreeSlot = 0xFFFF,
  kHistMaxPredecessors = 255,
};

// 0 or 10.
int histstore_Create(HeapHandle heap, HistoryNodeStore** out);
// Frees every node still in a slot and empties the slot table.
void histstore_Clear(HistoryNodeStore* store);
void histstore_Destroy(HistoryNodeStore* store);
// A node with room for k predecessors in a free or new slot: 10 when out of
// memory, 1 for k above 255, 270 when every one of the 65535 slots is taken.
int histstore_NewNode(HistoryNodeStore* store, uint32_t k, uint16_t value16, uint32_t value32, HistoryNode** out);
// The node in a slot, or null for a free slot or one beyond the table.
const HistoryNode* histstore_NodeAt(const HistoryNodeStore* store, uint32_t slot);
// The i-th predecessor and its score; 1 when i is not below k.
int histstore_GetPredecessor(const HistoryNode* node, uint32_t i, uint16_t* score, HistoryNode** predecessor);
// Stores both; a non-null predecessor gains a reference (the one it replaces
// is released). 1 when i is not below k.
int histstore_SetPredecessor(HistoryNodeStore* store, HistoryNode* node, uint32_t i, uint16_t score,
                             HistoryNode* predecessor);
void histstore_AddRef(HistoryNodeStore* store, HistoryNode* node);
// One reference less; a node reaching 0 releases its predecessors, is freed
// and its slot goes on the free list. Null is ignored.
void histstore_Release(HistoryNodeStore* store, HistoryNode* node);

}  // extern "C"
