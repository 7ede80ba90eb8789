// Listing rule names, and the words and references of one rule.
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_heap.h"

namespace {

// An anonymous rule is left out whatever the mask. One shared bit is enough: mask 6 lists a rule
// with flags 4, since 6 & 4 is 4, but not one with flags 1.
bool listed(const GrmRule* rule, uint32_t mask) {
  return grm::wideLength(rule->name) != 0 && (rule->defined || (rule->flags & kGrmRuleImport)) &&
         (mask == 0 || (rule->flags & mask) != 0);
}

// The distinct items of one kind on the rule's body nodes, in body order;
// a heap array the caller frees, or null when there are none or no memory.
QxResult distinctItems(GrmHandle* g, const GrmRule* rule, uint32_t kind, GrmItem*** items, uint32_t* count) {
  *items = nullptr;
  *count = 0;
  uint32_t capacity = 0;
  for (uint32_t i = 0; i < rule->nodeCount; ++i) {
    GrmItem* item = rule->nodes[i]->item;
    // Items are matched by their own kind only, so a rule named inside an entry item is not found
    // here.
    if (item->kind != kind) continue;
    bool seen = false;
    // Items are compared by address. Body nodes over A, B, A give the array A, B and a count of 2.
    for (uint32_t j = 0; j < *count && !seen; ++j) seen = (*items)[j] == item;
    if (seen) continue;
    if (!grm::reserveOne(g, reinterpret_cast<void***>(items), *count, &capacity, 10)) {
      heap_Free(grm::heapOf(g), *items);
      *items = nullptr;
      *count = 0;
      return grm::kGrmNoMemory;
    }
    (*items)[(*count)++] = item;
  }
  return 0;
}

QxResult namedRule(GrmHandle* g, const char16_t* name, GrmRule** rule) {
  // An empty name is refused before the lookup, so an anonymous rule cannot be asked for. Any
  // lookup error becomes kGrmRuleNotFound.
  if (grm::wideLength(name) == 0 || GrmFindRule(g, name, rule) != 0) return grm::kGrmRuleNotFound;
  return 0;
}

// The kind picks both the items collected and the entry layout: words carry their value beside the
// text, other items are a bare text pointer. The count is set before the listing is written, so it
// holds even when the buffer is too small.
QxResult listRuleItems(GrmHandle* grammar, const char16_t* name, uint32_t kind, void* buffer, uint32_t* size,
                       uint32_t* count) {
  if (!grammar) return grm::kGrmNullGrammar;
  GrmRule* rule = nullptr;
  QxResult r = namedRule(grammar, name, &rule);
  if (r != 0) return r;
  GrmItem** items = nullptr;
  uint32_t n = 0;
  r = distinctItems(grammar, rule, kind, &items, &n);
  if (r != 0) return r;
  *count = n;
  const auto textOf = [&](uint32_t i) { return grm::itemName(items[i]); };
  if (kind == kGrmItemWord)
    r = grm::writeListing<GrmWordEntry>(buffer, size, n, textOf, [&](uint32_t i, const char16_t* text) {
      return GrmWordEntry{reinterpret_cast<const GrmWord*>(items[i])->value, text};
    });
  else
    r = grm::writeListing<const char16_t*>(buffer, size, n, textOf, [](uint32_t, const char16_t* text) { return text; });
  // Only the pointer array is freed. The items still belong to the grammar, and the entries point
  // at texts copied into the caller's buffer.
  heap_Free(grm::heapOf(grammar), items);
  return r;
}

}  // namespace

extern "C" {

QxResult GrmGetRuleNames(GrmHandle* grammar, void* buffer, uint32_t mask, uint32_t* size, uint32_t* count) {
  if (!grammar) return grm::kGrmNullGrammar;
  // The listed rules' positions, so the listing can index them.
  uint32_t n = 0;
  for (uint32_t i = 0; i < grammar->ruleCount; ++i) n += listed(grammar->rules[i], mask);
  // With nothing to list the allocation is skipped, so a null array means out of memory only when
  // n is not 0. Both passes use the same test, which fills the array exactly.
  auto* picked = n ? static_cast<GrmRule**>(heap_Alloc(grm::heapOf(grammar), n * sizeof(GrmRule*))) : nullptr;
  if (n && !picked) return grm::kGrmNoMemory;
  for (uint32_t i = 0, k = 0; i < grammar->ruleCount; ++i)
    if (listed(grammar->rules[i], mask)) picked[k++] = grammar->rules[i];
  *count = n;
  // For the names A and BC with 8-byte pointers, the entries take 16 bytes and the texts 4 and 6,
  // so size becomes 26 and the texts start at offsets 16 and 20.
  const QxResult r = grm::writeListing<const char16_t*>(
      buffer, size, n, [&](uint32_t i) { return picked[i]->name; }, [](uint32_t, const char16_t* text) { return text; });
  heap_Free(grm::heapOf(grammar), picked);
  return r;
}

QxResult GrmGetRuleWords(GrmHandle* grammar, const char16_t* name, void* buffer, uint32_t* size, uint32_t* count) {
  return listRuleItems(grammar, name, kGrmItemWord, buffer, size, count);
}

// Only rules directly on the body's nodes are listed; their own bodies are not followed. A rule
// that refers to itself is listed too.
QxResult GrmGetRuleReferences(GrmHandle* grammar, const char16_t* name, void* buffer, uint32_t* size,
                              uint32_t* count) {
  return listRuleItems(grammar, name, kGrmItemRule, buffer, size, count);
}

}  // extern "C"
