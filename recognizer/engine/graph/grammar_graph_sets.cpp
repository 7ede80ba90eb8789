// The node sets of the grammar graph.
#include <cstring>

#include "recognizer/engine/graph/grammar_graph.h"
#include "recognizer/engine/graph/grammar_graph_internal.h"
#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graph/graph_status.h"
#include "recognizer/framework/ooc_algorithms.h"

namespace {

// Builds, sorts, grows and shrinks arrays of grammar node pointers whose header word holds the
// item count together with sort flags. Blocks come from the graph's pool, sized for that count,
// and freeing works the size out again from the header, so the count must keep matching the block.
// Growing, compacting and removing therefore copy into a new block, give back the old one and
// store the new pointer through the caller's NodeSet**. Append and prepend grow by one null item,
// fill it and sort again.
size_t setBytes(uint32_t n) { return sizeof(NodeSet) + size_t(n) * sizeof(GrammarNode*); }

// Class nodes first (in no particular order), then ascending addresses.
int compareByAddress(const void* a, const void* b) {
  const auto* na = *static_cast<GrammarNode* const*>(a);
  const auto* nb = *static_cast<GrammarNode* const*>(b);
  // A null item counts as a plain node here and sorts ahead of the other plain nodes.
  const bool ca = na && (na->word & kGrClassBit), cb = nb && (nb->word & kGrClassBit);
  if (ca || cb) return ca == cb ? 0 : ca ? -1 : 1;
  return na < nb ? -1 : na > nb ? 1 : 0;
}

int compareByIndex(const void* a, const void* b) {
  const auto* na = *static_cast<GrammarNode* const*>(a);
  const auto* nb = *static_cast<GrammarNode* const*>(b);
  const uint32_t ia = na ? na->word & kGrIndexMask : 0, ib = nb ? nb->word & kGrIndexMask : 0;
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

}  // namespace

namespace grgraph {

void sortByAddress(NodeSet* set) {
  ooc_QSort(set->items, set->header & kGrSetCountMask, sizeof(GrammarNode*), &compareByAddress);
}

}  // namespace grgraph

extern "C" {

QxResult grgraph_SetAlloc(GrammarGraph* graph, uint32_t n, NodeSet** out) {
  *out = nullptr;
  // A larger count would spill into the flag bits of the header.
  if (n > kGrSetCountMask) return graphstatus::kCountOverflow;
  auto* set = static_cast<NodeSet*>(graphblock::takeZeroed(&graph->pool, setBytes(n)));
  if (!set) return graphstatus::kOutOfMemory;
  set->header = n;
  *out = set;
  return 0;
}

void grgraph_SetFree(GrammarGraph* graph, NodeSet* set) {
  if (set) graphblock::give(&graph->pool, set, setBytes(set->header & kGrSetCountMask));
}

void grgraph_SortSet(NodeSet* set) {
  const uint32_t count = set->header & kGrSetCountMask;
  // The flag is dropped first because a set below kGrSortThreshold keeps its order and must not
  // pass for sorted.
  set->header &= ~kGrSetSortedByAddress;
  if (count < kGrSortThreshold) return;
  grgraph::sortByAddress(set);
  set->header |= kGrSetSortedByAddress;
}

void grgraph_SortSetByIndex(NodeSet* set) {
  ooc_QSort(set->items, set->header & kGrSetCountMask, sizeof(GrammarNode*), &compareByIndex);
  set->header = (set->header & ~kGrSetSortedByAddress) | kGrSetSortedByIndex;
}

// The n new items are null and the old ones keep their order: [A, B] with n = 1 and atFront set
// becomes [null, A, B]. A null *set counts as empty, and on failure *set is left as it was. The
// flags are carried over, so the caller sorts again after filling the items.
QxResult grgraph_SetReserve(GrammarGraph* graph, uint32_t n, int atFront, NodeSet** set) {
  const uint32_t old = *set ? (*set)->header & kGrSetCountMask : 0;
  // Subtracting avoids the wrap that old + n could suffer with a large n.
  if (n > kGrSetCountMask - old) return graphstatus::kCountOverflow;
  NodeSet* grown = nullptr;
  if (QxResult r = grgraph_SetAlloc(graph, old + n, &grown)) return r;
  if (*set) {
    std::memcpy(grown->items + (atFront ? n : 0), (*set)->items, old * sizeof(GrammarNode*));
    grown->header = ((*set)->header & ~kGrSetCountMask) | (old + n);
    grgraph_SetFree(graph, *set);
  }
  *set = grown;
  return 0;
}

QxResult grgraph_SetAppend(GrammarGraph* graph, NodeSet** set, GrammarNode* node) {
  if (QxResult r = grgraph_SetReserve(graph, 1, 0, set)) return r;
  (*set)->items[((*set)->header & kGrSetCountMask) - 1] = node;
  grgraph_SortSet(*set);
  return 0;
}

QxResult grgraph_SetPrepend(GrammarGraph* graph, NodeSet** set, GrammarNode* node) {
  if (QxResult r = grgraph_SetReserve(graph, 1, 1, set)) return r;
  (*set)->items[0] = node;
  grgraph_SortSet(*set);
  return 0;
}

}  // extern "C"

extern "C" {

// Closes the gaps in place, then moves the survivors to a block of their own size: [A, null, B]
// becomes [A, B] with count 2. A set of nulls alone is freed and *set becomes null.
void grgraph_SetCompact(GrammarGraph* graph, NodeSet** set) {
  if (!*set) return;
  NodeSet* s = *set;
  const uint32_t count = s->header & kGrSetCountMask;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (s->items[i]) s->items[kept++] = s->items[i];
  if (kept == count) return;
  NodeSet* smaller = nullptr;
  if (kept && grgraph_SetAlloc(graph, kept, &smaller) == 0) {
    std::memcpy(smaller->items, s->items, kept * sizeof(GrammarNode*));
    smaller->header = (s->header & ~kGrSetCountMask) | kept;
  }
  if (kept && !smaller) {
    // No smaller block: the items stay in the old one, the tail made null
    // and the set searched one by one.
    for (uint32_t i = kept; i < count; ++i) s->items[i] = nullptr;
    // The count stays at its old value, because grgraph_SetFree derives the block's size from it.
    s->header &= ~kGrSetSortedByAddress;
    return;
  }
  grgraph_SetFree(graph, s);
  *set = smaller;
}

QxResult grgraph_SetRemove(GrammarGraph* graph, NodeSet** set, uint32_t index) {
  NodeSet* s = *set;
  const uint32_t count = s ? s->header & kGrSetCountMask : 0;
  // This also refuses a null or empty set, so count - 1 below cannot wrap.
  if (index >= count) return graphstatus::kInvalidArgument;
  NodeSet* copy = nullptr;
  if (QxResult r = grgraph_SetAlloc(graph, count - 1, &copy)) return r;
  std::memcpy(copy->items, s->items, index * sizeof(GrammarNode*));
  std::memcpy(copy->items + index, s->items + index + 1, (count - 1 - index) * sizeof(GrammarNode*));
  // Leaving one item out does not disturb the order of the rest, so the flags stay valid. Removing
  // the last item leaves a set of count 0, not a null pointer.
  copy->header = (s->header & ~kGrSetCountMask) | (count - 1);
  grgraph_SetFree(graph, s);
  *set = copy;
  return 0;
}

}  // extern "C"
