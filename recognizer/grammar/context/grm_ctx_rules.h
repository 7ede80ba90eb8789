#pragma once
// Rule activation on a grammar context and the queries over its network.
//
// Every activatable rule is entered through an entry node (an entry item
// over the rule) that sits in the context's node list from position
// `stateCount` on. Activation switches these entry nodes on and off through
// the disabled node flag; the compiled image is never rewritten. The
// recognizer learns which word states stay reachable from
// GrmCtxGetActiveRuleIndices, and the result grammar walks a recognised
// state sequence back through the network with GrmCtxFindPath.
//
// Lists handed out are heap blocks: GrmCtxGetRuleIds's from the grammar's
// heap (give back with GrmFreeMemory), the others' from the context's heap
// (GrmCtxFreeMemory). Rule ids are the rules' own name pointers, valid while
// the rule exists.
#include <cstdint>

#include "recognizer/grammar/context/grm_context.h"

extern "C" {

// One {state, name} pair of GrmCtxSetRuleStates / GrmCtxGetRuleStates.
enum GrmRuleState : uint32_t { kGrmRuleEnable = 0, kGrmRuleDisable = 1, kGrmRuleLeave = 2 };
typedef struct GrmRuleStatePair {
  uint32_t state;
  const char16_t* name;  // null: any
} GrmRuleStatePair;

QxResult GrmCtxActivateRules(GrmCtxHandle* context, GrmHandle* grammar, const char16_t* const* names, uint32_t count);
QxResult GrmCtxDeactivateRules(GrmCtxHandle* context, GrmHandle* grammar, const char16_t* const* names,
                               uint32_t count);
QxResult GrmCtxActivateAllRules(GrmCtxHandle* context, GrmHandle* grammar);
QxResult GrmCtxDeactivateAllRules(GrmCtxHandle* context, GrmHandle* grammar);

// The names of the grammar's enabled activatable rules whose rule flags hold
// every bit of `mask` (0: all of them), in rule order.
QxResult GrmCtxGetRuleIds(GrmCtxHandle* context, GrmHandle* grammar, const char16_t*** ids, uint32_t mask,
                          uint32_t* count);
// The word states reachable from the start state through enabled entry
// nodes, ascending; the start state is always among them.
QxResult GrmCtxGetActiveRuleIndices(GrmCtxHandle* context, uint32_t** indices, uint32_t* count);

QxResult GrmCtxSetRuleStates(GrmCtxHandle* context, const GrmRuleStatePair* pairs, uint32_t count);
// The names of every name item of the context's grammars, sorted and
// without duplicates; the states are left for the caller to fill.
QxResult GrmCtxGetRuleStates(GrmCtxHandle* context, GrmRuleStatePair** pairs, uint32_t* count);

// Finds the path of a recognised sequence of word states from `start` (null:
// the node of the sequence's first state). *found is 1 when the whole
// sequence was matched; *path then lists the path's nodes that carry a text
// or a name (words and tags) in order (a heap block of the context, or null
// when the list is empty), and *rule and *grammar name the first entry the
// path passed.
QxResult GrmCtxFindPath(GrmCtxHandle* context, GrmNode* start, const uint32_t* states, uint32_t length,
                        GrmNode*** path, uint32_t* pathCount, uint32_t* found, GrmItem** rule, GrmHandle** grammar);
QxResult GrmCtxFindPathFromStart(GrmCtxHandle* context, const uint32_t* states, uint32_t length, uint32_t* found);
QxResult GrmCtxQueryNothing(void);
// Every rule of the context's grammars, in grammar and rule order (a heap
// block of the context).
QxResult GrmCtxGetAllRules(GrmCtxHandle* context, GrmRule*** rules, uint32_t* count);
// The first rule with the export flag and the name, searching the
// grammars in order; 0x8210b45d when there is none. *grammar (when given)
// receives its grammar.
QxResult GrmCtxFindExportedRule(GrmCtxHandle* context, const char16_t* name, GrmRule** rule, GrmHandle** grammar);

}  // extern "C"

namespace grm {

inline constexpr QxResult kCtxForeignGrammar = 0x82107404;
inline constexpr QxResult kCtxRuleUnknown = 0x82107402;
inline constexpr QxResult kCtxRuleNotActivatable = 0x8210740b;
inline constexpr QxResult kCtxPairUnmatched = qx::result(0x82106007);
inline constexpr QxResult kCtxNoExportedRule = 0x8210b45d;

inline HeapHandle heapOf(const GrmCtxHandle* c) { return c->resource->heap; }

// The node of a word state, or null for an index beyond the states.
inline GrmNode* stateNode(const GrmCtxHandle* c, uint32_t state) {
  return state < c->stateCount && state < c->nodeCount ? c->nodes[state] : nullptr;
}

}  // namespace grm
