// The context's rule ids, its reachable word states and its named states.
#include <cstring>

#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "recognizer/grammar/context/grm_ctx_walk.h"
#include "runtime/qx_heap.h"

namespace {

// A rule is enabled when the context has no entry node for it or its first
// entry node is not disabled.
bool ruleEnabled(const GrmCtxHandle* c, const GrmHandle* g, const GrmRule* rule) {
  for (uint32_t i = c->stateCount; i < c->nodeCount; ++i) {
    const GrmNode* n = c->nodes[i];
    if (grm::entryRule(n) == rule && grm::entryOf(n)->owner == g) return !grm::isDisabled(n);
  }
  return true;
}

// Depth first from the start node with an explicit stack: a disabled node
// is not entered, nor anything behind it; a word state is entered once and
// marked; every other node is entered once per walk (it carries the
// temporary mark meanwhile, so a cycle of non-word nodes ends too).
uint32_t markReachable(GrmCtxHandle* c, uint8_t* marked, GrmNode** stack) {
  uint32_t depth = 0;
  uint32_t markedCount = 0;
  auto enter = [&](GrmNode* n) {
    if (grm::isDisabled(n)) return;
    if (grm::isWordNode(n)) {
      const uint32_t s = grm::stateIndex(n);
      if (s >= c->stateCount || marked[s]) return;
      marked[s] = 1;
      ++markedCount;
    } else {
      if (grm::nodeFlags(n) & kGrmNodeMark) return;
      grm::setNodeFlags(n, kGrmNodeMark);
    }
    stack[depth++] = n;
  };
  for (uint32_t i = 0; i < c->nodeCount; ++i) grm::clearNodeFlags(c->nodes[i], kGrmNodeMark);
  enter(c->startNode);
  while (depth != 0) {
    GrmNode* n = stack[--depth];
    for (uint32_t i = grm::successorCount(n); i-- != 0;) enter(n->successors[i]);
  }
  for (uint32_t i = 0; i < c->nodeCount; ++i) grm::clearNodeFlags(c->nodes[i], kGrmNodeMark);
  return markedCount;
}

}  // namespace

extern "C" {

QxResult GrmCtxGetRuleIds(GrmCtxHandle* context, GrmHandle* grammar, const char16_t*** ids, uint32_t mask,
                          uint32_t* count) {
  if (!count || !context || !ids) return grm::kCtxNullPointer;
  if (!grm::inContext(context, grammar)) return grm::kCtxForeignGrammar;
  *count = 0;
  // Room for every rule, and a block even for none.
  const uint32_t room = grammar->ruleCount ? grammar->ruleCount : 1;
  auto* out = static_cast<const char16_t**>(heap_Alloc(grm::heapOf(grammar), room * sizeof(char16_t*)));
  if (!out) return grm::kCtxNoMemory;
  uint32_t n = 0;
  for (uint32_t i = 0; i < grammar->ruleCount; ++i) {
    const GrmRule* rule = grammar->rules[i];
    if (grm::wideLength(rule->name) == 0 || !(rule->flags & kGrmRuleActivatable)) continue;
    if (!ruleEnabled(context, grammar, rule)) continue;
    if (mask == 0 || (rule->flags & mask) == mask) out[n++] = rule->name;
  }
  *ids = out;
  *count = n;
  return 0;
}

QxResult GrmCtxGetActiveRuleIndices(GrmCtxHandle* context, uint32_t** indices, uint32_t* count) {
  if (!context || !indices || !count) return grm::kCtxNullPointer;
  *count = 0;
  const uint32_t states = context->stateCount;
  HeapHandle heap = grm::heapOf(context);
  // A context without states (resolve only) lists nothing, in a block all the same.
  auto* out = static_cast<uint32_t*>(heap_Calloc(heap, states ? states : 1, sizeof(uint32_t)));
  auto* marked = static_cast<uint8_t*>(heap_Calloc(heap, states ? states : 1, 1));
  auto* stack = static_cast<GrmNode**>(heap_Alloc(heap, (context->nodeCount + 1) * sizeof(GrmNode*)));
  if (!out || !marked || !stack) {
    heap_Free(heap, out);
    heap_Free(heap, marked);
    heap_Free(heap, stack);
    return grm::kCtxNoMemory;
  }
  if (states != 0) markReachable(context, marked, stack);
  uint32_t n = 0;
  for (uint32_t s = 0; s < states; ++s)
    if (marked[s]) out[n++] = s;
  heap_Free(heap, marked);
  heap_Free(heap, stack);
  *indices = out;
  *count = n;
  return 0;
}

QxResult GrmCtxGetRuleStates(GrmCtxHandle* context, GrmRuleStatePair** pairs, uint32_t* count) {
  if (!context || !pairs || !count) return grm::kCtxNullPointer;
  *count = 0;
  uint32_t total = 0;
  for (uint32_t k = 0; k < context->grammarCount; ++k) total += context->grammars[k]->nameCount;
  auto* out = static_cast<GrmRuleStatePair*>(
      heap_Calloc(grm::heapOf(context), total ? total : 1, sizeof(GrmRuleStatePair)));
  if (!out) return grm::kCtxNoMemory;
  uint32_t n = 0;
  for (uint32_t k = 0; k < context->grammarCount; ++k) {
    const GrmHandle* g = context->grammars[k];
    for (uint32_t i = 0; i < g->nameCount; ++i) {
      const char16_t* name = g->names[i]->name;
      uint32_t at = 0;
      while (at < n && grm::wideCompare(out[at].name, name) < 0) ++at;
      if (at < n && grm::wideEqual(out[at].name, name)) continue;
      std::memmove(out + at + 1, out + at, (n - at) * sizeof *out);
      out[at] = GrmRuleStatePair{0, name};
      ++n;
    }
  }
  *pairs = out;
  *count = n;
  return 0;
}

QxResult GrmCtxGetAllRules(GrmCtxHandle* context, GrmRule*** rules, uint32_t* count) {
  if (!context || !rules || !count) return grm::kCtxNullPointer;
  *count = 0;
  uint32_t total = 0;
  for (uint32_t k = 0; k < context->grammarCount; ++k) total += context->grammars[k]->ruleCount;
  auto* out = static_cast<GrmRule**>(heap_Alloc(grm::heapOf(context), (total ? total : 1) * sizeof(GrmRule*)));
  if (!out) return grm::kCtxNoMemory;
  uint32_t n = 0;
  for (uint32_t k = 0; k < context->grammarCount; ++k)
    for (uint32_t i = 0; i < context->grammars[k]->ruleCount; ++i) out[n++] = context->grammars[k]->rules[i];
  *rules = out;
  *count = n;
  return 0;
}

QxResult GrmCtxFindExportedRule(GrmCtxHandle* context, const char16_t* name, GrmRule** rule, GrmHandle** grammar) {
  if (!context || !rule) return grm::kCtxNullPointer;
  *rule = nullptr;
  for (uint32_t k = 0; k < context->grammarCount; ++k) {
    GrmHandle* g = context->grammars[k];
    for (uint32_t i = 0; i < g->ruleCount; ++i) {
      GrmRule* candidate = g->rules[i];
      if (!(candidate->flags & kGrmRuleExported) || !grm::wideEqual(candidate->name, name)) continue;
      *rule = candidate;
      if (grammar) *grammar = g;
      return 0;
    }
  }
  return grm::kCtxNoExportedRule;
}

QxResult GrmCtxQueryNothing(void) { return 0; }

}  // extern "C"
