// A word's units read back from the unit graph: from the node that ends one
// of its pronunciations up the parents to the word's first node.
#include <cstring>

#include "recognizer/engine/networks/second_pass.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint8_t kLiteralTag = kSeqLiteralTag;

// The node's label record (length byte, tag byte, states), or null when the
// label is not in the table.
const uint8_t* record(const UnitGraph* g, const UnitNode* n) {
  const uint16_t id = uint16_t(n->label & kUgLabelMask);
  return id < g->table->count ? g->table->entries[id] : nullptr;
}

// Calls `visit` for every node of the word, last first; false when the walk
// leaves the word (a null or the root before a word start, a label outside
// the table, or more steps than the graph has nodes).
template <class Visit>
bool walk(const UnitGraph* g, const UnitNode* node, Visit visit) {
  const UnitNode* n = node;
  for (uint32_t steps = 0; steps < g->nodeCount; ++steps) {
    if (!n || n == g->root) return false;
    const uint8_t* r = record(g, n);
    if (!r) return false;
    visit(r);
    if (n->count & kUgWordStart) return true;
    n = n->parent;
  }
  return false;
}

}  // namespace

extern "C" {

uint32_t asrspill_GraphWordUnits(UnitGraph* graph, const UnitNode* node, const uint16_t** units, uint32_t* count,
                                 uint32_t* kind) {
  *units = nullptr;
  *count = 0;
  *kind = 0;
  if (!graph || !graph->table || !node) return 1;
  const uint8_t* last = record(graph, node);
  if (!last) return 1;
  const bool phonetic = last[1] != kLiteralTag;
  // Counted first: a literal word holds every state of every node, far more
  // than one unit per level of the graph, so the scratch is sized by the word.
  uint64_t total = 0;
  if (!walk(graph, node, [&](const uint8_t* r) { total += phonetic ? 1 : r[0]; })) return 1;
  const uint64_t bytes = 2 * total + 2;
  if (bytes > UINT32_MAX) return 2;
  if (bytes > graph->scratchBytes) {
    void* grown = heap_Alloc(graph->heap, size_t(bytes));
    if (!grown) return 2;
    heap_Free(graph->heap, graph->scratch);
    graph->scratch = grown;
    graph->scratchBytes = uint32_t(bytes);
  }
  auto* out = static_cast<uint16_t*>(graph->scratch);
  uint64_t at = total;
  walk(graph, node, [&](const uint8_t* r) {
    if (phonetic) {
      out[--at] = r[1];
    } else {
      at -= r[0];
      std::memcpy(out + at, r + 2, 2 * size_t(r[0]));
    }
  });
  *units = out;
  *count = uint32_t(total);
  *kind = phonetic ? kGraphWordPhonemes : kGraphWordStates;
  return 0;
}

}  // extern "C"
