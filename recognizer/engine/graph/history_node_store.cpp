// The history node store.
#include "recognizer/engine/graph/history_node_store.h"

#include <cstring>

#include "recognizer/engine/graph/graph_status.h"
#include "runtime/qx_heap.h"

namespace {

// Keeps reference-counted history nodes in a table of pointer-sized slots, where a used slot holds
// a node's address and a free one the number of the next free slot. New nodes take the head of
// that free list before the table is extended. Setting a predecessor takes a reference on it, and
// releasing a node's last reference passes on to its predecessors and puts its slot back. Clearing
// frees whatever is still in the table, whatever its count.
constexpr uint32_t kMaxSlots = 0xFFFF;  // slot numbers are u16 and 0xFFFF marks "none"

HistoryNode** predecessors(const HistoryNode* node) {
  return reinterpret_cast<HistoryNode**>(const_cast<HistoryNode*>(node) + 1);
}

// The scores follow the k pointers, so node->k must be set before this is used.
uint16_t* scores(const HistoryNode* node) { return reinterpret_cast<uint16_t*>(predecessors(node) + node->k); }

size_t nodeBytes(uint32_t k) { return sizeof(HistoryNode) + k * (sizeof(HistoryNode*) + sizeof(uint16_t)); }

uintptr_t* slotAt(const HistoryNodeStore* s, uint32_t index) {
  void* e = nullptr;
  return pagedarray_Get(s->slots, index, &e) == 0 ? static_cast<uintptr_t*>(e) : nullptr;
}

}  // namespace

