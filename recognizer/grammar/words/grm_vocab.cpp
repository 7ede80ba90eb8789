// Adding, finding, listing and deleting the words of a grammar.
#include <cstring>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_listing.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_vocab_order.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_heap.h"

namespace {

// Each of the word's records has an equal one among the given ones, and
// the counts agree.
bool sameRecordSet(const GrmWord* w, const GrmPronRecord* records, uint32_t count) {
  // Comparing the counts first lets one direction of search do: a word holding A, B meets a given
  // B, A in any order, while A, B against A, B, C fails here.
  if (w->recordCount != count) return false;
  for (uint32_t i = 0; i < w->recordCount; ++i) {
    bool found = false;
    for (uint32_t j = 0; j < count && !found; ++j) found = grm::sameRecord(w->records[i], records[j]);
    if (!found) return false;
  }
  return true;
}

// Each given record is found among the word's (equal size and bytes).
bool holdsRecords(const GrmWord* w, const GrmPronRecord* records, uint32_t count) {
  // Unlike grm::sameRecord, this leaves kind out of the comparison, so the same bytes under
  // another kind still match. With no given records the loop never runs and the answer is true.
  for (uint32_t j = 0; j < count; ++j) {
    bool found = false;
    for (uint32_t i = 0; i < w->recordCount && !found; ++i)
      found = w->records[i].size == records[j].size &&
              (records[j].size == 0 || std::memcmp(w->records[i].data, records[j].data, records[j].size) == 0);
    if (!found) return false;
  }
  return true;
}

// Nodes are matched by the word's address, not by text or value, since two words of a grammar may
// share both.
bool nodesCarry(GrmNode* const* nodes, uint32_t count, const GrmWord* w) {
  for (uint32_t i = 0; i < count; ++i)
    if (nodes[i]->item == reinterpret_cast<const GrmItem*>(w)) return true;
  return false;
}

// A rule body, an expanded network or the grammar network carries the word.
bool carried(const GrmHandle* g, const GrmWord* w) {
  // This scans every node of every rule, so its cost grows with the grammar. Contexts are not
  // looked at, which is why callers test contextUseCount as well.
  for (uint32_t r = 0; r < g->ruleCount; ++r) {
    const GrmRule* rule = g->rules[r];
    if (nodesCarry(rule->nodes, rule->nodeCount, w) || nodesCarry(rule->expanded, rule->expandedCount, w))
      return true;
  }
  return nodesCarry(g->network, g->networkCount, w);
}

bool valueMatches(uint32_t wanted, uint32_t value) { return wanted == kGrmAnyValue || wanted == value; }

}  // namespace

