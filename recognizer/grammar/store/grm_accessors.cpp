// Plain accessors of the grammar store: the rules, what a rule is, the
// heap, and the names and scratch words of items and of the items nodes
// carry.
#include "recognizer/grammar/store/grm_store.h"

namespace {

uintptr_t scratchOf(const GrmItem* item) {
  switch (item->kind) {
    case kGrmItemWord: return reinterpret_cast<const GrmWord*>(item)->scratch;
    case kGrmItemRule: return reinterpret_cast<const GrmRule*>(item)->scratch;
    case kGrmItemTag:
    case kGrmItemName: return reinterpret_cast<const GrmTag*>(item)->scratch;
    default: return 0;  // entry, null and grammar items keep none
  }
}

}  // namespace

extern "C" {

QxResult GrmGetRules(GrmHandle* grammar, GrmRule*** rules, uint32_t* count) {
  if (!grammar) return grm::kGrmNullGrammar;
  *rules = grammar->rules;
  *count = grammar->ruleCount;
  return 0;
}

QxResult GrmRuleIsNamed(const GrmRule* rule, uint32_t* flag) {
  if (!rule) return grm::kGrmNullGrammar;
  *flag = grm::wideLength(rule->name) != 0;
  return 0;
}

QxResult GrmRuleIsAnonymous(const GrmRule* rule, uint32_t* flag) {
  if (!rule) return grm::kGrmNullGrammar;
  *flag = grm::wideLength(rule->name) == 0;
  return 0;
}

QxResult GrmRuleIsRoot(const GrmRule* rule, uint32_t* flag) {
  if (!rule) return grm::kGrmNullGrammar;
  *flag = (rule->flags & kGrmRuleRoot) != 0;
  return 0;
}

QxResult GrmGetHeap(GrmHandle* grammar, HeapHandle* heap) {
  if (!grammar) return grm::kGrmNullGrammar;
  *heap = grm::heapOf(grammar);
  return 0;
}

QxResult GrmItemGetName(const GrmItem* item, const char16_t** name) {
  if (!item) return grm::kGrmNullGrammar;
  *name = grm::itemName(item);
  return 0;
}

QxResult GrmNodeGetItemName(const GrmNode* node, const char16_t** name) {
  if (!node) return grm::kGrmNullGrammar;
  return GrmItemGetName(node->item, name);
}

QxResult GrmNodeGetItemScratch(const GrmNode* node, uintptr_t* scratch) {
  if (!node || !node->item) return grm::kGrmNullGrammar;
  *scratch = scratchOf(node->item);
  return 0;
}

QxResult GrmQueryOne(void) { return 1; }

}  // extern "C"
