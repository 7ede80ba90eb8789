// Phonetic completion: every pending word gets pronunciations that the
// acoustic models accept (kinds 2 or 4), from pronunciation entries and the
// grammar's lexicon.
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_lexicon.h"
#include "recognizer/grammar/words/grm_vocab_order.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_heap.h"

namespace {

using grm::kGrmInvalidPronunciation;
using grm::kGrmPronNoMemory;

// Gives pending words the records of kind 2 or 4 that they need. GrmCompletePhonetics and
// completeRuleWords both run completeAll, which first obtains the grammar's boundary and garbage
// records and then completes the pending words one by one. A word without records takes them from
// the pronunciation entries, following kind-8 references, or else from the lexicon;
// completeRecords then asks the lexicon about its kind-1 and kind-8 records. Failed words are
// rolled back so that a later call can try again. GrmTranscribeWord takes the same path for a word
// outside the vocabulary.
const char16_t kInvalid[] = u"Invalid phonetic transcription.\nWord:\t%s\n";
const char16_t kNoTranscription[] = u"Error getting phonetic transcription for word (%s).";
const char16_t kCircular[] = u"Error getting phonetic transcription for word (%s). Circular pronounce statement";

// "##" twice and "#...#" twice, as 8-bit string lists.
const char kBoundaryRequest[] = "##\0##\0";    // with the array's own zero: 7 bytes
const char kGarbageRequest[] = "#...#\0#...#\0";  // 13 bytes

// The kind-8 records followed so far, innermost last.
struct Chain {
  // Links live in the stack frames of resolve and completeWord and only borrow their records, so a
  // chain must not outlive the call that built it.
  const GrmPronRecord* record;
  const Chain* outer;
};

// Records are compared by content rather than by address, because different entries can hold
// separate copies of the same reference.
bool onChain(const Chain* c, const GrmPronRecord& r) {
  for (; c; c = c->outer)
    if (c->record->size == r.size && std::memcmp(c->record->data, r.data, r.size) == 0) return true;
  return false;
}

struct RecordList {
  GrmPronRecord* items = nullptr;
  uint32_t count = 0;
  void free(GrmHandle* g) {
    for (uint32_t i = 0; i < count; ++i) heap_Free(grm::heapOf(g), items[i].data);
    heap_Free(grm::heapOf(g), items);
    items = nullptr;
    count = 0;
  }
};

// Text of a kind-8 record as a wide string; the record holds its terminator.
const char16_t* recordText(const GrmPronRecord& r) { return static_cast<const char16_t*>(r.data); }

GrmWord* findEntry(GrmHandle* g, const char16_t* text) {
  // The search gives a position in the sorted list whether or not the text is there, so the text
  // found must still be compared.
  const uint32_t at = grm::searchPosition(g->entryWords, g->entryWordCount, text, kGrmAnyValue);
  if (at < g->entryWordCount && grm::wideEqual(g->entryWords[at]->text, text)) return g->entryWords[at];
  return nullptr;
}

// Resolves text T through the pronunciation entries into `out`.
QxResult resolve(GrmHandle* g, const char16_t* text, const Chain* chain, RecordList* out) {
  // A missing entry is not an error: the answer is 0 with an empty list, and callers tell the
  // cases apart by the count.
  const GrmWord* entry = findEntry(g, text);
  if (!entry) return 0;
  QxResult r = 0;
  for (uint32_t i = 0; i < entry->recordCount && r == 0; ++i) {
    const GrmPronRecord& rec = entry->records[i];
    if (rec.kind != 8) {
      if (!grm::pushRecord(g, &out->items, &out->count, rec.kind, rec.tag, rec.data, rec.size)) r = kGrmPronNoMemory;
      continue;
    }
    // Example: entry "a" refers to "b" and "b" refers to "a". Resolving "a" puts "b" on the chain,
    // then "a", and on meeting "b" again stops here. Without this test the recursion would not
    // end.
    if (onChain(chain, rec)) {
      r = grm::after(grm::reportf(g, kCircular, text), kGrmInvalidPronunciation);
      // The report can run out of memory with the store's code; it is turned into the code used
      // for pronunciations.
      if (r == grm::kGrmNoMemory) r = kGrmPronNoMemory;
      break;
    }
    const Chain link{&rec, chain};
    RecordList inner;
    r = resolve(g, recordText(rec), &link, &inner);
    // A reference that leads to no records is kept itself, still as kind 8, so that
    // completeRecords can ask the lexicon about it.
    if (r == 0 && inner.count == 0 &&
        !grm::pushRecord(g, &out->items, &out->count, rec.kind, rec.tag, rec.data, rec.size))
      r = kGrmPronNoMemory;
    for (uint32_t j = 0; r == 0 && j < inner.count; ++j)
      if (!grm::pushRecord(g, &out->items, &out->count, inner.items[j].kind, inner.items[j].tag, inner.items[j].data,
                           inner.items[j].size))
        r = kGrmPronNoMemory;
    inner.free(g);
  }
  // On failure the caller gets an empty list and has nothing to free.
  if (r != 0) out->free(g);
  return r;
}

// Moves the list's records to the end of the word's.
QxResult appendList(GrmHandle* g, GrmWord* w, RecordList* list) {
  QxResult r = 0;
  for (uint32_t i = 0; i < list->count && r == 0; ++i)
    if (!grm::appendRecord(g, w, list->items[i].kind, list->items[i].tag, list->items[i].data, list->items[i].size))
      r = kGrmPronNoMemory;
  // The list is freed even when appending failed halfway. Records already added to the word stay
  // there; completeAgainOnFailure removes them.
  list->free(g);
  return r;
}

QxResult askForWord(GrmHandle* g, GrmWord* w, const void* data, uint32_t size, uint32_t kind, uint32_t mask,
                    uint32_t* answered) {
  const uint32_t before = w->recordCount;
  const QxResult r = grm::askLexicon(g, data, size, kind, mask, &w->records, &w->recordCount, answered);
  // Only records added by this request are looked at, so older kind-4 records do not raise the
  // revision again. The loop also runs after a failure, since some answers may already have been
  // kept.
  for (uint32_t i = before; i < w->recordCount; ++i)
    if (w->records[i].kind == 4) ++g->revision;
  return r;
}

bool holdsModelRecord(const GrmWord* w) {
  for (uint32_t i = 0; i < w->recordCount; ++i)
    if (w->records[i].kind == 2 || w->records[i].kind == 4) return true;
  return false;
}

// Running out of memory passes through unchanged, so that callers can still recognise it. Other
// failures, and 0 for a fault found here, become an invalid pronunciation, unless sending the
// report itself fails.
QxResult invalid(GrmHandle* g, const GrmWord* w, QxResult failure) {
  if (grm::outOfMemory(failure)) return failure;
  return grm::after(grm::reportf(g, kInvalid, w->text), kGrmInvalidPronunciation);
}

QxResult completeWord(GrmHandle* g, GrmWord* w) {
  QxResult r = 0;
  // Entries are consulted only for a word that has no records yet and is not marked unique.
  if (w->recordCount == 0 && !(w->flags & kGrmWordUnique)) {
    RecordList fromEntry;
    if ((r = resolve(g, w->text, nullptr, &fromEntry)) != 0) return r;
    const bool got = fromEntry.count != 0;
    if ((r = appendList(g, w, &fromEntry)) != 0) return r;
    // Records from an entry replace the lexicon's, so the request for the whole word is dropped.
    if (got) w->flags &= ~kGrmWordAskLexicon;
  }
  if (w->flags & kGrmWordAskLexicon) {
    uint32_t answered = 0;
    // The size is in bytes and counts the terminator: "cat" gives (3 + 1) * 2 = 8.
    const uint32_t bytes = uint32_t((grm::wideLength(w->text) + 1) * sizeof(char16_t));
    if ((r = askForWord(g, w, w->text, bytes, 8, 7, &answered)) != 0) return r;
    // Without an answer the lexicon is asked again by the next completion.
    if (answered == 0) return grm::after(grm::reportf(g, kNoTranscription, w->text), grm::kGrmNoPronunciation);
    w->flags &= ~kGrmWordAskLexicon;
  }
  // The count is read again on each pass, so records appended below are visited too. A kind-8
  // record among them is one that resolve could not follow; it yields nothing again and stays as
  // it is.
  for (uint32_t i = 0; i < w->recordCount; ++i) {
    if (w->records[i].kind != 8) continue;
    // The link may point into the word's array because resolve writes only to its own list.
    // Appending, which can move the array, comes after the link's last use.
    const Chain link{&w->records[i], nullptr};
    RecordList yielded;
    if ((r = resolve(g, recordText(w->records[i]), &link, &yielded)) != 0) return r;
    if (yielded.count == 0) continue;
    for (uint32_t j = 0; j < yielded.count; ++j)
      if (yielded.items[j].size == 0) {
        yielded.free(g);
        return invalid(g, w, 0);
      }
    // The resolved reference is given kind 16, so completeRecords, which handles only kinds 1 and
    // 8, passes over it and works on the records it led to.
    w->records[i].kind = 16;
    if ((r = appendList(g, w, &yielded)) != 0) return r;
  }
  if ((r = grm::completeRecords(g, w)) != 0) return r;
  // The word stops being pending only here, after every step has succeeded.
  w->flags &= ~kGrmWordPending;
  return 0;
}

}  // namespace

