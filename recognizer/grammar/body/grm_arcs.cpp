// Appending nodes to a rule body and linking them.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

// The kind word of a rule record never has bit value 4; what a caller
// passes in its place is refused.
bool notARule(const GrmRule* rule) { return (rule->kind & 4u) != 0; }

bool referenceAllowed(const GrmHandle* g, const GrmRule* target) {
  if (!(g->options & kGrmTerminalsInModifiable)) return true;
  return grm::wideLength(target->name) == 0 || grm::wideEqual(target->name, u"<NULL>") ||
         grm::wideEqual(target->name, u"<VOID>");
}

}  // namespace

extern "C" {

QxResult GrmRuleAddNode(GrmHandle* grammar, GrmRule* rule, GrmItem* item, uint32_t flags, GrmNode** node) {
  if (!grammar) return grm::kGrmNullGrammar;
  *node = nullptr;
  GrmNode* n = grm::newNode(grammar, item, flags);
  if (!n) return grm::kGrmBodyNoMemory;
  auto* grown =
      static_cast<GrmNode**>(heap_Realloc(grm::heapOf(grammar), rule->nodes, (rule->nodeCount + 1) * sizeof(GrmNode*)));
  if (!grown) {
    grm::freeNode(grammar, n);
    return grm::kGrmBodyNoMemory;
  }
  // A rule whose body is the grammar's network shares its node array: the
  // network follows the array where it moved and keeps its count in step.
  const bool network = rule->nodes && rule->nodes == grammar->network;
  grown[rule->nodeCount++] = n;
  rule->nodes = grown;
  if (network) {
    grammar->network = grown;
    grammar->networkCount = rule->nodeCount;
  }
  *node = n;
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
  if (!grammar) return grm::kGrmNullGrammar;
  return GrmAddItemArc(grammar, rule, reinterpret_cast<GrmItem*>(&grammar->nullItem), flags, node);
}

QxResult GrmAddWordArc(GrmHandle* grammar, GrmRule* rule, GrmWord* word, uint32_t flags, GrmNode** node) {
  if (word->flags & kGrmWordGarbage) flags |= kGrmNodeGarbage;
  const QxResult r = GrmAddItemArc(grammar, rule, reinterpret_cast<GrmItem*>(word), flags, node);
  if (r == 0) ++word->refCount;
  return r;
}

QxResult GrmAddRuleRefArc(GrmHandle* grammar, GrmRule* rule, GrmRule* referenced, uint32_t flags, GrmNode** node) {
  if (!grammar) return grm::kGrmNullGrammar;
  if (notARule(rule)) return grm::kGrmNotARule;
  if (!referenceAllowed(grammar, referenced)) return grm::kGrmReferenceRefused;
  const QxResult r = GrmRuleAddNode(grammar, rule, reinterpret_cast<GrmItem*>(referenced), flags, node);
  if (r != 0) return r;
  ++referenced->refCount;
  rule->flags |= kGrmRuleHasReferences;
  return 0;
}

QxResult GrmNodeLinkArc(GrmHandle* grammar, GrmNode* from, GrmNode* to) {
  if (!grammar) return grm::kGrmNullGrammar;
  if (!grm::addSuccessor(grammar, from, to)) return grm::kGrmBodyNoMemory;
  grm::setNodeFlags(from, kGrmNodeLinked);
  grm::setNodeFlags(to, kGrmNodeLinked);
  return 0;
}

QxResult GrmRuleRemoveLastNode(GrmHandle* grammar, GrmRule* rule, GrmNode* predecessor) {
  if (!grammar) return grm::kGrmNullGrammar;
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
