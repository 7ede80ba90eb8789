// The sequence records of the grammar graph's word nodes: the unit-graph
// nodes that end each pronunciation of the word.
#include <cstring>

#include "recognizer/engine/graph/grammar_graph.h"
#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graph/graph_status.h"

namespace {

// Keeps the variable-length record of pronunciation ends that a word node holds in `second`.
// Growing builds a longer record, copies the old items, frees the old record and installs the new
// one; the graph's byte and item totals follow each step. A record's size is always worked out
// from the count in its header, so that count must match the allocation.
size_t sequenceBytes(uint32_t n) { return sizeof(GrammarSequence) + size_t(n) * sizeof(UnitNode*); }

uint32_t itemCount(const GrammarSequence* s) { return s ? s->header & kGrSequenceCountMask : 0; }

}  // namespace

extern "C" {

GrammarSequence* grgraph_Sequence(const GrammarNode* node) {
  if (!node || (node->word & kGrClassBit)) return nullptr;
  return static_cast<GrammarSequence*>(node->second);
}

QxResult grgraph_GrowSequence(GrammarGraph* graph, GrammarNode* node, uint32_t n) {
  if (node->word & kGrClassBit) return graphstatus::kInvalidArgument;
  GrammarSequence* old = grgraph_Sequence(node);
  const uint32_t count = itemCount(old);
  // Subtracting from the limit avoids a sum that could wrap: with 250 items, 5 more fit and 6 are
  // refused.
  if (n > kGrSequenceCountMask - count) return graphstatus::kCountOverflow;
  auto* grown = static_cast<GrammarSequence*>(graphblock::takeZeroed(&graph->pool, sequenceBytes(count + n)));
  if (!grown) return graphstatus::kOutOfMemory;
  if (old) {
    std::memcpy(grown->items, old->items, count * sizeof(UnitNode*));
    grown->header = old->header & ~kGrSequenceCountMask;
  }
  // The record came zeroed, so the count can be or-ed in beside any upper header bits kept from
  // the old one.
  grown->header |= count + n;
  // Comes after the copy, as it frees the old record, and takes that record's share out of the
  // totals: growing from 2 items to 3 subtracts 2 and then adds 3.
  grgraph_SequenceFree(graph, node);
  node->second = grown;
  graph->sequenceBytes += uint32_t(sequenceBytes(count + n));
  graph->sequenceItems += count + n;
  return 0;
}

void grgraph_SequenceFree(GrammarGraph* graph, GrammarNode* node) {
  GrammarSequence* s = grgraph_Sequence(node);
  if (!s) return;
  const uint32_t count = itemCount(s);
  graph->sequenceBytes -= uint32_t(sequenceBytes(count));
  graph->sequenceItems -= count;
  graphblock::give(&graph->pool, s, sequenceBytes(count));
  node->second = nullptr;
}

}  // extern "C"