namespace grm {

// Any code with the top bit clear counts as success, not only 0.
void noteCompletion(GrmWord* w, QxResult result) {
  if (failed(result))
    w->flags |= kGrmWordPending;
  else
    w->flags &= ~kGrmWordPending;
}

// Runs a step that may append records and change kinds or flags, and undoes that if it fails. The
// step must not remove or reorder the earlier records. Example: a word has kinds 8 and 1; the step
// turns the 8 into 16, appends three records and fails. The three are freed, the count returns to
// 2 and the kinds to 8 and 1.
QxResult completeAgainOnFailure(GrmHandle* g, GrmWord* w, const std::function<QxResult()>& step) {
  const uint32_t count = w->recordCount, flags = w->flags;
  std::vector<uint32_t> kinds;
  try {
    // All the memory the rollback needs is taken before the step runs, so undoing cannot itself
    // run out.
    kinds.reserve(count);
  } catch (const std::bad_alloc&) {
    return kGrmPronNoMemory;
  }
  for (uint32_t i = 0; i < count; ++i) kinds.push_back(w->records[i].kind);
  const QxResult r = step();
  if (!failed(r)) return r;
  for (uint32_t i = count; i < w->recordCount; ++i) heap_Free(heapOf(g), w->records[i].data);
  w->recordCount = count;
  for (uint32_t i = 0; i < count; ++i) w->records[i].kind = kinds[i];
  // Restoring the flags also brings back a request to the lexicon that the step had already
  // cleared.
  w->flags = flags | kGrmWordPending;
  return r;
}

QxResult completeRecords(GrmHandle* g, GrmWord* w) {
  QxResult r = 0;
  uint32_t answered = 0;
  // The bound is fixed before any request, so answers appended to the same array are not
  // themselves sent to the lexicon.
  const uint32_t original = w->recordCount;
  for (uint32_t i = 0; i < original; ++i) {
    const uint32_t kind = w->records[i].kind;
    if (kind != 1 && kind != 8) continue;
    // The record may move while answers are appended: ask with a copy of it.
    const GrmPronRecord rec = w->records[i];
    if (rec.size == 0) return invalid(g, w, 0);
    // Masks 5 and 2 share no bits, so the two requests do not overlap; together they make the mask
    // 7 used for a whole word. With pronunciations to be removed, only mask 2 is asked.
    if (kind == 8 && !(g->options & kGrmRemovePronunciations))
      r = askForWord(g, w, rec.data, rec.size, kind, 5, &answered);
    if (r == 0) r = askForWord(g, w, rec.data, rec.size, kind, 2, &answered);
    if (r != 0) return invalid(g, w, r);
    if (answered == 0 || !holdsModelRecord(w)) return invalid(g, w, 0);
  }
  return 0;
}

}  // namespace grm

