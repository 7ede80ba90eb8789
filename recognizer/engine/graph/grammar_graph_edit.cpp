// Removing marked nodes from the grammar graph and closing the gaps.
#include "recognizer/engine/graph/grammar_graph.h"
#include "recognizer/engine/graph/grammar_graph_internal.h"
#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graph/graph_status.h"

namespace {

// Takes nodes marked with the removal bit out of the graph and later renumbers what is left.
// Removal first shows the marked nodes to the visitor, then cleans the surviving nodes' sets, and
// only then frees, because the cleaning reads the mark from the nodes themselves. It leaves null
// places in the node list, so the other indices stay valid until grgraph_Compact closes the gaps.
bool marked(const GrammarNode* n) { return n && (n->word & kGrRemoveBit); }

GrammarNode* nodeAt(GrammarGraph* g, uint32_t i) { return static_cast<GrammarNode*>(g->nodes->data[i]); }

// Nulls the set's marked items and drops them.
void dropMarked(GrammarGraph* g, NodeSet** set) {
  if (!*set) return;
  bool any = false;
  for (uint32_t i = 0; i < ((*set)->header & kGrSetCountMask); ++i) {
    if (marked((*set)->items[i])) {
      (*set)->items[i] = nullptr;
      any = true;
    }
  }
  // Compaction waits until the scan is over, since it may replace the set or leave the pointer
  // null.
  if (any) grgraph_SetCompact(g, set);
}

}  // namespace

extern "C" {

int grgraph_ForEachFrom(GrammarGraph* graph, uint32_t index, GrNodeRangeVisitor visitor, void* argument) {
  auto** data = reinterpret_cast<GrammarNode**>(graph->nodes->data);
  const uint32_t count = graph->nodes->count;
  // An index past the end is clamped, so the visitor is still called, with an empty range.
  return visitor(data + (index < count ? index : count), data + count, argument);
}

int grgraph_RemoveMarked(GrammarGraph* graph, GrRemovedNodeVisitor visitor, void* argument) {
  const uint32_t count = graph->nodes->count;
  int answer = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (marked(nodeAt(graph, i)) && visitor) answer = visitor(nodeAt(graph, i), argument);
  for (uint32_t i = 0; i < count; ++i) {
    GrammarNode* n = nodeAt(graph, i);
    // A marked node's own sets are left alone here; they are freed whole in the last pass.
    if (!n || marked(n)) continue;
    dropMarked(graph, &n->successors);
    if (n->word & kGrClassBit) dropMarked(graph, reinterpret_cast<NodeSet**>(&n->second));
  }
  for (uint32_t i = 0; i < count; ++i) {
    GrammarNode* n = nodeAt(graph, i);
    if (!marked(n)) continue;
    if (graph->start == n) graph->start = nullptr;
    if (graph->end == n) graph->end = nullptr;
    grgraph::freeNode(graph, n);
    graph->nodes->data[i] = nullptr;
  }
  return answer;
}

QxResult grgraph_Compact(GrammarGraph* graph) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < graph->nodes->count; ++i) {
    GrammarNode* n = nodeAt(graph, i);
    if (!n) continue;
    // Sets hold pointers, so only the node's own index changes. For [A, null, B], B moves from 2
    // to 1; kept never passes i, so no unread entry is overwritten.
    n->word = (n->word & ~kGrIndexMask) | kept;
    graph->nodes->data[kept++] = n;
  }
  return ptrvec_Resize(graph->nodes, kept) ? graphstatus::kNoMemory : 0;
}

}  // extern "C"

namespace grgraph {

void freeNode(GrammarGraph* graph, GrammarNode* n) {
  grgraph_SetFree(graph, n->successors);
  // For a class node `second` is a member set, which the sequence call below ignores, so it has to
  // be freed here.
  if (n->word & kGrClassBit) grgraph_SetFree(graph, static_cast<NodeSet*>(n->second));
  grgraph_SequenceFree(graph, n);
  graphblock::give(&graph->pool, n, sizeof(GrammarNode));
}

}  // namespace grgraph
