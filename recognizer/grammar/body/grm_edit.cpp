// Taking rule bodies apart: removing items, clearing a rule, listing the
// items of a body, and finding the rule that holds the grammar network.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

bool matches(const GrmItem* item, const GrmItem* probe) {
  if (item->kind != probe->kind) return false;
  if (item->kind == kGrmItemWord) {
    const auto* a = reinterpret_cast<const GrmWord*>(item);
    const auto* b = reinterpret_cast<const GrmWord*>(probe);
    return a->value == b->value && grm::wideEqual(a->text, b->text);
  }
  return grm::wideEqual(grm::itemName(item), grm::itemName(probe));
}

bool isAnonymousRule(const GrmItem* item) {
  return item->kind == kGrmItemRule && grm::wideLength(reinterpret_cast<const GrmRule*>(item)->name) == 0;
}

struct Collector {
  GrmHandle* g;
  GrmItem** items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
};

// Anonymous rules are looked into at most as deep as there are rules, so a
// cycle of anonymous rules ends.
QxResult collect(Collector* c, const GrmRule* rule, uint32_t kind, uint32_t depth) {
  for (uint32_t i = 0; i < rule->nodeCount; ++i) {
    const GrmNode* n = rule->nodes[i];
    if (grm::nodeFlags(n) & kGrmNodeLinked) continue;
    GrmItem* item = n->item;
    if (item->kind == kind && !(kind == kGrmItemRule && isAnonymousRule(item))) {
      if (!grm::reserveOne(c->g, reinterpret_cast<void***>(&c->items), c->count, &c->capacity, 20))
        return grm::kGrmBodyNoMemory;
      c->items[c->count++] = item;
    } else if (isAnonymousRule(item) && item != reinterpret_cast<const GrmItem*>(rule) && depth > 0) {
      const QxResult r = collect(c, reinterpret_cast<const GrmRule*>(item), kind, depth - 1);
      if (r != 0) return r;
    }
  }
  return 0;
}

}  // namespace

namespace grm {

void releaseItem(GrmItem* item) {
  if (item->kind == kGrmItemWord) {
    auto* w = reinterpret_cast<GrmWord*>(item);
    if (w->refCount) --w->refCount;
  } else if (item->kind == kGrmItemRule) {
    auto* r = reinterpret_cast<GrmRule*>(item);
    if (r->refCount) --r->refCount;
  }
}

namespace {

void countRuleNodes(GrmNode* const* nodes, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    GrmItem* item = nodes[k]->item;
    if (item->kind == kGrmItemRule) ++reinterpret_cast<GrmRule*>(item)->refCount;
  }
}

}  // namespace

void recountRuleReferences(GrmHandle* g) {
  bool networkIsBody = false;
  for (uint32_t i = 0; i < g->ruleCount; ++i) g->rules[i]->refCount = 0;
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    const GrmRule* rule = g->rules[i];
    countRuleNodes(rule->nodes, rule->nodeCount);
    if (rule->nodes && rule->nodes == g->network) networkIsBody = true;
  }
  // The compiled network keeps references to modifiable and import rules:
  // they hold the rule as a body's references do.
  if (!networkIsBody) countRuleNodes(g->network, g->networkCount);
}

}  // namespace grm

extern "C" {

QxResult GrmRuleRemoveItem(GrmHandle* grammar, GrmRule* rule, const GrmItem* probe, GrmItem** removed) {
  if (!grammar) return grm::kGrmNullGrammar;
  *removed = nullptr;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < rule->nodeCount; ++i) {
    GrmNode* n = rule->nodes[i];
    if (!(grm::nodeFlags(n) & kGrmNodeLinked) && matches(n->item, probe)) {
      *removed = n->item;
      grm::releaseItem(n->item);
      grm::freeNode(grammar, n);
    } else {
      rule->nodes[kept++] = n;
    }
  }
  rule->nodeCount = kept;
  return *removed ? 0 : grm::kGrmNothingRemoved;
}

QxResult GrmRuleClear(GrmHandle* grammar, GrmRule* rule) {
  if (!grammar) return grm::kGrmNullGrammar;
  for (uint32_t i = 0; i < rule->nodeCount; ++i) grm::releaseItem(rule->nodes[i]->item);
  if (rule->nodes && rule->nodes == grammar->network) {
    // The grammar network was this body: it goes with it.
    grammar->network = nullptr;
    grammar->networkCount = 0;
  }
  grm::freeRuleNodes(grammar, rule);
  // What the rule's definition declared stays: a reference to the emptied
  // rule is passed over when it was declared able to match nothing.
  rule->flags = 0;
  rule->nullable[kGrmDerivedNullable] = 0;
  if (rule->refCount != 0) return 0;
  if (grm::removeEntry(grammar->rules, &grammar->ruleCount, rule)) grm::freeRule(grammar, rule);
  return 0;
}

QxResult GrmRuleCollectItems(GrmHandle* grammar, GrmRule* rule, uint32_t kind, GrmItem*** array, uint32_t* count) {
  if (!grammar) return grm::kGrmNullGrammar;
  Collector c{grammar};
  const QxResult r = collect(&c, rule, kind, grammar->ruleCount);
  if (r != 0) {
    heap_Free(grm::heapOf(grammar), c.items);
    return r;
  }
  *array = c.items;
  *count = c.count;
  return 0;
}

QxResult GrmFindNetworkRule(GrmHandle* grammar, GrmRule** rule) {
  if (!grammar) return grm::kGrmNullGrammar;
  *rule = nullptr;
  for (uint32_t i = 0; grammar->network && i < grammar->ruleCount; ++i)
    if (grammar->rules[i]->nodes == grammar->network) *rule = grammar->rules[i];
  return 0;
}

}  // extern "C"
