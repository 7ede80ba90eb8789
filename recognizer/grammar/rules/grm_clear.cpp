// Clearing a modifiable rule and deleting a rule.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/store/grm_section.h"
#include "runtime/qx_heap.h"

namespace {

bool reserved(const char16_t* name, QxResult* r) {
  if (grm::wideEqual(name, u"<VOID>")) *r = grm::kGrmVoidGiven;
  else if (grm::wideEqual(name, u"<NULL>")) *r = grm::kGrmNullGiven;
  else return false;
  return true;
}

// Takes the network's nodes over the rule out of the network and out of
// every successor list in it; the array goes when it becomes empty. A
// network that is the rule's own body goes with the body; one that is
// another rule's body stays that rule's body. Either way its nodes counted
// as references to the rule.
void removeNetworkReferences(GrmHandle* g, GrmRule* rule) {
  GrmRule* owner = nullptr;
  GrmFindNetworkRule(g, &owner);
  if (owner == rule) return;
  const auto* item = reinterpret_cast<const GrmItem*>(rule);
  HeapHandle heap = grm::heapOf(g);
  for (uint32_t i = 0; i < g->networkCount; ++i) {
    GrmNode* p = g->network[i];
    uint32_t left = 0;
    for (uint32_t s = 0; s < grm::successorCount(p); ++s)
      if (p->successors[s]->item != item) p->successors[left++] = p->successors[s];
    grm::setSuccessorCount(p, left);
    if (left == 0) {
      heap_Free(heap, p->successors);
      p->successors = nullptr;
    }
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < g->networkCount; ++i) {
    if (g->network[i]->item != item) {
      g->network[kept++] = g->network[i];
      continue;
    }
    grm::releaseItem(g->network[i]->item);
    grm::freeNode(g, g->network[i]);
  }
  g->networkCount = kept;
  if (kept == 0) {
    heap_Free(heap, g->network);
    g->network = nullptr;
  }
  if (owner) {
    owner->nodes = g->network;
    owner->nodeCount = g->networkCount;
  }
}

bool entryNames(const GrmItem* item, const GrmRule* rule) {
  if (item->kind != kGrmItemEntry) return false;
  const auto* e = reinterpret_cast<const GrmEntryItem*>(item);
  for (uint32_t i = 0; i < e->elementCount; ++i)
    if (e->elements[i] == reinterpret_cast<const GrmItem*>(rule)) return true;
  return false;
}

bool nodesCarry(GrmNode* const* nodes, uint32_t count, const GrmRule* rule) {
  for (uint32_t i = 0; i < count; ++i)
    if (nodes[i]->item == reinterpret_cast<const GrmItem*>(rule) || entryNames(nodes[i]->item, rule)) return true;
  return false;
}

// Another rule's body or expansion (other than the grammar network)
// carries the rule or an entry item over it.
bool referencedByRules(const GrmHandle* g, const GrmRule* rule) {
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    const GrmRule* other = g->rules[i];
    if (other == rule) continue;
    if (other->nodes != g->network && nodesCarry(other->nodes, other->nodeCount, rule)) return true;
    if (nodesCarry(other->expanded, other->expandedCount, rule)) return true;
  }
  return false;
}

bool otherRoot(const GrmHandle* g, const GrmRule* rule) {
  for (uint32_t i = 0; i < g->ruleCount; ++i)
    if (g->rules[i] != rule && (g->rules[i]->flags & kGrmRuleRoot)) return true;
  return false;
}

// The grammar network goes with the only root rule it was compiled from.
// A network that is a rule's body is that body: the rule is left without
// one (the deleted rule's own body gives up its words' counts first).
void freeNetwork(GrmHandle* g, GrmRule* rule) {
  GrmRule* owner = nullptr;
  GrmFindNetworkRule(g, &owner);
  if (owner) {
    if (owner == rule)
      for (uint32_t i = 0; i < g->networkCount; ++i) grm::releaseItem(g->network[i]->item);
    owner->nodes = nullptr;
    owner->nodeCount = 0;
  }
  for (uint32_t i = 0; i < g->networkCount; ++i) grm::freeNode(g, g->network[i]);
  heap_Free(grm::heapOf(g), g->network);
  g->network = nullptr;
  g->networkCount = 0;
}