namespace {

// Asks for a special record when the grammar has none: the first answer.
QxResult special(GrmHandle* g, GrmPronRecord* slot, const char* request, uint32_t size) {
  GrmPronRecord* answers = nullptr;
  uint32_t count = 0, answered = 0;
  const QxResult r = grm::askLexicon(g, request, size, 1, 2, &answers, &count, &answered);
  if (r == 0 && count) {
    *slot = answers[0];
    // The slot now owns the first answer's data; clearing the pointer keeps the loop below from
    // freeing it. With no answers the slot stays empty and the next completion asks again.
    answers[0].data = nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) heap_Free(grm::heapOf(g), answers[i].data);
  heap_Free(grm::heapOf(g), answers);
  return r;
}

bool hasRecord(const GrmPronRecord& r) { return r.data != nullptr || r.kind != 0; }

// Whether the rule's body, or an anonymous rule inside it, carries the word.
bool carries(const GrmRule* rule, const GrmWord* word, uint32_t depth) {
  // Only anonymous rules are entered; a word that is reached through a named rule does not count
  // as carried by this one.
  for (uint32_t i = 0; i < rule->nodeCount; ++i) {
    const GrmItem* item = rule->nodes[i]->item;
    if (item == reinterpret_cast<const GrmItem*>(word)) return true;
    // The depth starts at the number of rules and falls by one per level, which ends the recursion
    // even when anonymous rules refer to each other in a circle.
    if (item->kind != kGrmItemRule || item == reinterpret_cast<const GrmItem*>(rule) || depth == 0) continue;
    const auto* inner = reinterpret_cast<const GrmRule*>(item);
    if (grm::wideLength(inner->name) == 0 && carries(inner, word, depth - 1)) return true;
  }
  return false;
}

// Completes every pending word in vocabulary order. A word that fails is
// left as it was before, pending, for the next completion; the failure
// ends the call when `counts` says it is the caller's (running out of
// memory always does), otherwise the other words go on.
template <class Counts>
QxResult completeAll(GrmHandle* g, Counts counts) {
  // The garbage record is requested only if the boundary record was already there or has just been
  // asked for without trouble.
  const bool hadBoundary = hasRecord(g->boundary);
  QxResult r = hadBoundary ? 0 : special(g, &g->boundary, kBoundaryRequest, sizeof kBoundaryRequest);
  if ((hadBoundary || r == 0) && !hasRecord(g->garbage)) r = special(g, &g->garbage, kGarbageRequest, sizeof kGarbageRequest);
  if (grm::failed(r)) {
    if (grm::outOfMemory(r)) return r;
    return grm::after(GrmReportMessage(g, u"Error initializing phonetic information."), r);
  }
  QxResult last = 0;
  for (uint32_t i = 0; i < g->wordCount; ++i) {
    GrmWord* w = g->words[i];
    if (!(w->flags & kGrmWordPending)) continue;
    const QxResult done = grm::completeAgainOnFailure(g, w, [&] { return completeWord(g, w); });
    if (!grm::failed(done)) {
      // The final answer is that of the last word completed. If one word fails without counting
      // and the next succeeds, the call returns the second word's result, and the first shows its
      // failure only by still being pending.
      last = done;
    } else if (grm::outOfMemory(done) || counts(w)) {
      return done;
    }
  }
  return last;
}

}  // namespace

