// Merging a unit graph image into a graph: the image is read whole first
// (ugraph_Load, against the graph's table), then its nodes are walked depth
// first beside the graph's, without recursion, twice: the first walk joins
// or adds children and marks the word ends (moving arrays), the second only
// finds the nodes again, now that nothing moves, and records the word ends.
#include <vector>

#include "recognizer/engine/graph/graph_status.h"
#include "recognizer/engine/graph/unit_graph_internal.h"
#include "runtime/qx_heap.h"

using namespace ugraph;

namespace {

constexpr uint32_t kNotNumbered = 0xFFFFFFFF;

// A step of a walk: a node of the image, its counterpart in the graph,
// and the next child of the image's node to take.
struct Step {
  const UnitNode* from;
  UnitNode* into;
  uint32_t next;
};

// The last child of `into` with the label (bit 15 aside), or null.
UnitNode* childWith(UnitNode* into, uint16_t label) {
  auto* children = static_cast<UnitNode*>(into->pointer);
  for (uint32_t c = childCount(into); c-- > 0;)
    if ((children[c].label & kUgLabelMask) == label) return children + c;
  return nullptr;
}

// Walks the image beside the graph, showing each pair to `visit`; a child
// the graph lacks is added by `build` walks and ends the others. A nonzero
// answer of `visit` ends the walk.
template <class Visit>
QxResult walk(UnitGraph* g, const UnitGraph* source, bool build, Visit visit) {
  std::vector<Step> steps;
  QxResult r = visit(source->root, g->root);
  if (r == 0) steps.push_back({source->root, g->root, 0});
  while (r == 0 && !steps.empty()) {
    Step& top = steps.back();
    if (top.next == childCount(top.from)) {
      steps.pop_back();
      continue;
    }
    const UnitNode* from = static_cast<const UnitNode*>(top.from->pointer) + top.next++;
    UnitNode* into = childWith(top.into, from->label);
    if (!into && build) {
      into = appendChild(g, top.into, from->label);
      if (into && top.into == g->root) into->count |= kUgWordStart;
    }
    if (!into) return graphstatus::kOutOfMemory;
    if ((r = visit(from, into)) == 0) steps.push_back({from, into, 0});
  }
  return r;
}

int countWordEnd(UnitNode*, void* n) {
  ++*static_cast<uint32_t*>(n);
  return 0;
}

}  // namespace

extern "C" {

QxResult ugraph_Merge(UnitGraph* g, const void* image, size_t size, UgMerged* out) {
  *out = UgMerged{nullptr, nullptr, 0};
  if (QxResult r = ugraph_CheckCompatible(g, image, size)) return r;
  UnitGraph* source = nullptr;
  if (QxResult r = ugraph_Load(g->heap, image, size, g->table, &source)) return r;
  uint32_t ends = 0;
  ugraph_VisitWordEndsFrom(source, &countWordEnd, &ends);
  UgFixTables tables{nullptr, nullptr, ends, nullptr, nullptr};
  QxResult r = 0;
  if (ends) {
    tables.nodes = static_cast<UnitNode**>(heap_Calloc(g->heap, ends, sizeof(UnitNode*)));
    tables.positions = static_cast<uint8_t*>(heap_Calloc(g->heap, ends, 1));
    if (!tables.nodes || !tables.positions) r = graphstatus::kOutOfMemory;
  }
  if (r == 0) {
    r = walk(g, source, true, [&](const UnitNode* from, UnitNode* into) -> QxResult {
      if (isWordEnd(from) && !isWordEnd(into) && ugraph_SetWordEnd(g, into, 0, nullptr))
        return graphstatus::kOutOfMemory;
      return 0;
    });
  }
  if (r == 0) {
    uint32_t numbered = 0;
    r = walk(g, source, false, [&](const UnitNode* from, UnitNode* into) -> QxResult {
      ugraph_FixNode(g, into, isWordEnd(from) ? numbered++ : kNotNumbered, &tables);
      return 0;
    });
  }
  // The word-unit reader sizes its scratch buffer from the deepest word.
  if (r == 0 && source->maxDepth > g->maxDepth) g->maxDepth = source->maxDepth;
  g->scratchSize = g->maxDepth;
  ugraph_Destroy(source);
  if (r != 0) {
    heap_Free(g->heap, tables.nodes);
    heap_Free(g->heap, tables.positions);
    return r;
  }
  *out = UgMerged{tables.nodes, tables.positions, ends};
  return 0;
}

void ugraph_FreeMerged(UnitGraph* g, UgMerged* merged) {
  heap_Free(g->heap, merged->nodes);
  heap_Free(g->heap, merged->positions);
  *merged = UgMerged{nullptr, nullptr, 0};
}

}  // extern "C"
