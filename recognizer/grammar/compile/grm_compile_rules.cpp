// Compiling a grammar's rules into its network (grammar mode) and into a
// grammar's part of a context network (context mode).
#include <new>
#include <unordered_set>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/compile/grm_compile.h"
#include "recognizer/grammar/compile/grm_expand.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

using grm::NodeList;

bool named(const GrmRule* rule) { return grm::wideLength(rule->name) != 0; }

QxResult newEntryNode(GrmHandle* g, GrmRule* rule, uint32_t flags, GrmNode** node) {
  GrmItem* element = reinterpret_cast<GrmItem*>(rule);
  GrmEntryItem* entry = nullptr;
  const QxResult r = GrmGetEntryItem(g, &element, 1, &entry);
  if (r != 0) return r;
  *node = grm::newNode(g, reinterpret_cast<GrmItem*>(entry), flags);
  return *node ? 0 : grm::kGrmBodyNoMemory;
}

// An entry node over the rule, then copies of its body; the copies where
// paths start are entered from the entry node instead.
QxResult appendRoot(GrmHandle* g, NodeList* net, GrmRule* rule, std::vector<GrmNode*>* entries) {
  GrmNode* entry = nullptr;
  QxResult r = newEntryNode(g, rule, kGrmNodeInitial | kGrmNodeFilling, &entry);
  if (r != 0) return r;
  if (!grm::push(g, net, entry)) {
    grm::freeNode(g, entry);
    return grm::kGrmBodyNoMemory;
  }
  entries->push_back(entry);
  const uint32_t first = net->count;
  if (!grm::appendCopies(g, net, rule->nodes, rule->nodeCount)) return grm::kGrmBodyNoMemory;
  for (uint32_t i = first; i < net->count; ++i) {
    GrmNode* c = net->data[i];
    if (!(grm::nodeFlags(c) & kGrmNodeInitial)) continue;
    grm::clearNodeFlags(c, kGrmNodeInitial);
    if (!grm::addSuccessor(g, entry, c)) return grm::kGrmBodyNoMemory;
  }
  if (rule->nullable[kGrmDeclaredNullable]) rule->nullable[kGrmDerivedNullable] = 1;
  return 0;
}

void finishEntries(const std::vector<GrmNode*>& entries) {
  for (GrmNode* e : entries) grm::clearNodeFlags(e, kGrmNodeFilling);
}

// The network of every root rule: a modifiable root rule is one reference
// node for the contexts to expand, any other an entry node and its body.
QxResult buildGrammarNetwork(GrmHandle* g, NodeList* net) {
  std::vector<GrmNode*> entries;
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    GrmRule* rule = g->rules[i];
    if (!(rule->flags & kGrmRuleRoot)) continue;
    if ((rule->flags & kGrmRuleModifiable) && !(g->options & grm::kGrmOptionNoRecursionCheck)) {
      GrmNode* ref = grm::newNode(g, reinterpret_cast<GrmItem*>(rule), kGrmNodeInitial | kGrmNodeFinal);
      if (!ref || !grm::push(g, net, ref)) {
        grm::freeNode(g, ref);
        return grm::kGrmBodyNoMemory;
      }
    } else {
      const QxResult r = appendRoot(g, net, rule, &entries);
      if (r != 0) return r;
    }
    rule->flags |= kGrmRuleInNetwork;
  }
  finishEntries(entries);
  return 0;
}

// The one root rule's body becomes the network: an entry node leads into it.
QxResult enterSingleRoot(GrmHandle* g, GrmRule* root) {
  GrmNode* entry = nullptr;
  QxResult r = newEntryNode(g, root, kGrmNodeInitial, &entry);
  if (r != 0) return r;
  for (uint32_t i = 0; i < root->nodeCount; ++i) {
    GrmNode* n = root->nodes[i];
    if (!(grm::nodeFlags(n) & kGrmNodeInitial)) continue;
    if (!grm::addSuccessor(g, entry, n)) {
      grm::freeNode(g, entry);
      return grm::kGrmBodyNoMemory;
    }
  }
  auto* grown =
      static_cast<GrmNode**>(heap_Realloc(grm::heapOf(g), root->nodes, (root->nodeCount + 1) * sizeof(GrmNode*)));
  if (!grown) {
    grm::freeNode(g, entry);
    return grm::kGrmBodyNoMemory;
  }
  for (uint32_t i = 0; i < grm::successorCount(entry); ++i) grm::clearNodeFlags(entry->successors[i], kGrmNodeInitial);
  grown[root->nodeCount++] = entry;
  root->nodes = grown;
  root->flags |= kGrmRuleIsNetwork | kGrmRuleInNetwork;
  if (root->nullable[kGrmDeclaredNullable]) root->nullable[kGrmDerivedNullable] = 1;
  g->network = root->nodes;
  g->networkCount = root->nodeCount;
  return 0;
}

