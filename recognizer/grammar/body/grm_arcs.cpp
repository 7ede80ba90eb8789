// Appending nodes to a rule body and linking them.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/compile/grm_network.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

// The kind word of a rule record never has bit value 4; what a caller
// passes in its place is refused.
bool notARule(const GrmRule* rule) { return (rule->kind & 4u) != 0; }

// With the option bit set, a rule may only refer to targets that are unnamed or named <NULL> or
// <VOID>. Without it, every target passes and its name is not read.
bool referenceAllowed(const GrmHandle* g, const GrmRule* target) {
  if (!(g->options & kGrmTerminalsInModifiable)) return true;
  return grm::wideLength(target->name) == 0 || grm::wideEqual(target->name, u"<NULL>") ||
         grm::wideEqual(target->name, u"<VOID>");
}

// Moves the body into an array of `entries` places. A rule whose body is
// the grammar's network shares its node array: the network follows the
// array where it moved and keeps its count in step.
bool resizeBody(GrmHandle* g, GrmRule* rule, uint32_t entries) {
  auto* grown = static_cast<GrmNode**>(heap_Realloc(grm::heapOf(g), rule->nodes, entries * sizeof(GrmNode*)));
  if (!grown) return false;
  // The null test keeps an empty body and an absent network, both null, from being taken for one
  // shared array.
  if (rule->nodes && rule->nodes == g->network) g->network = grown;
  rule->nodes = grown;
  return true;
}

}  // namespace

