// Switching the entry nodes of a context's activatable rules on and off.
#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "recognizer/grammar/context/grm_ctx_walk.h"
#include "runtime/qx_heap.h"

namespace {

// Switches rules on and off in a finished context by clearing or setting the disabled flag on
// entry nodes; the network itself keeps its shape. The entry nodes are looked for from
// `stateCount` onwards, so the node list must already be in context order. One path turns rule
// names into rule pointers and compares those with each node's rule, while the other matches name
// and state pairs directly against the elements of the entry items.
void setEntryNodes(GrmCtxHandle* c, const GrmRule* rule, bool enable) {
  for (uint32_t i = c->stateCount; i < c->nodeCount; ++i) {
    GrmNode* n = c->nodes[i];
    if (grm::entryRule(n) != rule) continue;
    if (enable) {
      grm::clearNodeFlags(n, kGrmNodeDisabled);
    } else {
      grm::setNodeFlags(n, kGrmNodeDisabled);
    }
  }
}

GrmRule* namedRule(const GrmHandle* g, const char16_t* name) {
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    GrmRule* rule = g->rules[i];
    // A rule with an empty name is never found, even when the caller asks for an empty name.
    if (grm::wideLength(rule->name) != 0 && grm::wideEqual(rule->name, name)) return rule;
  }
  return nullptr;
}

// Every name is checked before anything changes, so a failing call leaves
// every entry node as it was.
QxResult setNamedRules(GrmCtxHandle* c, GrmHandle* g, const char16_t* const* names, uint32_t count, bool enable) {
  if (!c) return grm::kCtxNullPointer;
  if (!grm::inContext(c, g)) return grm::kCtxForeignGrammar;
  if (count == 0) return 0;
  if (!names) return grm::kCtxNullPointer;
  auto* rules = static_cast<GrmRule**>(heap_Alloc(grm::heapOf(c), count * sizeof(GrmRule*)));
  if (!rules) return grm::kCtxNoMemory;
  QxResult r = 0;
  // Stops at the first name that fails, and that name decides which of the two error codes is
  // returned.
  for (uint32_t i = 0; i < count && r == 0; ++i) {
    rules[i] = namedRule(g, names[i]);
    if (!rules[i]) {
      r = grm::kCtxRuleUnknown;
    } else if (!(rules[i]->flags & kGrmRuleActivatable)) {
      r = grm::kCtxRuleNotActivatable;
    }
  }
  if (r == 0)
    for (uint32_t i = 0; i < count; ++i) setEntryNodes(c, rules[i], enable);
  heap_Free(grm::heapOf(c), rules);
  return r;
}

// A grammar outside the context has no entry nodes in it: nothing changes.
QxResult setAllRules(GrmCtxHandle* c, GrmHandle* g, bool enable) {
  if (!c || !g) return grm::kCtxNullPointer;
  // Rules that are not activatable are passed over silently here, whereas naming one explicitly is
  // an error.
  for (uint32_t i = 0; i < g->ruleCount; ++i)
    if (g->rules[i]->flags & kGrmRuleActivatable) setEntryNodes(c, g->rules[i], enable);
  return 0;
}

}  // namespace

extern "C" {

QxResult GrmCtxActivateRules(GrmCtxHandle* context, GrmHandle* grammar, const char16_t* const* names,
                             uint32_t count) {
  return setNamedRules(context, grammar, names, count, true);
}

QxResult GrmCtxDeactivateRules(GrmCtxHandle* context, GrmHandle* grammar, const char16_t* const* names,
                               uint32_t count) {
  return setNamedRules(context, grammar, names, count, false);
}

QxResult GrmCtxActivateAllRules(GrmCtxHandle* context, GrmHandle* grammar) {
  return setAllRules(context, grammar, true);
}

QxResult GrmCtxDeactivateAllRules(GrmCtxHandle* context, GrmHandle* grammar) {
  return setAllRules(context, grammar, false);
}

QxResult GrmCtxSetRuleStates(GrmCtxHandle* context, const GrmRuleStatePair* pairs, uint32_t count) {
  if (!context) return grm::kCtxNullPointer;
  // Such a context was created without compiling its grammars, so it has no entry nodes to switch;
  // this succeeds before `pairs` is even checked.
  if (context->options & kGrmCtxResolveOnly) return 0;
  if (count != 0 && !pairs) return grm::kCtxNullPointer;
  uint8_t* matched = nullptr;
  if (count != 0 && !(matched = static_cast<uint8_t*>(heap_Calloc(grm::heapOf(context), count, 1))))
    return grm::kCtxNoMemory;
  for (uint32_t i = context->stateCount; i < context->nodeCount; ++i) {
    GrmNode* n = context->nodes[i];
    const GrmEntryItem* entry = grm::entryOf(n);
    // Only the first element's kind is tested; the name comparison below then covers all elements
    // of the entry.
    if (!entry || entry->elements[0]->kind != kGrmItemName) continue;
    // Pairs apply in array order, so the last match wins. With {null, disable} followed by
    // {"city", enable}, each entry that gets here is disabled first, then those with an element
    // named "city" are enabled again.
    for (uint32_t p = 0; p < count; ++p) {
      for (uint32_t e = 0; e < entry->elementCount; ++e) {
        if (pairs[p].name && !grm::wideEqual(pairs[p].name, grm::itemName(entry->elements[e]))) continue;
        // Counts as matched even if the state is neither enable nor disable and the flag stays as
        // it is.
        matched[p] = 1;
        if (pairs[p].state == kGrmRuleEnable) grm::clearNodeFlags(n, kGrmNodeDisabled);
        if (pairs[p].state == kGrmRuleDisable) grm::setNodeFlags(n, kGrmNodeDisabled);
      }
    }
  }
  QxResult r = 0;
  // Reported only after the matching pairs have taken effect, so this error does not mean that
  // nothing changed. Pairs with a null name are exempt.
  for (uint32_t p = 0; p < count && r == 0; ++p)
    if (pairs[p].name && !matched[p]) r = grm::kCtxPairUnmatched;
  heap_Free(grm::heapOf(context), matched);
  return r;
}

}  // extern "C"