// Every named rule not met yet gets its expanded body for later inlining.
QxResult expandNamedRules(grm::Expansion* x, GrmHandle* g) {
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    GrmRule* rule = g->rules[i];
    if (!named(rule) || (rule->flags & kGrmRuleExpanding) || grm::isVoidRule(rule)) continue;
    GrmRule* target;
    GrmHandle* targetGrammar;
    bool incomplete;
    x->stack.push_back(rule);
    const QxResult r = grm::expandRule(x, g, rule, &target, &targetGrammar, &incomplete);
    x->stack.pop_back();
    if (r != 0) return r;
  }
  return 0;
}

// The rules a used rule's body reaches through rule references, depth
// first, are in use with it: those of a modifiable rule's body for the
// contexts to expand, those of any other so that no body that stays points
// at a freed rule.
void markReachable(GrmRule* from, std::unordered_set<const GrmRule*>* used) {
  std::vector<GrmRule*> stack{from};
  while (!stack.empty()) {
    GrmRule* rule = stack.back();
    stack.pop_back();
    for (uint32_t i = 0; i < rule->nodeCount; ++i) {
      GrmItem* item = rule->nodes[i]->item;
      if (item->kind != kGrmItemRule) continue;
      auto* next = reinterpret_cast<GrmRule*>(item);
      if (used->insert(next).second) stack.push_back(next);
    }
  }
}

// Rules nothing can use any more lose their bodies and, without a rule
// hook, their records; their inlined copies stay where they were inlined.
void pruneRules(GrmHandle* g) {
  std::unordered_set<const GrmRule*> used;
  const bool terminals = (g->options & kGrmTerminalsInModifiable) != 0;
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    GrmRule* rule = g->rules[i];
    if ((rule->flags & (kGrmRuleModifiable | kGrmRuleImport | kGrmRuleActivatable)) || (named(rule) && !terminals)) {
      used.insert(rule);
      markReachable(rule, &used);
    }
  }
  // An entry item keeps the rules it enters: the entry list outlives the
  // compilation (a stored grammar may hold one over any rule).
  for (uint32_t i = 0; i < g->entryCount; ++i) {
    const GrmEntryItem* entry = g->entries[i];
    for (uint32_t k = 0; k < entry->elementCount; ++k) {
      if (entry->elements[k]->kind != kGrmItemRule) continue;
      auto* rule = reinterpret_cast<GrmRule*>(entry->elements[k]);
      if (used.insert(rule).second) markReachable(rule, &used);
    }
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    GrmRule* rule = g->rules[i];
    if (used.count(rule)) {
      g->rules[kept++] = rule;
    } else if (g->ruleFreeHook) {
      if (!(rule->flags & kGrmRuleIsNetwork)) grm::freeRuleNodes(g, rule);
      g->rules[kept++] = rule;
    } else {
      if (rule->flags & kGrmRuleIsNetwork) rule->nodes = nullptr, rule->nodeCount = 0;
      grm::freeRule(g, rule);
    }
  }
  g->ruleCount = kept;
}

void releaseExpansions(GrmHandle* g) {
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    GrmRule* rule = g->rules[i];
    if (!rule->expanded) continue;
    grm::freeNodes(g, rule->expanded, rule->expandedCount);
    rule->expanded = nullptr;
    rule->expandedCount = 0;
  }
}

// A failed compilation leaves the grammar without a network; a network
// that is a rule's body stays that body.
void dropNetwork(GrmHandle* g) {
  GrmRule* shared = nullptr;
  for (uint32_t i = 0; i < g->ruleCount; ++i)
    if (g->rules[i]->flags & kGrmRuleIsNetwork) shared = g->rules[i];
  if (shared) {
    shared->flags &= ~kGrmRuleIsNetwork;
  } else {
    grm::freeNodes(g, g->network, g->networkCount);
  }
  g->network = nullptr;
  g->networkCount = 0;
}

GrmRule* singleRoot(const GrmHandle* g) {
  GrmRule* root = nullptr;
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    GrmRule* rule = g->rules[i];
    if (rule->flags & kGrmRuleModifiable) return nullptr;
    if (!(rule->flags & kGrmRuleRoot)) continue;
    if (root) return nullptr;
    root = rule;
  }
  return root;
}

