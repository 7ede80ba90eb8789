// Closing a grammar: everything it owns goes back to its heap.
#include "recognizer/grammar/store/grm_section.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_heap.h"

namespace {

void freeWords(GrmHandle* g, GrmWord** words, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) grm::freeWord(g, words[i]);
  heap_Free(grm::heapOf(g), words);
}

// Serves both tags and names, which share the GrmTag layout. Each item's name is freed before the
// item it is reached through.
void freeNamed(GrmHandle* g, GrmTag** items, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    heap_Free(grm::heapOf(g), items[i]->name);
    heap_Free(grm::heapOf(g), items[i]);
  }
  heap_Free(grm::heapOf(g), items);
}

}  // namespace

// A refused close leaves the grammar and the caller's handle as they were. GrmOpen also comes here
// after a failed parse or check; the record starts zeroed, so lists not yet filled have count 0
// and their loops do nothing.
extern "C" QxResult GrmClose(GrmHandle** grammar) {
  if (!grammar || !*grammar) return grm::kGrmNullGrammar;
  GrmHandle* g = *grammar;
  if (g->contextUseCount)
    return grm::after(GrmReportMessage(g, u"Cannot close grammar which is being used by a context."), grm::kGrmInUse);
  HeapHandle heap = grm::heapOf(g);
  // A body that is the grammar network stays with the grammar and goes last.
  for (uint32_t i = 0; i < g->ruleCount; ++i) grm::freeRuleNodes(g, g->rules[i]);
  freeWords(g, g->words, g->wordCount);
  freeWords(g, g->entryWords, g->entryWordCount);
  for (uint32_t i = 0; i < g->ruleCount; ++i) grm::freeRule(g, g->rules[i]);
  heap_Free(heap, g->rules);
  // The words and rules these nodes were built over are already freed, so the nodes go without
  // releaseItem.
  for (uint32_t i = 0; i < g->networkCount; ++i) grm::freeNode(g, g->network[i]);
  heap_Free(heap, g->network);
  for (uint32_t i = 0; i < g->entryCount; ++i) {
    // Just the array is freed, as the elements are items owned elsewhere.
    heap_Free(heap, g->entries[i]->elements);
    heap_Free(heap, g->entries[i]);
  }
  heap_Free(heap, g->entries);
  freeNamed(g, g->tags, g->tagCount);
  freeNamed(g, g->names, g->nameCount);
  heap_Free(heap, g->garbage.data);
  heap_Free(heap, g->boundary.data);
  heap_Free(heap, g->name);
  heap_Free(heap, g->extraWide);
  heap_Free(heap, g->formatName);
  heap_Free(heap, g->extraNarrow);
  for (uint32_t i = g->pairCount; i > 0; --i) heap_Free(heap, g->pairs[i - 1].block);
  heap_Free(heap, g->pairs);
  // The section is closed through the record, so this must come before the record itself is freed.
  grm::closeSection(g);
  heap_Free(heap, g);
  *grammar = nullptr;
  return 0;
}
