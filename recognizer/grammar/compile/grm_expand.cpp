// Expanding rules and networks: every rule reference is replaced by a copy
// of the referenced rule's expanded network, entered through the reference
// node itself, which becomes an entry node (activatable rules) or a null
// node that null-node removal bypasses.
#include "recognizer/grammar/compile/grm_expand.h"

#include <algorithm>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/checks/grm_checks.h"
#include "recognizer/grammar/compile/grm_compile.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace grm {

bool isVoidRule(const GrmRule* rule) { return wideEqual(rule->name, u"<VOID>"); }
bool isNullRule(const GrmRule* rule) { return wideEqual(rule->name, u"<NULL>"); }

void expansionOf(const Expansion* x, GrmRule* rule, GrmNode*** nodes, uint32_t* count) {
  if (rule->expanded) {
    *nodes = rule->expanded;
    *count = rule->expandedCount;
  } else if ((rule->flags & kGrmRuleIsNetwork) && x->network) {
    *nodes = x->network->data;
    *count = x->network->count;
  } else {
    *nodes = rule->nodes;
    *count = rule->nodeCount;
  }
}

namespace {

bool onStack(const Expansion* x, const GrmRule* rule) {
  return std::find(x->stack.begin(), x->stack.end(), rule) != x->stack.end();
}

bool derivedNullable(const GrmRule* rule) { return rule->nullable[kGrmDerivedNullable] != 0; }

void releaseExpansion(GrmHandle* g, GrmRule* rule) {
  if (rule->expanded) freeNodes(g, rule->expanded, rule->expandedCount);
  rule->expanded = nullptr;
  rule->expandedCount = 0;
}

bool holdsReference(const GrmRule* rule) {
  for (uint32_t i = 0; i < rule->nodeCount; ++i)
    if (rule->nodes[i]->item->kind == kGrmItemRule) return true;
  return false;
}

// The successors of a reference node other than itself; `loops` tells
// whether it listed itself.
std::vector<GrmNode*> otherSuccessors(const GrmNode* n, bool* loops) {
  std::vector<GrmNode*> rest;
  *loops = false;
  for (uint32_t k = 0; k < successorCount(n); ++k) {
    if (n->successors[k] == n)
      *loops = true;
    else
      rest.push_back(n->successors[k]);
  }
  return rest;
}

// The reference node in place: its predecessors need no change. It leads
// into the copy (and past it when the rule can match nothing), carries the
// target's entry item or the null item, and stays final only when the rule
// can match nothing.
QxResult rewriteReference(GrmHandle* g, GrmNode* n, const std::vector<GrmNode*>& entries,
                          const std::vector<GrmNode*>& rest, bool nullable, GrmRule* target, GrmHandle* targetGrammar) {
  GrmItem* item = reinterpret_cast<GrmItem*>(&g->nullItem);
  if ((target->flags & kGrmRuleActivatable) && !isNullRule(target)) {
    GrmItem* element = reinterpret_cast<GrmItem*>(target);
    GrmEntryItem* entry = nullptr;
    const QxResult r = GrmGetEntryItem(targetGrammar, &element, 1, &entry);
    if (r != 0) return r;
    item = reinterpret_cast<GrmItem*>(entry);
  }
  std::vector<GrmNode*> next(entries);
  if (nullable) next.insert(next.end(), rest.begin(), rest.end());
  heap_Free(heapOf(g), n->successors);
  n->successors = nullptr;
  setSuccessorCount(n, 0);
  if (!addSuccessors(g, n, next.data(), uint32_t(next.size()))) return kGrmBodyNoMemory;
  n->item = item;
  if (!nullable) clearNodeFlags(n, kGrmNodeFinal);
  return 0;
}

uint32_t indexOf(const NodeList* net, const GrmNode* n) {
  uint32_t i = 0;
  while (i < net->count && net->data[i] != n) ++i;
  return i;
}

// Replaces the references to `rule` (all of them for a named rule, only
// the one at `at` for an anonymous rule) by copies of its expansion.
QxResult inlineRule(Expansion* x, GrmHandle* g, NodeList* net, GrmRule* rule, uint32_t at, GrmRule* target,
                    GrmHandle* targetGrammar) {
  std::vector<GrmNode*> refs;
  if (wideLength(rule->name)) {
    for (uint32_t i = at; i < net->count; ++i)
      if (net->data[i]->item == reinterpret_cast<GrmItem*>(rule)) refs.push_back(net->data[i]);
  } else {
    refs.push_back(net->data[at]);
  }
  GrmNode** body;
  uint32_t size;
  expansionOf(x, rule, &body, &size);
  const bool nullable = derivedNullable(rule);
  for (GrmNode* n : refs) {
    bool loops;
    const std::vector<GrmNode*> rest = otherSuccessors(n, &loops);
    if (!size && !nullable) {  // nothing can pass: cut as "<VOID>" is cut
      cutNode(g, net, indexOf(net, n));
      continue;
    }
    std::vector<GrmNode*> entries, exits;
    const uint32_t first = net->count;
    if (!appendCopies(g, net, body, size)) return kGrmBodyNoMemory;
    const uint32_t refFlags = nodeFlags(n);
    for (uint32_t i = 0; i < size; ++i) {
      const uint32_t own = nodeFlags(body[i]);
      GrmNode* c = net->data[first + i];
      uint32_t flags = 0;
      if ((rule->flags & kGrmRuleGarbageCopies) || ((own | refFlags) & kGrmNodeGarbage)) flags |= kGrmNodeGarbage;
      if ((own & kGrmNodeFinal) && (refFlags & kGrmNodeFinal)) flags |= kGrmNodeFinal;
      if ((own | refFlags) & kGrmNodeLinked) flags |= kGrmNodeLinked;
      c->flagsAndCount = (c->flagsAndCount & ~0xFFu) | flags;
      if (own & kGrmNodeInitial) entries.push_back(c);
      if (own & kGrmNodeFinal) exits.push_back(c);
    }
    for (GrmNode* e : exits) {
      if (loops && !addSuccessors(g, e, entries.data(), uint32_t(entries.size()))) return kGrmBodyNoMemory;
      if (!addSuccessors(g, e, rest.data(), uint32_t(rest.size()))) return kGrmBodyNoMemory;
    }
    const QxResult r = rewriteReference(g, n, entries, rest, nullable, target, targetGrammar);
    if (r != 0) return r;
  }
  return 0;
}

struct Walk {
  GrmRule* owner;  // the rule whose expansion is walked; null for a network
  bool incomplete = false;
  bool voided = false;
  bool replaced = false;
};

// Expands `rule` with it on the expansion stack.
QxResult expandPushed(Expansion* x, GrmHandle* g, GrmRule* rule, GrmRule** target, GrmHandle** targetGrammar,
                      bool* incomplete) {
  x->stack.push_back(rule);
  const QxResult r = expandRule(x, g, rule, target, targetGrammar, incomplete);
  x->stack.pop_back();
  return r;
}

QxResult walk(Expansion* x, GrmHandle* g, NodeList* net, Walk* w) {
  for (uint32_t i = 0; i < net->count;) {
    GrmNode* n = net->data[i];
    if (n->item->kind != kGrmItemRule) {
      ++i;
      continue;
    }
    auto* rule = reinterpret_cast<GrmRule*>(n->item);
    if (isVoidRule(rule)) {
      cutNode(g, net, i);
      w->voided = true;
      continue;
    }
    GrmRule* target = rule;
    GrmHandle* targetGrammar = g;
    bool incomplete = false;
    if (!x->contextMode() && (rule->flags & (kGrmRuleImport | kGrmRuleModifiable))) {
      // Resolved only in a context; a modifiable rule limited to terminals
      // still gets its own body expanded.
      if ((rule->flags & kGrmRuleModifiable) && (g->options & kGrmTerminalsInModifiable) && !onStack(x, rule)) {
        const QxResult r = expandPushed(x, g, rule, &target, &targetGrammar, &incomplete);
        if (r != 0) return r;
      }
      if (w->owner) w->incomplete = true;
      ++i;
      continue;
    }
    if (w->owner && onStack(x, rule)) {
      // Recursion stays for the rule that recurs to resolve. A reference of
      // the rule to itself goes to the left-recursion check, which turns
      // one at the end into a loop and refuses, with its message, any other.
      const bool checked = rule == w->owner && !(g->options & kGrmOptionNoRecursionCheck);
      if (successorCount(n) && !checked) return kGrmLeftRecursive;
      if (rule != w->owner) w->incomplete = true;
      ++i;
      continue;
    }
    // The root rule of a single-root grammar refers to itself: its
    // expansion becomes the network.
    const bool isNetwork = !w->owner && x->network == net && (rule->flags & kGrmRuleIsNetwork);
    QxResult r = expandPushed(x, g, rule, &target, &targetGrammar, &incomplete);
    if (r != 0) return r;
    if (incomplete) {
      if (x->contextMode()) return kGrmNotExpanded;
      if (w->owner) w->incomplete = true;
    }
    if (isNetwork) {
      GrmNode** body;
      uint32_t size;
      expansionOf(x, rule, &body, &size);
      freeList(g, net);
      if (!appendCopies(g, net, body, size)) return kGrmBodyNoMemory;
      w->replaced = true;
      return 0;
    }
    // A whole alternative that can match nothing makes the rule around it
    // able to match nothing: when it leaves only a null node, or no copy.
    if (w->owner && (nodeFlags(n) & (kGrmNodeInitial | kGrmNodeFinal)) == (kGrmNodeInitial | kGrmNodeFinal) &&
        derivedNullable(rule)) {
      GrmNode** body;
      uint32_t size;
      expansionOf(x, rule, &body, &size);
      if (!(rule->flags & kGrmRuleActivatable) || !size) w->owner->nullable[kGrmDerivedNullable] = 1;
    }
    r = inlineRule(x, g, net, rule, i, target, targetGrammar);
    if (r != 0) return r;
  }
  return 0;
}

// An import rule in a context: the exported rule, expanded in its own
// grammar, is copied as the import's expansion.
QxResult expandImport(Expansion* x, GrmHandle* g, GrmRule* rule, GrmRule** target, GrmHandle** targetGrammar,
                      bool* incomplete) {
  uint32_t own = 0;
  while (own < x->count && x->grammars[own] != g) ++own;
  GrmRule* exported = nullptr;
  uint32_t at = 0;
  QxResult r = GrmFindImportedRule(x->grammars, own, x->count, rule, &exported, &at);
  if (r != 0) return r;
  // The exporting rule may be the import itself (a rule flagged both) or
  // one already being expanded: like any recursion it stays unresolved.
  if (exported == rule || onStack(x, exported)) return kGrmNotExpanded;
  GrmHandle* home = x->grammars[at];
  GrmRule* ignored;
  GrmHandle* ignoredGrammar;
  r = expandPushed(x, home, exported, &ignored, &ignoredGrammar, incomplete);
  if (r != 0) return r;
  GrmNode** body;
  uint32_t size;
  expansionOf(x, exported, &body, &size);
  NodeList copy;
  // An empty expansion is still one: the import's own body (which a stored
  // grammar may give it) is never used in its place.
  if (!appendCopies(g, &copy, body, size) ||
      (!copy.data && !(copy.data = static_cast<GrmNode**>(heap_Alloc(heapOf(g), sizeof(GrmNode*)))))) {
    freeList(g, &copy);
    return kGrmBodyNoMemory;
  }
  releaseExpansion(g, rule);
  rule->expanded = copy.data;
  rule->expandedCount = copy.count;
  x->touched.push_back({g, rule});
  if (derivedNullable(exported)) rule->nullable[kGrmDerivedNullable] = 1;
  *target = exported;
  *targetGrammar = home;
  return 0;
}

}  // namespace

