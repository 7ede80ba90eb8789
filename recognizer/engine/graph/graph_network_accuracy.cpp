// The accuracy target (parameter 8) a unit graph suggests: the weight of
// the widest branchings within a horizon of 12 states, each node counted by
// the length of its label's sequence.
#include "recognizer/engine/graph/graph_network.h"

#include "recognizer/engine/networks/accuracy_horizon.h"

namespace {

using netaccuracy::kBase;
using netaccuracy::kHorizon;
using netaccuracy::kMaxWeightDepth;
using netaccuracy::kQ;

// Turns the shape of a unit graph into one number by two nested recursions. The outer scan visits
// the nodes from the root down and picks those that branch widely enough; for each of them the
// inner one sums kQ values over the subtree until the remaining states run out. Both reach
// children through asrspill_GraphChildren, so they also work while the decoder has its own records
// attached to nodes.
uint32_t childCount(const UnitNode* node) { return node->count & kUgChildMask; }

uint32_t labelLength(const UnitGraph* g, const UnitNode* node) {
  uint32_t length = 0;
  seqtab_States(g->table, uint16_t(node->label & kUgLabelMask), &length);
  return length;
}

uint32_t weight(const UnitGraph* g, const UnitNode* node, uint32_t r, uint32_t depth) {
  uint32_t total = kQ[r];
  const uint32_t length = labelLength(g, node);
  // A label of length 0 does not reduce r, so the depth limit is what ends such a chain.
  if (r <= length || depth >= kMaxWeightDepth) return total;
  const UnitNode* kids = asrspill_GraphChildren(node);
  const uint32_t n = kids ? childCount(node) : 0;
  // Adding stops once the sum has reached 2^31.
  for (uint32_t i = 0; i < n && !(total & 0x80000000u); ++i) total += weight(g, kids + i, r - length, depth + 1);
  return total;
}

}  // namespace

extern "C" {

UnitNode* asrspill_GraphChildren(const UnitNode* node) {
  if (!childCount(node) || !node->pointer) return nullptr;
  if (node->label & kGraphLabelAttached) {
    return static_cast<UnitNode* const*>(node->pointer)[kGraphAttachedChildren];
  }
  return static_cast<UnitNode*>(node->pointer);
}

uint32_t asrspill_GraphSubtreeWeight(const UnitGraph* graph, const UnitNode* node, uint32_t r) {
  // The clamp keeps r within the range that indexes kQ.
  return weight(graph, node, r < kHorizon ? r : kHorizon, 0);
}

uint32_t asrspill_GraphWeightScan(const UnitGraph* graph, const UnitNode* node, uint32_t best, uint32_t widest) {
  const UnitNode* kids = asrspill_GraphChildren(node);
  const uint32_t n = kids ? childCount(node) : 0;
  // Only nodes with more than about a tenth of the widest branching are weighed: with widest = 20
  // a node needs 3 children, as 15 > 10 but 10 is not. Leaves never pass.
  if (5 * n > widest / 2) {
    if (n > widest) widest = n;
    const uint32_t w = weight(graph, node, kHorizon, 0);
    if (w > best) best = w;
  }
  // best is handed from child to child, while widest, passed by value, affects only the subtree
  // below.
  for (uint32_t i = 0; i < n; ++i) best = asrspill_GraphWeightScan(graph, kids + i, best, widest);
  return best;
}

uint32_t asrspill_EstimateGraphAccuracy(const RecognizerInstance* in) {
  const Decoder6Network* net = in->graphNetwork;
  if (!net || !net->unitGraph || !net->unitGraph->root || !net->unitGraph->table) return kBase;
  const UnitGraph* g = net->unitGraph;
  // A best weight of 655360 gives 10 + 135 = 145, and variant 1 or 2 raises that to 145 + 72 =
  // 217.
  uint32_t estimate = asrspill_GraphWeightScan(g, g->root, 0, 0) / 65536 + kBase;
  if (g->variant == 1 || g->variant == 2) estimate += estimate / 2;
  return estimate;
}

}  // extern "C"
