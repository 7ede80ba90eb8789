// Testing whether a rule contains a path of nodes, and taking the matched
// nodes out of it.
#include <algorithm>
#include <new>
#include <vector>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

bool sameItem(const GrmItem* a, const GrmItem* b) {
  return a->kind == b->kind && grm::wideEqual(grm::itemName(a), grm::itemName(b));
}

bool isFinal(const GrmNode* n) { return (grm::nodeFlags(n) & kGrmNodeFinal) != 0; }

// The rule's network: its expansion when it has one, else its body.
void networkOf(const GrmRule* rule, GrmNode*** nodes, uint32_t* count) {
  *nodes = rule->expanded ? rule->expanded : rule->nodes;
  *count = rule->expanded ? rule->expandedCount : rule->nodeCount;
}

// The marks of one try. A match that fails takes back the marks it made,
// so a try that succeeds holds only the nodes of the branches that
// matched.
struct Try {
  std::vector<const GrmNode*> rule, path;
  uint32_t lookInto;  // how many rules deep a rule node may be looked into

  // `steps` bounds how far along the path a match may go, so a path whose
  // first successors run in a circle ends too.
  bool match(const GrmNode* r, const GrmNode* p, uint32_t steps, uint32_t depth) {
    const size_t ruleMarks = rule.size(), pathMarks = path.size();
    bool ok = false;
    if (sameItem(r->item, p->item)) {
      if (isFinal(r)) {
        ok = isFinal(p) && grm::successorCount(p) == 0 &&
             (r->item->kind != kGrmItemWord ||
              reinterpret_cast<const GrmWord*>(r->item)->value == reinterpret_cast<const GrmWord*>(p->item)->value);
      } else {
        ok = steps > 1 && grm::successorCount(r) != 0 && grm::successorCount(p) != 0;
        for (uint32_t k = 0; ok && k < grm::successorCount(r); ++k)
          ok = match(r->successors[k], p->successors[0], steps - 1, depth);
      }
      if (ok) path.push_back(p);
    } else if (r->item->kind == kGrmItemRule && p->item->kind != kGrmItemRule && depth < lookInto) {
      GrmNode** inner;
      uint32_t count;
      networkOf(reinterpret_cast<const GrmRule*>(r->item), &inner, &count);
      for (uint32_t i = 0; i < count && !ok; ++i)
        ok = (grm::nodeFlags(inner[i]) & kGrmNodeInitial) && match(inner[i], p, steps, depth + 1);
    }
    if (ok) {
      rule.push_back(r);
    } else {
      rule.resize(ruleMarks);
      path.resize(pathMarks);
    }
    return ok;
  }
};

bool marked(const std::vector<const GrmNode*>& marks, const GrmNode* n) {
  return std::find(marks.begin(), marks.end(), n) != marks.end();
}

// Frees the marked nodes of the rule's network (the others keep their
// order) and takes them out of every successor list left in it.
void removeMarked(GrmHandle* g, GrmRule* rule, const std::vector<const GrmNode*>& marks) {
  GrmNode** nodes;
  uint32_t count;
  networkOf(rule, &nodes, &count);
  GrmNode** kept = std::stable_partition(nodes, nodes + count, [&](const GrmNode* n) { return !marked(marks, n); });
  const uint32_t left = uint32_t(kept - nodes);
  for (uint32_t i = 0; i < left; ++i) {
    GrmNode* n = nodes[i];
    uint32_t k = 0;
    for (uint32_t s = 0; s < grm::successorCount(n); ++s)
      if (!marked(marks, n->successors[s])) n->successors[k++] = n->successors[s];
    grm::setSuccessorCount(n, k);
  }
  for (uint32_t i = left; i < count; ++i) {
    if (nodes == rule->nodes) grm::releaseItem(nodes[i]->item);
    grm::freeNode(g, nodes[i]);
  }
  if (rule->expanded) {
    rule->expandedCount = left;
    return;
  }
  rule->nodeCount = left;
  if (rule->nodes == g->network) g->networkCount = left;
}

}  // namespace

extern "C" QxResult GrmRuleMatchPath(GrmHandle* grammar, const char16_t* name, GrmNode* const* path, uint32_t count,
                                     uint32_t remove) {
  if (!grammar) return grm::kGrmNullGrammar;
  GrmRule* rule = nullptr;
  if (GrmFindRule(grammar, name, &rule) != 0) return grm::kGrmRuleNotFound;
  if (!count || !path) return grm::kGrmNothingRemoved;
  GrmNode** nodes;
  uint32_t size;
  networkOf(rule, &nodes, &size);
  try {
    for (uint32_t i = 0; i < size; ++i) {
      if (!(grm::nodeFlags(nodes[i]) & kGrmNodeInitial)) continue;
      Try t{{}, {}, grammar->ruleCount};
      if (!t.match(nodes[i], path[0], count, 0)) continue;
      bool all = true;
      for (uint32_t k = 0; k < count && all; ++k) all = marked(t.path, path[k]);
      if (!all) continue;
      if (remove) removeMarked(grammar, rule, t.rule);
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return grm::kGrmBodyNoMemory;
  }
  return grm::kGrmNothingRemoved;
}
