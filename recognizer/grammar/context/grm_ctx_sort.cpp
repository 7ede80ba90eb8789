// The context's node order: start, end, word nodes (their position is their
// state index), tags, then the entry nodes in entry-item order. Rule
// elements are ordered by creation (the grammar's place in the context,
// then the rule's place in its grammar), never by address, so the same
// grammars give the same image on every run.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "recognizer/grammar/context/grm_context.h"
#include "runtime/qx_heap.h"

namespace {

class RuleOrder {
 public:
  explicit RuleOrder(const GrmCtxHandle* c) {
    for (uint32_t g = 0; g < c->grammarCount; ++g)
      for (uint32_t i = 0; i < c->grammars[g]->ruleCount; ++i)
        order_.emplace(c->grammars[g]->rules[i], (uint64_t(g) << 32) | i);
  }
  // Rules no grammar of the context lists come last.
  uint64_t of(const GrmItem* rule) const {
    const auto it = order_.find(rule);
    return it == order_.end() ? UINT64_MAX : it->second;
  }

 private:
  std::unordered_map<const void*, uint64_t> order_;
};

int compareEntries(const GrmEntryItem* a, const GrmEntryItem* b, const RuleOrder& rules) {
  if (a->elementCount != b->elementCount) return a->elementCount < b->elementCount ? -1 : 1;
  if (a->elementCount != 1) {
    for (uint32_t i = 0; i < a->elementCount; ++i) {
      const int d = grm::wideCompare(grm::itemName(a->elements[i]), grm::itemName(b->elements[i]));
      if (d != 0) return d;
    }
    return 0;
  }
  const GrmItem* x = a->elements[0];
  const GrmItem* y = b->elements[0];
  if (x->kind != y->kind) return x->kind < y->kind ? -1 : 1;
  if (x->kind != kGrmItemRule) return grm::wideCompare(grm::itemName(x), grm::itemName(y));
  const uint64_t ox = rules.of(x), oy = rules.of(y);
  return ox == oy ? 0 : (ox < oy ? -1 : 1);
}

// The group a node belongs to in context order.
int group(const GrmCtxHandle* c, const GrmNode* n) {
  if (n == c->startNode) return 0;
  if (n == c->endNode) return 1;
  switch (n->item->kind) {
    case kGrmItemWord: return reinterpret_cast<const GrmWord*>(n->item)->text ? 3 : 2;
    case kGrmItemTag: return 4;
    case kGrmItemEntry: return 5;
    default: return 6;  // not in a finished network; kept last so nothing is lost
  }
}

}  // namespace

extern "C" int GrmEntryItemCompare(const GrmCtxHandle* context, const GrmEntryItem* a, const GrmEntryItem* b) {
  return compareEntries(a, b, RuleOrder(context));
}

extern "C" QxResult GrmCtxSortNodes(GrmCtxHandle* context) {
  if (!context) return grm::kCtxNullPointer;
  GrmCtxHandle* c = context;
  try {
    const RuleOrder rules(c);
    std::vector<std::pair<int, GrmNode*>> keyed;
    keyed.reserve(c->nodeCount);
    for (uint32_t i = 0; i < c->nodeCount; ++i) keyed.emplace_back(group(c, c->nodes[i]), c->nodes[i]);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
      if (x.first != y.first) return x.first < y.first;
      if (x.first != 5) return false;
      return compareEntries(reinterpret_cast<const GrmEntryItem*>(x.second->item),
                            reinterpret_cast<const GrmEntryItem*>(y.second->item), rules) < 0;
    });
    for (uint32_t i = 0; i < c->nodeCount; ++i) c->nodes[i] = keyed[i].second;
  } catch (const std::bad_alloc&) {
    return grm::kCtxNoMemory;
  }
  return 0;
}