namespace grm {

QxResult completeRuleWords(GrmHandle* g, const GrmRule* rule) {
  // With a null rule no word counts, so among the words only running out of memory ends the call.
  return completeAll(g, [&](const GrmWord* w) { return rule && carries(rule, w, g->ruleCount); });
}

}  // namespace grm

extern "C" QxResult GrmTranscribeWord(GrmHandle* grammar, const char16_t* text, GrmWord** word) {
  if (!grammar) return grm::kGrmNullGrammar;
  *word = nullptr;
  // The word is not entered in the grammar's word list; on success the caller holds its single
  // reference.
  auto* w = static_cast<GrmWord*>(heap_Calloc(grm::heapOf(grammar), 1, sizeof(GrmWord)));
  if (!w) return grm::kGrmWordNoMemory;
  w->kind = kGrmItemWord;
  w->value = kGrmAnyValue;
  w->refCount = 1;
  // Both flags are set so that the entries are tried first and the lexicon only if they give
  // nothing.
  w->flags = kGrmWordPending | kGrmWordAskLexicon;
  w->text = grm::wideCopy(grammar, text);
  if (!w->text) {
    grm::freeWord(grammar, w);
    return grm::kGrmWordNoMemory;
  }
  // No rollback is needed here, since a word that fails is freed as a whole.
  const QxResult r = completeWord(grammar, w);
  if (grm::failed(r)) {
    grm::freeWord(grammar, w);
    return r;
  }
  *word = w;
  return r;
}

extern "C" QxResult GrmCompletePhonetics(GrmHandle* grammar) {
  if (!grammar) return grm::kGrmNullGrammar;
  // Here each failure ends the call; words completed before it keep their records.
  return completeAll(grammar, [](const GrmWord*) { return true; });
}
