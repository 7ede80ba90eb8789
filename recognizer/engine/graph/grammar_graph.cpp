// The grammar graph's nodes and the queries of the search.
#include "recognizer/engine/graph/grammar_graph.h"

#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graph/graph_status.h"
#include "runtime/qx_heap.h"

namespace {

// Builds and tears down the grammar graph and answers which words may follow a node. Each node
// record comes from the graph's pool and is entered in the node list, where its position is its
// index; sets and sequence records hang off the nodes and are released through them. A successor
// query runs from grgraph_CollectSuccessors, which filters candidates by the active bit, to
// grgraph_IsSuccessor, which walks the class nodes, and on to a search within one set. The answers
// gather in one list owned by the graph, so each call overwrites the last.
constexpr uint32_t kResultCapacity = 10;
constexpr uint32_t kResultStep = 10;
constexpr uint32_t kNodeListStep = 100;

bool isClass(const GrammarNode* n) { return n && (n->word & kGrClassBit); }

// Searches the items from `from` on: by halving when the set is sorted by
// address, else one by one.
bool holds(const NodeSet* set, uint32_t from, const GrammarNode* candidate) {
  const uint32_t count = set->header & kGrSetCountMask;
  if (!(set->header & kGrSetSortedByAddress)) {
    for (uint32_t i = from; i < count; ++i)
      if (set->items[i] == candidate) return true;
    return false;
  }
  // Signed bounds let hi fall below zero: an empty set starts with lo 0 and hi -1, and the loop
  // does not run. The search begins at `from` because the class nodes at the front are not in
  // address order with the rest.
  int64_t lo = from, hi = int64_t(count) - 1;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    if (set->items[mid] == candidate) return true;
    if (set->items[mid] < candidate)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

}  // namespace

extern "C" {

QxResult grgraph_Create(HeapHandle heap, GrammarGraph** out) {
  *out = nullptr;
  auto* g = static_cast<GrammarGraph*>(heap_Calloc(heap, 1, sizeof(GrammarGraph)));
  if (!g) return graphstatus::kOutOfMemory;
  g->heap = heap;
  fastallo_Init(&g->pool, heap, graphblock::kPoolBlockBytes);
  // When the first call fails the second is skipped, so nodes is still null from the zeroed
  // allocation and grgraph_Destroy passes over its node loop.
  if (ptrvec_Create(heap, kResultCapacity, kResultStep, &g->results) ||
      ptrvec_Create(heap, 0, kNodeListStep, &g->nodes)) {
    grgraph_Destroy(g);
    return graphstatus::kOutOfMemory;
  }
  *out = g;
  return 0;
}

void grgraph_Destroy(GrammarGraph* graph) {
  if (!graph) return;
  if (graph->nodes) {
    for (uint32_t i = 0; i < graph->nodes->count; ++i) {
      auto* n = static_cast<GrammarNode*>(graph->nodes->data[i]);
      if (!n) continue;
      // Sets above the pool's limit live on the heap.
      grgraph_SetFree(graph, n->successors);
      if (n->word & kGrClassBit) grgraph_SetFree(graph, static_cast<NodeSet*>(n->second));
      grgraph_SequenceFree(graph, n);
    }
  }
  ptrvec_Destroy(graph->nodes);
  ptrvec_Destroy(graph->results);
  // Node records are not given back singly; they go with the pool, so this must come after the
  // last read of a node.
  fastallo_FreeAll(&graph->pool);
  heap_Free(graph->heap, graph);
}

QxResult grgraph_NewNode(GrammarGraph* graph, GrammarNode** out) {
  *out = nullptr;
  // Removed nodes leave null places that still count, so their indices are not handed out again
  // before grgraph_Compact. The largest index, 0xFFFFFF, just fills the 24 index bits.
  const uint32_t index = graph->nodes->count;
  if (index >= kGrMaxNodes) return graphstatus::kCountOverflow;
  auto* n = static_cast<GrammarNode*>(graphblock::take(&graph->pool, sizeof(GrammarNode)));
  if (!n) return graphstatus::kOutOfMemory;
  *n = GrammarNode{kGrActiveBit | index, nullptr, nullptr};
  if (ptrvec_Push(graph->nodes, n)) {
    graphblock::give(&graph->pool, n, sizeof(GrammarNode));
    return graphstatus::kOutOfMemory;
  }
  *out = n;
  return 0;
}

void grgraph_SetStart(GrammarGraph* graph, GrammarNode* node) { graph->start = node; }
void grgraph_SetEnd(GrammarGraph* graph, GrammarNode* node) { graph->end = node; }
uint32_t grgraph_NodeCount(const GrammarGraph* graph) { return graph->nodes->count; }

GrammarNode* grgraph_NodeAt(const GrammarGraph* graph, uint32_t index) {
  return index < graph->nodes->count ? static_cast<GrammarNode*>(graph->nodes->data[index]) : nullptr;
}

void grgraph_ClearActive(GrammarGraph* graph) {
  for (uint32_t i = 0; i < graph->nodes->count; ++i)
    if (auto* n = static_cast<GrammarNode*>(graph->nodes->data[i])) n->word &= ~kGrActiveBit;
}

void grgraph_SetActive(GrammarGraph* graph) {
  for (uint32_t i = 0; i < graph->nodes->count; ++i)
    if (auto* n = static_cast<GrammarNode*>(graph->nodes->data[i])) n->word |= kGrActiveBit;
}

int grgraph_IsSuccessor(const GrammarNode* node, const GrammarNode* candidate) {
  // Class nodes may list one another in a cycle: each is followed once, from
  // a bounded work list, so the test always ends.
  const GrammarNode* pending[kGrMaxClassVisits];
  const GrammarNode* seen[kGrMaxClassVisits];
  uint32_t pendingCount = 0, seenCount = 0;
  pending[pendingCount++] = node;
  seen[seenCount++] = node;
  while (pendingCount) {
    const GrammarNode* n = pending[--pendingCount];
    const NodeSet* s = n ? n->successors : nullptr;
    if (!s) continue;
    const uint32_t count = s->header & kGrSetCountMask;
    uint32_t i = 0;
    // Leaves i at the first item that is no class node, where the direct search begins. Example:
    // for a set [C, w1] with C's successors [w2], the candidate w2 is missed in the first round,
    // then found when C is taken from pending.
    for (; i < count && isClass(s->items[i]); ++i) {
      const GrammarNode* c = s->items[i];
      if (!(c->word & kGrActiveBit) || seenCount == kGrMaxClassVisits) continue;
      bool known = false;
      for (uint32_t k = 0; k < seenCount && !known; ++k) known = seen[k] == c;
      if (known) continue;
      seen[seenCount++] = c;
      // Each push is paired with one on seen, so pending cannot outgrow its equal size; the
      // starting node takes one of the 64 places.
      pending[pendingCount++] = c;
    }
    if (holds(s, i, candidate)) return 1;
  }
  return 0;
}

int grgraph_CollectSuccessors(GrammarGraph* graph, const GrammarNode* node, GrammarNode* const* candidates,
                              uint32_t candidateCount, GrammarNode*** outList, uint32_t* outCount) {
  PtrVector* list = graph->results;
  ptrvec_Clear(list);
  int status = 0;
  for (uint32_t i = 0; i < candidateCount && status == 0; ++i) {
    GrammarNode* c = candidates[i];
    if (!c || !(c->word & kGrActiveBit)) continue;
    if (node) {
      if (grgraph_IsSuccessor(node, c)) status = ptrvec_Push(list, c);
    } else if (c == graph->start) {
      status = ptrvec_Push(list, c);
      break;
    }
  }
  // A failed push must not leave the caller with half an answer that looks complete.
  if (status) ptrvec_Clear(list);
  *outList = reinterpret_cast<GrammarNode**>(list->data);
  *outCount = list->count;
  return status;
}

}  // extern "C"