// The work lists of expansion live in the C++ heap: running out there is
// running out of memory like any other, and the network and rule bodies are
// put in order after it as after any failure.
template <class Step>
QxResult guarded(Step step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return grm::kGrmBodyNoMemory;
  }
}

QxResult compileGrammar(GrmHandle* g) {
  grm::Expansion x{g, nullptr, 0, nullptr, {}, {}, {}};
  for (uint32_t i = 0; i < g->ruleCount; ++i) g->rules[i]->flags &= ~kGrmRuleExpanding;
  NodeList net;
  QxResult r = 0;
  if (GrmRule* root = singleRoot(g)) {
    r = enterSingleRoot(g, root);
    if (r != 0) return r;
    if (root->flags & kGrmRuleHasReferences) {
      net = NodeList{root->nodes, root->nodeCount, root->nodeCount};
      x.network = &net;
      r = guarded([&] { return grm::expandNetwork(&x, g, &net); });
      x.network = nullptr;
      // The root rule keeps the network as its body until it gets its own.
      if (root->flags & kGrmRuleIsNetwork) {
        root->nodes = net.data;
        root->nodeCount = net.count;
      }
      g->network = net.data;
      g->networkCount = net.count;
      if (r != 0) {
        dropNetwork(g);
        releaseExpansions(g);
        return r;
      }
    }
  } else {
    r = buildGrammarNetwork(g, &net);
    if (r == 0) {
      x.network = &net;
      r = guarded([&] { return grm::expandNetwork(&x, g, &net); });
      x.network = nullptr;
    }
    if (r != 0) {
      grm::freeList(g, &net);
      releaseExpansions(g);
      return r;
    }
    g->network = net.data;
    g->networkCount = net.count;
  }
  r = guarded([&] { return expandNamedRules(&x, g); });
  if (r == 0) {
    pruneRules(g);
  } else {
    dropNetwork(g);
  }
  releaseExpansions(g);
  return r;
}

QxResult compileForContext(GrmHandle* g, GrmHandle* const* grammars, uint32_t count, NodeList* net) {
  grm::Expansion x{g, grammars, count, nullptr, {}, {}, {}};
  if (!grm::appendCopies(g, net, g->network, g->networkCount)) return grm::kGrmBodyNoMemory;
  bool expand = false;
  std::vector<GrmNode*> entries;
  QxResult r = 0;
  for (uint32_t i = 0; i < g->ruleCount && r == 0; ++i) {
    GrmRule* rule = g->rules[i];
    if (rule->flags & (kGrmRuleImport | kGrmRuleModifiable)) expand = true;
    if (!(rule->flags & kGrmRuleRoot) || (rule->flags & kGrmRuleInNetwork)) continue;
    r = appendRoot(g, net, rule, &entries);
    expand = true;
  }
  finishEntries(entries);
  if (r == 0 && expand) r = guarded([&] { return grm::expandNetwork(&x, g, net); });
  // Context expansions are temporary.
  for (const auto& [home, rule] : x.touched) {
    if (!rule->expanded) continue;
    grm::freeNodes(home, rule->expanded, rule->expandedCount);
    rule->expanded = nullptr;
    rule->expandedCount = 0;
  }
  return r;
}

}  // namespace

extern "C" QxResult GrmCompileRules(GrmHandle* grammar, uint32_t, uint32_t, GrmHandle* const* grammars, uint32_t count,
                                    GrmNode*** nodes, uint32_t* nodeCount, uint32_t) {
  if (!grammar) return grm::kGrmNullGrammar;
  try {
    if (!grammars) {
      if (!grammar->network) {
        QxResult r = 0;
        try {
          r = compileGrammar(grammar);
        } catch (const std::bad_alloc&) {
          r = grm::kGrmBodyNoMemory;
        }
        // Expansion copies, rewrites and replaces bodies without counting;
        // the counts are taken again from what the bodies hold now, after a
        // failure as after success.
        grm::recountRuleReferences(grammar);
        if (r != 0) return r;
      }
      *nodes = grammar->network;
      *nodeCount = grammar->networkCount;
      return 0;
    }
    NodeList net;
    const QxResult r = compileForContext(grammar, grammars, count, &net);
    if (r != 0) {
      grm::freeList(grammar, &net);
      return r;
    }
    *nodes = net.data;
    *nodeCount = net.count;
    return 0;
  } catch (const std::bad_alloc&) {
    return grm::kGrmBodyNoMemory;
  }
}