extern "C" {

// Reference counts are left alone here. GrmAddWordArc and GrmAddRuleRefArc raise them once this
// call has succeeded, so calling it directly with a word or a rule adds an uncounted node.
QxResult GrmRuleAddNode(GrmHandle* grammar, GrmRule* rule, GrmItem* item, uint32_t flags, GrmNode** node) {
  if (!grammar) return grm::kGrmNullGrammar;
  *node = nullptr;
  GrmNode* n = grm::newNode(grammar, item, flags);
  if (!n) return grm::kGrmBodyNoMemory;
  // Reserved places are used up before the array grows. After reserving 3 on a body of 5 the array
  // holds 8, so three calls fill it without a reallocation and a fourth grows it to 9.
  if (rule->spareNodes) {
    --rule->spareNodes;
  } else if (!resizeBody(grammar, rule, rule->nodeCount + 1)) {
    // The node is in no body yet, so it has to be freed here.
    grm::freeNode(grammar, n);
    return grm::kGrmBodyNoMemory;
  }
  rule->nodes[rule->nodeCount++] = n;
  if (rule->nodes == grammar->network) grammar->networkCount = rule->nodeCount;
  *node = n;
  return 0;
}

QxResult GrmRuleReserveNodes(GrmHandle* grammar, GrmRule* rule, uint32_t count) {
  if (!grammar) return grm::kGrmNullGrammar;
  // The sum is taken in 64 bits so that a large count cannot wrap past the limit test below.
  const uint64_t room = uint64_t(rule->nodeCount) + count;
  if (room > UINT32_MAX / sizeof(GrmNode*)) return grm::kGrmBodyNoMemory;
  if (!resizeBody(grammar, rule, uint32_t(room))) {
    // Giving room back never fails: the larger array simply stays.
    if (count == 0) rule->spareNodes = 0;
    return count == 0 ? 0 : grm::kGrmBodyNoMemory;
  }
  // This replaces any earlier reservation instead of adding to it, because the room was computed
  // from nodeCount alone.
  rule->spareNodes = count;
  return 0;
}

QxResult GrmAddItemArc(GrmHandle* grammar, GrmRule* rule, GrmItem* item, uint32_t flags, GrmNode** node) {
  if (notARule(rule)) return grm::kGrmNotARule;
  return GrmRuleAddNode(grammar, rule, item, flags, node);
}

QxResult GrmAddTagArc(GrmHandle* grammar, GrmRule* rule, GrmItem* tag, uint32_t flags, GrmNode** node) {
  return GrmAddItemArc(grammar, rule, tag, flags, node);
}

QxResult GrmAddNullArc(GrmHandle* grammar, GrmRule* rule, uint32_t flags, GrmNode** node) {
  // This test must come first, since the address of a member of the grammar is taken below.
  if (!grammar) return grm::kGrmNullGrammar;
  return GrmAddItemArc(grammar, rule, reinterpret_cast<GrmItem*>(&grammar->nullItem), flags, node);
}

QxResult GrmAddWordArc(GrmHandle* grammar, GrmRule* rule, GrmWord* word, uint32_t flags, GrmNode** node) {
  if (word->flags & kGrmWordGarbage) flags |= kGrmNodeGarbage;
  const QxResult r = GrmAddItemArc(grammar, rule, reinterpret_cast<GrmItem*>(word), flags, node);
  // Counted only on success, so a failed call leaves the word as it was. releaseItem lowers the
  // count when the node goes.
  if (r == 0) ++word->refCount;
  return r;
}

QxResult GrmAddRuleRefArc(GrmHandle* grammar, GrmRule* rule, GrmRule* referenced, uint32_t flags, GrmNode** node) {
  if (!grammar) return grm::kGrmNullGrammar;
  if (notARule(rule)) return grm::kGrmNotARule;
  // All refusals come before the node is added, so a refused reference changes neither rule.
  if (!referenceAllowed(grammar, referenced)) return grm::kGrmReferenceRefused;
  const QxResult r = GrmRuleAddNode(grammar, rule, reinterpret_cast<GrmItem*>(referenced), flags, node);
  if (r != 0) return r;
  ++referenced->refCount;
  rule->flags |= kGrmRuleHasReferences;
  return 0;
}

QxResult GrmNodeLinkArc(GrmHandle* grammar, GrmNode* from, GrmNode* to) {
  return GrmNodeLinkArcs(grammar, from, &to, 1);
}

QxResult GrmNodeLinkArcs(GrmHandle* grammar, GrmNode* from, GrmNode* const* to, uint32_t count) {
  if (!grammar) return grm::kGrmNullGrammar;
  if (count == 0) return 0;
  // The successor array grows before any flag is set, so running out of memory marks no node as
  // linked.
  if (!grm::addSuccessors(grammar, from, to, count)) return grm::kGrmBodyNoMemory;
  // Both ends get the mark. GrmRuleRemoveItem and GrmRuleCollectItems pass over nodes that carry
  // it.
  grm::setNodeFlags(from, kGrmNodeLinked);
  for (uint32_t i = 0; i < count; ++i) grm::setNodeFlags(to[i], kGrmNodeLinked);
  return 0;
}

QxResult GrmRuleRemoveLastNode(GrmHandle* grammar, GrmRule* rule, GrmNode* predecessor) {
  if (!grammar) return grm::kGrmNullGrammar;
  // Drops the predecessor's last successor without comparing it to the node being removed, so the
  // caller must pass a node whose newest link leads to the body's last node, or null when there is
  // none.
  if (predecessor && grm::successorCount(predecessor) > 0) {
    const uint32_t left = grm::successorCount(predecessor) - 1;
    grm::setSuccessorCount(predecessor, left);
    if (left == 0) {
      heap_Free(grm::heapOf(grammar), predecessor->successors);
      predecessor->successors = nullptr;
    }
  }
  if (rule->nodeCount > 0) grm::freeNode(grammar, rule->nodes[--rule->nodeCount]);
  return 0;
}

QxResult GrmRuleGetStartArcs(GrmRule* rule, GrmNode** buffer, uint32_t* size) {
  // A null buffer asks for the size only. With 8-byte pointers, a *size of 20 gives room for 2
  // nodes; if 3 are initial, two are written and *size becomes 24. The result is 0 even then, so
  // the caller has to compare sizes.
  const uint32_t capacity = buffer ? *size / uint32_t(sizeof(GrmNode*)) : 0;
  uint32_t found = 0;
  for (uint32_t i = 0; i < rule->nodeCount; ++i) {
    if (!(grm::nodeFlags(rule->nodes[i]) & kGrmNodeInitial)) continue;
    if (found < capacity) buffer[found] = rule->nodes[i];
    ++found;
  }
  *size = found * uint32_t(sizeof(GrmNode*));
  return 0;
}

}  // extern "C"
