// The accuracy target (parameter 8) a prefix tree suggests: the weight of
// the widest branchings within a horizon of 12 states, each unit counted by
// the length of its label's sequence.
#include "recognizer/engine/networks/tree_network.h"

#include "recognizer/engine/networks/accuracy_horizon.h"

namespace {

using netaccuracy::kBase;
using netaccuracy::kHorizon;
using netaccuracy::kMaxWeightDepth;
using netaccuracy::kQ;

uint32_t labelLength(const PrefixTree* t, const void* node) {
  uint32_t length = 0;
  seqtab_States(t->table, prefixtree_Label(t, node), &length);
  return length;
}

// Sums kQ over the remaining horizon at this node and below. Along a chain of labels of length 3
// it adds kQ[12], kQ[9], kQ[6] and kQ[3], then stops.
uint32_t weight(const PrefixTree* t, const void* node, uint32_t r, uint32_t depth) {
  uint32_t total = kQ[r];
  const uint32_t length = labelLength(t, node);
  // Going on only while r exceeds the length keeps r - length at 1 or more. A label of length 0
  // leaves r unchanged, so there the depth limit ends the descent.
  if (r <= length || depth >= kMaxWeightDepth) return total;
  const uint32_t kids = prefixtree_ChildCount(t, node);
  for (uint32_t i = 0; i < kids && !(total & 0x80000000u); ++i) {
    total += weight(t, prefixtree_Child(t, node, i), r - length, depth + 1);
  }
  return total;
}

uint32_t scan(const PrefixTree* t, const void* node, uint32_t best, uint32_t widest) {
  const uint32_t n = prefixtree_ChildCount(t, node);
  // Skips nodes much narrower than the widest one above them: with widest 40, 4 children give 20 >
  // 20 and are passed over, 5 are weighed. A leaf gives 0 and is never weighed.
  if (5 * n > widest / 2) {
    if (n > widest) widest = n;
    const uint32_t w = weight(t, node, kHorizon, 0);
    if (w > best) best = w;
  }
  // best carries over from sibling to sibling, while widest only reaches the nodes below this one.
  for (uint32_t i = 0; i < n; ++i) best = scan(t, prefixtree_Child(t, node, i), best, widest);
  return best;
}

}  // namespace

extern "C" {

uint32_t asrspill_EstimateTreeAccuracy(const RecognizerInstance* in) {
  const TreeNetwork* net = in->treeNetwork;
  if (!net || !net->tree || !prefixtree_Root(net->tree)) return kBase;
  const PrefixTree* t = net->tree;
  uint32_t estimate = scan(t, prefixtree_Root(t), 0, 0) / 65536 + kBase;
  // The half is taken after kBase is added and rounds down: 7 becomes 10.
  if (in->treeVariant == 1 || in->treeVariant == 2) estimate += estimate / 2;
  return estimate;
}

}  // extern "C"
