// The left-recursion check: references of a rule to itself at its end
// become loops back to the rule's start; any other self-reference is
// refused. Afterwards every start of the rule must still reach an end.
#include <vector>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/imports/grm_imports.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

struct Network {
  GrmNode*** nodes;
  uint32_t* count;
};

Network networkOf(GrmRule* rule) {
  if (rule->expanded) return {&rule->expanded, &rule->expandedCount};
  return {&rule->nodes, &rule->nodeCount};
}

bool isSelf(const GrmNode* n, const GrmRule* rule) { return n->item == reinterpret_cast<const GrmItem*>(rule); }

// A reference at the end of the rule: final, without successors, not a start.
bool atEnd(const GrmNode* n) {
  const uint32_t f = grm::nodeFlags(n);
  return grm::successorCount(n) == 0 && (f & kGrmNodeFinal) && !(f & kGrmNodeInitial);
}

// A final node can be reached from the start: an explicit stack and a
// visited mark in the scratch word, so shared paths are walked once.
bool reachesEnd(GrmNode* start, std::vector<GrmNode*>& stack, std::vector<GrmNode*>& seen) {
  if (grm::nodeFlags(start) & kGrmNodeFinal) return true;
  bool found = false;
  stack.assign(1, start);
  seen.assign(1, start);
  start->scratch = 1;
  while (!stack.empty() && !found) {
    GrmNode* n = stack.back();
    stack.pop_back();
    for (uint32_t i = 0; i < grm::successorCount(n) && !found; ++i) {
      GrmNode* s = n->successors[i];
      if (s->scratch) continue;
      if (grm::nodeFlags(s) & kGrmNodeFinal) found = true;
      s->scratch = 1;
      seen.push_back(s);
      stack.push_back(s);
    }
  }
  for (GrmNode* n : seen) n->scratch = 0;
  return found;
}

}  // namespace

extern "C" QxResult GrmCheckLeftRecursion(GrmHandle* grammar, GrmRule* rule) {
  if (!grammar) return grm::kGrmNullGrammar;
  const Network net = networkOf(rule);
  GrmNode** nodes = *net.nodes;
  const uint32_t count = *net.count;
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!isSelf(nodes[i], rule)) continue;
    if (!atEnd(nodes[i])) return grm::reportLeftRecursion(grammar, rule);
    any = true;
  }
  if (!any) return 0;
  try {
    std::vector<GrmNode*> removed, starts;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
      GrmNode* n = nodes[i];
      if (isSelf(n, rule)) {
        removed.push_back(n);
        n->scratch = 1;  // marks the nodes taken out while the loops are made
      } else {
        nodes[kept++] = n;
      }
    }
    for (uint32_t i = 0; i < kept; ++i)
      if (grm::nodeFlags(nodes[i]) & kGrmNodeInitial) starts.push_back(nodes[i]);
    const bool nullable = rule->nullable[kGrmDeclaredNullable] || rule->nullable[kGrmDerivedNullable];
    for (uint32_t i = 0; i < kept; ++i) {
      GrmNode* p = nodes[i];
      uint32_t left = 0;
      const uint32_t before = grm::successorCount(p);
      for (uint32_t k = 0; k < before; ++k)
        if (!p->successors[k]->scratch) p->successors[left++] = p->successors[k];
      if (left == before) continue;
      grm::setSuccessorCount(p, left);
      if (nullable) grm::setNodeFlags(p, kGrmNodeFinal);
      for (GrmNode* s : starts) {
        if (!grm::addSuccessor(grammar, p, s)) {
          // The taken-out nodes go back behind the others: the network
          // still owns every node, and the caller discards it.
          for (size_t j = 0; j < removed.size(); ++j) {
            removed[j]->scratch = 0;
            nodes[kept + j] = removed[j];
          }
          return grm::kGrmBodyNoMemory;
        }
        grm::setNodeFlags(p, kGrmNodeLinked);
        grm::setNodeFlags(s, kGrmNodeLinked);
      }
    }
    for (GrmNode* n : removed) grm::freeNode(grammar, n);
    *net.count = kept;
    std::vector<GrmNode*> stack, seen;
    for (GrmNode* s : starts)
      if (!reachesEnd(s, stack, seen)) return rule->nullable[kGrmDerivedNullable] ? 0 : grm::kGrmNoWayToEnd;
    return 0;
  } catch (const std::bad_alloc&) {
    return grm::kGrmBodyNoMemory;
  }
}