QxResult expandRule(Expansion* x, GrmHandle* g, GrmRule* rule, GrmRule** target, GrmHandle** targetGrammar,
                    bool* incomplete) {
  *target = rule;
  *targetGrammar = g;
  *incomplete = false;
  rule->flags |= kGrmRuleExpanding;
  if (rule->nullable[kGrmDeclaredNullable] || isNullRule(rule)) rule->nullable[kGrmDerivedNullable] = 1;
  if (rule->flags & kGrmRuleImport) {
    if (x->contextMode()) return expandImport(x, g, rule, target, targetGrammar, incomplete);
    *incomplete = true;
    return 0;
  }
  const bool modifiable = (rule->flags & kGrmRuleModifiable) != 0;
  if (!x->contextMode() && modifiable && !(g->options & kGrmTerminalsInModifiable)) {
    *incomplete = true;
    return 0;
  }
  if (x->contextMode() && x->complete.count(rule)) return 0;  // expanded earlier in this call
  GrmNode** source;
  uint32_t size;
  expansionOf(x, rule, &source, &size);
  if (!size && !derivedNullable(rule) && !rule->defined && (x->contextMode() || !modifiable)) return kGrmRuleUndefined;
  if (!(rule->flags & kGrmRuleHasReferences)) {  // the body is its own expansion
    rule->flags |= kGrmRuleExpanded;
    return 0;
  }
  NodeList copy;
  if (!appendCopies(g, &copy, source, size)) {
    freeList(g, &copy);
    return kGrmBodyNoMemory;
  }
  Walk w{rule};
  QxResult r = walk(x, g, &copy, &w);
  if (r != 0) {
    freeList(g, &copy);
    return r;
  }
  releaseExpansion(g, rule);
  rule->expanded = copy.data;
  rule->expandedCount = copy.count;
  if (x->contextMode()) x->touched.push_back({g, rule});
  if (!(w.voided && !copy.count) && !(g->options & kGrmOptionNoRecursionCheck)) {
    r = GrmCheckLeftRecursion(g, rule);
    if (r != 0) return r;
  }
  if (!x->contextMode()) {
    // The expansion becomes the body; a body that was the grammar network
    // stays with the grammar.
    if (!(rule->flags & kGrmRuleIsNetwork)) freeNodes(g, rule->nodes, rule->nodeCount);
    rule->nodes = rule->expanded;
    rule->nodeCount = rule->expandedCount;
    rule->expanded = nullptr;
    rule->expandedCount = 0;
    rule->flags &= ~(kGrmRuleIsNetwork | kGrmRuleHasReferences);
    if (holdsReference(rule)) rule->flags |= kGrmRuleHasReferences;
  }
  *incomplete = w.incomplete;
  if (w.incomplete) {
    rule->flags &= ~kGrmRuleExpanded;
  } else {
    rule->flags |= kGrmRuleExpanded;
    if (x->contextMode()) x->complete.insert(rule);
  }
  return 0;
}

QxResult expandNetwork(Expansion* x, GrmHandle* g, NodeList* network) {
  Walk w{nullptr};
  const QxResult r = walk(x, g, network, &w);
  if (r != 0) return r;
  return GrmRemoveNullNodes(g, &network->data, &network->count);
}

}  // namespace grm
