// Rule creation, lookup and flags.
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

// Keeps the grammar's rule list: finds rules by exact name, creates them, merges their flags and
// frees them with their nodes. GrmCreateRule looks for the name first and checks its form only
// when it is new; a name needs angle brackets at both ends, so "<a>" and even "<>" pass, while "a"
// and the reserved "<...>" do not. Rules live on the grammar's heap, and the list holds pointers
// to them, so a GrmRule pointer stays valid when the list grows.
bool wellFormedName(const char16_t* name) {
  const size_t n = grm::wideLength(name);
  return n >= 2 && name[0] == u'<' && name[n - 1] == u'>' && !grm::wideEqual(name, u"<...>");
}

}  // namespace

namespace grm {

void freeRuleNodes(GrmHandle* g, GrmRule* rule) {
  HeapHandle heap = heapOf(g);
  // The expanded list may be the same array as the body. It is then freed once, by the body's
  // branch below; without this test its nodes would be freed twice.
  if (rule->expanded && rule->expanded != rule->nodes) {
    for (uint32_t i = 0; i < rule->expandedCount; ++i) freeNode(g, rule->expanded[i]);
    heap_Free(heap, rule->expanded);
  }
  rule->expanded = nullptr;
  rule->expandedCount = 0;
  if (rule->nodes != g->network) {
    for (uint32_t i = 0; i < rule->nodeCount; ++i) freeNode(g, rule->nodes[i]);
    heap_Free(heap, rule->nodes);
  }
  rule->nodes = nullptr;
  rule->nodeCount = 0;
  rule->spareNodes = 0;
}

void freeRule(GrmHandle* g, GrmRule* rule) {
  // The hook runs first, while the rule's name, nodes and attributes can still be read.
  if (g->ruleFreeHook) g->ruleFreeHook(g, rule);
  freeRuleNodes(g, rule);
  HeapHandle heap = heapOf(g);
  for (uint32_t i = 0; i < rule->attributeCount; ++i) heap_Free(heap, rule->attributes[i]);
  heap_Free(heap, rule->attributes);
  heap_Free(heap, rule->name);
  heap_Free(heap, rule);
}

}  // namespace grm

extern "C" {

QxResult GrmFindRule(GrmHandle* grammar, const char16_t* name, GrmRule** rule) {
  if (!grammar) return grm::kGrmNullGrammar;
  // A linear search, so the first rule with the name wins. On a miss the output is set to null as
  // well as the failure being returned.
  for (uint32_t i = 0; i < grammar->ruleCount; ++i) {
    if (grm::wideEqual(grammar->rules[i]->name, name)) {
      *rule = grammar->rules[i];
      return 0;
    }
  }
  *rule = nullptr;
  return grm::kGrmRuleNotFound;
}

QxResult GrmCreateRule(GrmHandle* grammar, const char16_t* name, GrmRule** rule) {
  if (!grammar) return grm::kGrmNullGrammar;
  // GrmFindRule has already stored the existing rule in the output. The code returned here has its
  // top bit clear, so failed() does not count it as a failure, and callers who need a new rule
  // must compare the result.
  if (name && GrmFindRule(grammar, name, rule) == 0) return grm::kGrmRuleExists;
  *rule = nullptr;
  if (name && !wellFormedName(name)) return grm::kGrmBadRuleName;
  HeapHandle heap = grm::heapOf(grammar);
  auto* r = static_cast<GrmRule*>(heap_Calloc(heap, 1, sizeof(GrmRule)));
  if (!r) return grm::kGrmNoMemory;
  r->kind = kGrmItemRule;
  r->name = grm::wideCopy(grammar, name);
  r->defined = name ? 0 : 1;
  if (!r->name) {
    heap_Free(heap, r);
    return grm::kGrmNoMemory;
  }
  // The list grows by one pointer per rule. The result goes into a separate variable so that the
  // old list is still reachable when the growth fails; only the new rule is then undone.
  void* grown = heap_Realloc(heap, grammar->rules, (grammar->ruleCount + 1) * sizeof(GrmRule*));
  if (!grown) {
    heap_Free(heap, r->name);
    heap_Free(heap, r);
    // The CE 5 edition also reports a rule list that cannot grow.
    if (qx::kCe5) GrmReportMessage(grammar, u"Memory Allocation Error.\n");
    return grm::kGrmNoMemory;
  }
  grammar->rules = static_cast<GrmRule**>(grown);
  // The count goes up only after the slot exists, so a failed creation leaves the list unchanged.
  grammar->rules[grammar->ruleCount++] = r;
  *rule = r;
  return 0;
}

QxResult GrmSetRuleFlags(GrmRule* rule, uint32_t flags) {
  if (!rule) return grm::kGrmNullGrammar;
  // A root rule is made activatable as well, so asking for the root flag alone sets both.
  if (flags & kGrmRuleRoot) flags |= kGrmRuleActivatable;
  rule->flags |= flags;
  // The test looks at the merged flags, not only the new ones: a rule marked as import in one call
  // is refused when a later call makes it exported.
  if ((rule->flags & kGrmRuleImport) &&
      (rule->flags & (kGrmRuleRoot | kGrmRuleExported | kGrmRuleActivatable)))
    return grm::kGrmBadRuleFlags;
  return 0;
}

}  // extern "C"

extern "C" {

QxResult GrmGetName(GrmHandle* grammar, const char16_t** name) {
  if (!grammar) return grm::kGrmNullGrammar;
  *name = grammar->name;
  return 0;
}

QxResult GrmIsSpelling(GrmHandle* grammar, uint32_t* flag) {
  if (!grammar) return grm::kGrmNullGrammar;
  *flag = grammar->spelling;
  return 0;
}

}  // extern "C"