// Entry items whose elements name the rule would point at freed memory.
void removeEntries(GrmHandle* g, const GrmRule* rule) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < g->entryCount; ++i) {
    GrmEntryItem* e = g->entries[i];
    if (entryNames(reinterpret_cast<const GrmItem*>(e), rule)) {
      heap_Free(grm::heapOf(g), e->elements);
      heap_Free(grm::heapOf(g), e);
    } else {
      g->entries[kept++] = e;
    }
  }
  g->entryCount = kept;
}

QxResult clearRule(GrmHandle* grammar, const char16_t* name) {
  QxResult r = grm::editable(grammar);
  if (r != 0) return r;
  GrmRule* rule = nullptr;
  if (GrmFindRule(grammar, name, &rule) != 0)
    return grm::after(grm::reportf(grammar, u"Rule %s not found.", name), grm::kGrmRuleNotFound);
  if (!rule->defined)
    return grm::after(grm::reportf(grammar, u"Rule %s not defined.", name), grm::kGrmRuleNotFound);
  if (!(rule->flags & kGrmRuleModifiable)) return grm::kGrmNotModifiableRule;
  rule->defined = 0;
  if (rule->flags & kGrmRuleActivatable) {
    GrmItem* element = reinterpret_cast<GrmItem*>(rule);
    r = GrmRemoveEntryItem(grammar, &element, 1);
    if (r != 0) return r;
  }
  if (rule->flags & kGrmRuleRoot) removeNetworkReferences(grammar, rule);
  return GrmRuleClear(grammar, rule);
}

}  // namespace

extern "C" {

QxResult GrmClearRule(GrmHandle* grammar, const char16_t* name) {
  if (!grammar) return grm::kGrmNullGrammar;
  return grm::underSection(grammar, [&] { return clearRule(grammar, name); });
}

QxResult GrmDeleteRule(GrmHandle* grammar, const char16_t* name) {
  if (!grammar) return grm::kGrmNullGrammar;
  if (grammar->contextUseCount)
    return grm::after(GrmReportMessage(grammar, u"Grammar is in use by a recognizer"), grm::kGrmInUse);
  QxResult r = 0;
  if (reserved(name, &r)) return r;
  GrmRule* rule = nullptr;
  if (GrmFindRule(grammar, name, &rule) != 0) return grm::kGrmRuleNotFound;
  // A rule that another rule still refers to stays, and so does one that
  // the network carries, unless it is the only root rule the network was
  // built from: with other root rules they would be lost from the network.
  const bool inNetwork = nodesCarry(grammar->network, grammar->networkCount, rule);
  const bool onlyRoot = (rule->flags & kGrmRuleRoot) && !otherRoot(grammar, rule);
  if (referencedByRules(grammar, rule) || (inNetwork && !onlyRoot)) return grm::kGrmInUse;
  if (inNetwork) freeNetwork(grammar, rule);
  // The body may hold an entry node over the rule itself: its items are
  // released before the entry items go.
  for (uint32_t i = 0; i < rule->nodeCount; ++i) grm::releaseItem(rule->nodes[i]->item);
  removeEntries(grammar, rule);
  grm::removeEntry(grammar->rules, &grammar->ruleCount, rule);
  if (grammar->ruleCount == 0) {
    heap_Free(grm::heapOf(grammar), grammar->rules);
    grammar->rules = nullptr;
  }
  grm::freeRule(grammar, rule);
  // The network's references to other rules went with it.
  if (inNetwork) grm::recountRuleReferences(grammar);
  return 0;
}

}  // extern "C"