extern "C" {

// Either shares an existing word by raising its reference count or inserts a new one at the place
// that keeps the list sorted. A null `records` means that the caller does not care which
// pronunciations an existing word has.
QxResult GrmAddWord(GrmHandle* grammar, const char16_t* text, const GrmPronRecord* records, uint32_t recordCount,
                    uint32_t flags, uint32_t value, GrmWord** word) {
  if (!grammar) return grm::kGrmNullGrammar;
  *word = nullptr;
  const uint32_t pos = grm::searchPosition(grammar->words, grammar->wordCount, text, value);
  uint32_t at = pos;
  // searchPosition may stop at a later word or at the end of the list, so text and value are
  // checked again here. A unique word is never shared, even when both agree.
  const bool equal = pos < grammar->wordCount && grm::wideEqual(grammar->words[pos]->text, text) &&
                     grammar->words[pos]->value == value && !(grammar->words[pos]->flags & kGrmWordUnique);
  if (flags & kGrmWordUnique) {
    // A unique word goes behind all words of its text. With values 1 and 4 at positions 5 and 6, a
    // unique word of value 2 is found position 6 by the search but goes in at 7.
    at = grm::endOfText(grammar->words, grammar->wordCount, pos, text);
  } else if (equal) {
    GrmWord* existing = grammar->words[pos];
    if (!records || sameRecordSet(existing, records, recordCount)) {
      ++existing->refCount;
      *word = existing;
      return 0;
    }
    // Same text and value but other records: a second word with an equal key is placed right
    // behind the first, so the order still holds.
    at = pos + 1;
  }
  HeapHandle heap = grm::heapOf(grammar);
  auto* w = static_cast<GrmWord*>(heap_Calloc(heap, 1, sizeof(GrmWord)));
  if (!w) return grm::kGrmWordNoMemory;
  w->kind = kGrmItemWord;
  w->refCount = 1;
  w->value = value;
  // A word given without records is marked so that its pronunciations are asked of the lexicon.
  w->flags = flags | (records ? 0u : uint32_t(kGrmWordAskLexicon));
  w->text = grm::wideCopy(grammar, text);
  // copyRecords raises the revision for records of kind 4. The old number is kept so that a failed
  // insertion can put it back.
  const uint32_t revision = grammar->revision;
  if (w->text && records) {
    w->records = grm::copyRecords(grammar, records, recordCount);
    // The count follows the array, because freeWord walks recordCount entries when the word is
    // given up below.
    w->recordCount = w->records ? recordCount : 0;
  }
  // The insertion is tried last, so whichever step fails, the word is not in the list yet and can
  // be freed without leaving a stale entry.
  if (!w->text || (records && !w->records) ||
      !grm::insertWord(grammar, &grammar->words, &grammar->wordCount, &grammar->wordCapacity, at, w)) {
    grm::freeWord(grammar, w);
    grammar->revision = revision;
    return grm::kGrmWordNoMemory;
  }
  *word = w;
  // By now the word is in the vocabulary and handed out; for a text ending in '?' the caller
  // receives the result of the message call instead of 0.
  const size_t n = grm::wideLength(text);
  if (n && text[n - 1] == u'?') {
    const QxResult r = GrmReportMessage(grammar, u"Warning:  '?' is no longer used for optional.\n");
    return r;
  }
  return 0;
}

QxResult GrmReserveWords(GrmHandle* grammar, uint32_t count) {
  if (!grammar) return grm::kGrmNullGrammar;
  // The sum is taken in 64 bits so that a large `count` cannot wrap. With 12 words and a count of
  // 5, 17 are wanted: a capacity of 20 is enough, one of 15 grows to exactly 17.
  const uint64_t wanted = uint64_t(grammar->wordCount) + count;
  if (wanted <= grammar->wordCapacity && grammar->words) return 0;
  // Keeps the byte size of the list within 32 bits; with 8-byte pointers the limit is 536870911
  // words.
  if (wanted > UINT32_MAX / sizeof(GrmWord*)) return grm::kGrmWordNoMemory;
  void* grown = heap_Realloc(grm::heapOf(grammar), grammar->words, size_t(wanted) * sizeof(GrmWord*));
  if (!grown) return grm::kGrmWordNoMemory;
  grammar->words = static_cast<GrmWord**>(grown);
  grammar->wordCapacity = uint32_t(wanted);
  return 0;
}

// Collects the words of one text and value, unique ones included. The array comes from the
// grammar's heap, but the words in it still belong to the grammar.
QxResult GrmFindWords(GrmHandle* grammar, const char16_t* text, uint32_t value, const GrmPronRecord* records,
                      uint32_t recordCount, GrmWord*** array, uint32_t* count) {
  if (!grammar) return grm::kGrmNullGrammar;
  *array = nullptr;
  *count = 0;
  const uint32_t from = grm::searchPosition(grammar->words, grammar->wordCount, text, value);
  const uint32_t to = grm::endOfText(grammar->words, grammar->wordCount, from, text);
  GrmWord** found = nullptr;
  uint32_t n = 0;
  // The walk goes on to the end of the text because unique words follow all others whatever their
  // value. For values 1, 5, 7 and a unique 5, a search for 5 starts at the second word, skips 7
  // and still finds the last.
  for (uint32_t i = from; i < to; ++i) {
    GrmWord* w = grammar->words[i];
    if (w->value != value) continue;
    // A word that has no records yet passes whatever records are asked for.
    if (records && w->recordCount && !holdsRecords(w, records, recordCount)) continue;
    if (!found) {
      // Allocated at the first match only, so finding nothing leaves nothing to free. The
      // remaining length of the run, to - i, is the most that can still match.
      found = static_cast<GrmWord**>(heap_Alloc(grm::heapOf(grammar), (to - i) * sizeof(GrmWord*)));
      if (!found) return grm::kGrmWordNoMemory;
    }
    found[n++] = w;
  }
  if (n == 0) return grm::kGrmWordNotFound;
  *array = found;
  *count = n;
  return 0;
}

QxResult GrmGetWords(GrmHandle* grammar, void* buffer, uint32_t* size, uint32_t* count) {
  if (!grammar) return grm::kGrmNullGrammar;
  *count = grammar->wordCount;
  return grm::writeListing<GrmWordEntry>(
      buffer, size, grammar->wordCount, [&](uint32_t i) { return grammar->words[i]->text; },
      [&](uint32_t i, const char16_t* text) { return GrmWordEntry{grammar->words[i]->value, text}; });
}

// Deletes the words of a text that have the value, or all of them for kGrmAnyValue. Every
// candidate is checked before the first is freed, so a refusal leaves the vocabulary whole.
// Reference counts are not consulted, and a text without words gives 0.
QxResult GrmDeleteWord(GrmHandle* grammar, const char16_t* text, uint32_t value) {
  if (!grammar) return grm::kGrmNullGrammar;
  if (grammar->contextUseCount) return grm::kGrmInUse;
  // Value 0 is the lowest key, so the search lands on the first word of the text whatever value is
  // to be deleted.
  const uint32_t from = grm::searchPosition(grammar->words, grammar->wordCount, text, 0);
  const uint32_t to = grm::endOfText(grammar->words, grammar->wordCount, from, text);
  // A node that still carries one of the words would point at freed memory.
  for (uint32_t i = from; i < to; ++i)
    if (valueMatches(value, grammar->words[i]->value) && carried(grammar, grammar->words[i])) return grm::kGrmInUse;
  // Survivors are packed to the front of the run, then the tail is closed up. For a run from 3 to
  // 6 with only word 4 deleted, `kept` ends at 5, the words from 6 on move to 5 and the count
  // drops by 1.
  uint32_t kept = from;
  for (uint32_t i = from; i < to; ++i) {
    GrmWord* w = grammar->words[i];
    if (valueMatches(value, w->value))
      grm::freeWord(grammar, w);
    else
      grammar->words[kept++] = w;
  }
  std::memmove(grammar->words + kept, grammar->words + to, (grammar->wordCount - to) * sizeof(GrmWord*));
  grammar->wordCount -= to - kept;
  HeapHandle heap = grm::heapOf(grammar);
  if (grammar->wordCount == 0) {
    heap_Free(heap, grammar->words);
    grammar->words = nullptr;
    // The list is cut back only when the count lands on a multiple of ten: 21 words less one in a
    // capacity of 30 shrink to 20, while 21 less two stay as they are.
    grammar->wordCapacity = 0;
  } else if (grammar->wordCount % 10 == 0 && grammar->wordCapacity != grammar->wordCount) {
    void* shrunk = heap_Realloc(heap, grammar->words, grammar->wordCount * sizeof(GrmWord*));
    // The deletion itself is complete at this point; the old array and its capacity stay in use.
    if (!shrunk) return grm::kGrmShrinkFailed;
    grammar->words = static_cast<GrmWord**>(shrunk);
    grammar->wordCapacity = grammar->wordCount;
  }
  return 0;
}

QxResult GrmRuleRemoveWord(GrmHandle* grammar, GrmRule* rule, const char16_t* text, uint32_t value,
                           const GrmPronRecord* record) {
  if (!grammar) return grm::kGrmNullGrammar;
  // The probe only describes what to look for. It borrows the caller's text and record and lives
  // on the stack, so it must not be kept or freed.
  GrmWord probe{};
  probe.kind = kGrmItemWord;
  probe.text = const_cast<char16_t*>(text);
  probe.value = value;
  probe.recordCount = record ? 1 : 0;
  probe.records = const_cast<GrmPronRecord*>(record);
  GrmItem* removed = nullptr;
  const QxResult r = GrmRuleRemoveItem(grammar, rule, reinterpret_cast<const GrmItem*>(&probe), &removed);
  if (r != 0) return r;
  // A word that nothing holds any more leaves the vocabulary; while a
  // context may still carry it, or a network does, it stays.
  auto* w = reinterpret_cast<GrmWord*>(removed);
  if (w->refCount != 0 || grammar->contextUseCount || carried(grammar, w)) return 0;
  // The word is freed only if it was really taken out of the list, so no entry is left pointing at
  // it.
  if (grm::removeEntry(grammar->words, &grammar->wordCount, w)) grm::freeWord(grammar, w);
  return 0;
}

uint32_t GrmGetVocabularyRevision(GrmHandle* grammar) { return grammar ? grammar->revision : 0; }

}  // extern "C"