extern "C" {

int histstore_Create(HeapHandle heap, HistoryNodeStore** out) {
  *out = nullptr;
  auto* s = static_cast<HistoryNodeStore*>(heap_Calloc(heap, 1, sizeof(HistoryNodeStore)));
  if (!s) return graphstatus::kNoMemory;
  s->heap = heap;
  s->freeHead = kHistNoFreeSlot;
  if (pagedarray_Create(heap, sizeof(uintptr_t), kHistSlotsPerPage, &s->slots)) {
    heap_Free(heap, s);
    return graphstatus::kNoMemory;
  }
  *out = s;
  return 0;
}

void histstore_Clear(HistoryNodeStore* store) {
  // Free slots hold numbers, not nodes: clear them first. The walk is bounded
  // by the slot count.
  const uint32_t used = store->slots->used;
  uint32_t next = store->freeHead;
  for (uint32_t steps = 0; next != kHistNoFreeSlot && steps < used; ++steps) {
    uintptr_t* slot = slotAt(store, next);
    if (!slot) break;
    next = uint32_t(*slot & 0xFFFF);
    *slot = 0;
  }
  for (uint32_t i = 0; i < used; ++i) {
    uintptr_t* slot = slotAt(store, i);
    // Reference counts are ignored here, as all nodes go together; node pointers held elsewhere
    // are dangling afterwards.
    if (*slot) heap_Free(store->heap, reinterpret_cast<void*>(*slot));
  }
  pagedarray_Clear(store->slots);
  store->freeHead = kHistNoFreeSlot;
}

void histstore_Destroy(HistoryNodeStore* store) {
  if (!store) return;
  histstore_Clear(store);
  pagedarray_Destroy(store->slots);
  heap_Free(store->heap, store);
}

// The node starts with no references, and histstore_Release ignores it until histstore_AddRef or
// histstore_SetPredecessor has given it one. Without that it stays until the store is cleared.
int histstore_NewNode(HistoryNodeStore* store, uint32_t k, uint16_t value16, uint32_t value32, HistoryNode** out) {
  *out = nullptr;
  if (k > kHistMaxPredecessors) return 1;
  const bool reuse = store->freeHead != kHistNoFreeSlot;
  if (!reuse && store->slots->used >= kMaxSlots) return graphstatus::kCountOverflow;
  // Allocating the node before touching the free list means a failure here leaves the store
  // unchanged.
  auto* node = static_cast<HistoryNode*>(heap_Alloc(store->heap, nodeBytes(k)));
  if (!node) return graphstatus::kNoMemory;
  uintptr_t* slot = nullptr;
  uint32_t index = store->freeHead;
  if (reuse) {
    slot = slotAt(store, index);
    // The reused slot still holds the number of the next free one, which becomes the new head.
    store->freeHead = uint16_t(*slot & 0xFFFF);
  } else {
    void* e = nullptr;
    if (pagedarray_Append(store->slots, &e, &index)) {
      heap_Free(store->heap, node);
      return graphstatus::kNoMemory;
    }
    slot = static_cast<uintptr_t*>(e);
  }
  // Filling with 0xFF gives every score its unset value 0xFFFF; the other fields are then written
  // over.
  std::memset(node, 0xFF, nodeBytes(k));
  node->refs = 0;
  node->k = uint16_t(k);
  node->value32 = value32;
  node->value16 = value16;
  node->slot = uint16_t(index);
  node->releaseNext = nullptr;
  // Unset predecessors are empty, so a release never follows them.
  for (uint32_t i = 0; i < k; ++i) predecessors(node)[i] = nullptr;
  *slot = reinterpret_cast<uintptr_t>(node);
  *out = node;
  return 0;
}

const HistoryNode* histstore_NodeAt(const HistoryNodeStore* store, uint32_t slot) {
  const uintptr_t* at = slot < store->slots->used ? slotAt(store, slot) : nullptr;
  // A free slot holds the number of the next free one, never an address.
  if (!at || *at <= kMaxSlots) return nullptr;
  const auto* node = reinterpret_cast<const HistoryNode*>(*at);
  // The node's own slot number must agree with the slot it was found in.
  return node->slot == slot ? node : nullptr;
}

int histstore_GetPredecessor(const HistoryNode* node, uint32_t i, uint16_t* score, HistoryNode** predecessor) {
  if (i >= node->k) return 1;
  *score = scores(node)[i];
  *predecessor = predecessors(node)[i];
  return 0;
}

int histstore_SetPredecessor(HistoryNodeStore* store, HistoryNode* node, uint32_t i, uint16_t score,
                             HistoryNode* predecessor) {
  if (i >= node->k) return 1;
  // The new reference is taken before the old one is dropped, so setting the same predecessor
  // again cannot free it when this link is its only reference.
  histstore_AddRef(store, predecessor);
  HistoryNode* old = predecessors(node)[i];
  predecessors(node)[i] = predecessor;
  scores(node)[i] = score;
  histstore_Release(store, old);
  return 0;
}

void histstore_AddRef(HistoryNodeStore*, HistoryNode* node) {
  if (node) ++node->refs;
}

void histstore_Release(HistoryNodeStore* store, HistoryNode* node) {
  if (!node || node->refs == 0) return;
  if (--node->refs) return;
  // Nodes reaching 0 are collected in a list through the nodes themselves,
  // so a long chain of histories is released without deep recursion.
  node->releaseNext = nullptr;
  HistoryNode* work = node;
  while (work) {
    HistoryNode* n = work;
    work = n->releaseNext;
    for (uint32_t i = 0; i < n->k; ++i) {
      HistoryNode* p = predecessors(n)[i];
      // A predecessor named twice in one node loses two references but is queued once, when its
      // count reaches 0.
      if (p && p->refs && --p->refs == 0) {
        p->releaseNext = work;
        work = p;
      }
    }
    uintptr_t* slot = slotAt(store, n->slot);
    // Slots are reused last in, first out: after slots 3 and then 5 are freed, slot 5 holds 3 and
    // the head is 5. The slot number is read before the node is freed.
    if (slot) *slot = store->freeHead;
    store->freeHead = n->slot;
    heap_Free(store->heap, n);
  }
}

}  // extern "C"
