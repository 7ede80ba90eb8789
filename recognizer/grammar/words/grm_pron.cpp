// Reading, clearing, adding and reducing word pronunciations, and the
// pronunciation entries.
#include <cstring>

#include "recognizer/framework/ptr_containers.h"
#include "recognizer/grammar/store/grm_section.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_vocab_order.h"
#include "recognizer/grammar/words/grm_words.h"
#include "recognizer/lexicon/transcription/trec.h"
#include "runtime/qx_heap.h"

namespace {

// Lists, clears, adds and reduces the pronunciation records of a grammar's words, and keeps the
// entry words that completion resolves. Clearing and adding run under the grammar's section and
// pass through wordsToChange, which refuses when pronunciations are to be removed or the grammar
// is in use. Adding also completes the changed words, so they are pending again only if that
// fails. Records and their data belong to the word that holds them.
const char16_t kInUse[] = u"Grammar is in use by a recognizer";

// Record order of a pronunciation listing: size, bytes, kind, tag.
int compareRecords(const GrmPronRecord& a, const GrmPronRecord& b) {
  // Size decides before content, so a 4-byte record sorts ahead of a 6-byte one whatever their
  // bytes are. Bytes are compared only at equal size, and not at all for empty records, whose data
  // may be null.
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  if (a.size) {
    const int c = std::memcmp(a.data, b.data, a.size);
    if (c) return c;
  }
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.tag != b.tag) return a.tag < b.tag ? -1 : 1;
  return 0;
}

// The words whose pronunciations a changing operation changes, after its
// refusals; the caller frees the array.
QxResult wordsToChange(GrmHandle* g, const char16_t* text, uint32_t value, GrmWord*** words, uint32_t* n) {
  // The refusals come before the search, so no array has been allocated when they return.
  if (g->options & kGrmRemovePronunciations) return grm::kGrmPronRemoved;
  if (g->contextUseCount) return grm::after(GrmReportMessage(g, kInUse), grm::kGrmInUse);
  return GrmFindWords(g, text, value, nullptr, 0, words, n);
}

QxResult clearPronunciations(GrmHandle* grammar, const char16_t* text, uint32_t value) {
  GrmWord** words = nullptr;
  uint32_t n = 0;
  QxResult r = wordsToChange(grammar, text, value, &words, &n);
  if (r != 0) return r;
  for (uint32_t i = 0; i < n; ++i) {
    GrmWord* w = words[i];
    // The data blocks go first, because the array being freed next holds the only pointers to
    // them. Pointers handed out earlier by GrmGetWordPronunciations are invalid from here on.
    for (uint32_t k = 0; k < w->recordCount; ++k) heap_Free(grm::heapOf(grammar), w->records[k].data);
    heap_Free(grm::heapOf(grammar), w->records);
    w->records = nullptr;
    w->recordCount = 0;
    grm::pronunciationsChanged(w);
  }
  heap_Free(grm::heapOf(grammar), words);
  return 0;
}

// The queue's records go to each matching word in turn, which is then
// completed, until one fails.
QxResult addPronunciations(GrmHandle* grammar, const char16_t* text, uint32_t value, void* queue) {
  GrmWord** words = nullptr;
  uint32_t n = 0;
  QxResult r = wordsToChange(grammar, text, value, &words, &n);
  if (r != 0) return r;
  for (uint32_t i = 0; i < n && r == 0; ++i) {
    GrmWord* w = words[i];
    while (r == 0 && !PtrQueue_IsEmpty(queue)) {
      auto* rec = static_cast<TranscriptionRecord*>(PtrQueue_Front(queue));
      if (!grm::appendRecord(grammar, w, rec->kind, rec->tag, rec->data, trec::byteCount(rec))) {
        r = grm::kGrmPronNoMemory;
        break;
      }
      // A record is popped only after the word has taken it; on failure it and the rest remain in
      // the queue for the caller.
      PtrQueue_Pop(queue);
      trec_Free(rec, ooc::heapOf(queue));
    }
    // Called even when appending failed, because earlier records may already have been added.
    grm::pronunciationsChanged(w);
    if (r == 0) {
      // The rollback point lies after the new records were added, so a failed completion removes
      // only the lexicon's answers. The added pronunciations stay and the word remains pending.
      r = grm::completeAgainOnFailure(grammar, w, [&] { return grm::completeRecords(grammar, w); });
      grm::noteCompletion(w, r);
    }
  }
  heap_Free(grm::heapOf(grammar), words);
  return r;
}

}  // namespace

extern "C" {

QxResult GrmGetWordPronunciations(GrmHandle* grammar, const char16_t* text, uint32_t value, GrmPronRecord* buffer,
                                  uint32_t* count) {
  if (!grammar) return grm::kGrmNullGrammar;
  if (grammar->options & kGrmRemovePronunciations)
    return grm::after(GrmReportMessage(grammar, u"Pronunciations have been removed from this grammar."),
                      grm::kGrmPronRemoved);
  GrmWord** words = nullptr;
  uint32_t n = 0;
  QxResult r = GrmFindWords(grammar, text, value, nullptr, 0, &words, &n);
  if (r == grm::kGrmWordNotFound)
    return grm::after(grm::reportf(grammar, u"Word \"%s\" not found in grammar.\n", text), r);
  if (r != 0) return r;
  uint32_t written = 0;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t k = 0; k < words[i]->recordCount; ++k) {
      const GrmPronRecord& rec = words[i]->records[k];
      // Without a buffer each record is counted, duplicates included, so the count is an upper
      // limit for the buffer. Two words sharing one equal record give 2 here, but 1 when the
      // buffer is filled.
      if (!buffer) {
        ++written;
        continue;
      }
      // An insertion sort into the part already written: the position is the first entry not less
      // than the record, and an equal entry there means a duplicate to skip.
      uint32_t at = 0;
      while (at < written && compareRecords(buffer[at], rec) < 0) ++at;
      if (at < written && compareRecords(buffer[at], rec) == 0) continue;
      std::memmove(buffer + at + 1, buffer + at, (written - at) * sizeof(GrmPronRecord));
      // Only the record is copied; its data still points into the word, so the caller must not
      // free it and may use it only until the word's pronunciations change.
      buffer[at] = rec;
      ++written;
    }
  }
  heap_Free(grm::heapOf(grammar), words);
  *count = written;
  return 0;
}

QxResult GrmClearWordPronunciations(GrmHandle* grammar, const char16_t* text, uint32_t value) {
  if (!grammar) return grm::kGrmNullGrammar;
  return grm::underSection(grammar, [&] { return clearPronunciations(grammar, text, value); });
}

QxResult GrmAddWordPronunciation(GrmHandle* grammar, const char16_t* text, uint32_t value, void* queue) {
  if (!grammar) return grm::kGrmNullGrammar;
  return grm::underSection(grammar, [&] { return addPronunciations(grammar, text, value, queue); });
}

QxResult GrmReducePronunciations(GrmHandle* grammar) {
  if (!grammar) return grm::kGrmNullGrammar;
  HeapHandle heap = grm::heapOf(grammar);
  for (uint32_t i = 0; i < grammar->wordCount; ++i) {
    GrmWord* w = grammar->words[i];
    uint32_t kept = 0;
    for (uint32_t k = 0; k < w->recordCount; ++k) {
      // Kept records move down within the same array in their old order. The write index never
      // passes the read index, so none is overwritten unread: kinds 1, 2, 16, 4 become 2, 4.
      if (w->records[k].kind == 2 || w->records[k].kind == 4)
        w->records[kept++] = w->records[k];
      else
        heap_Free(heap, w->records[k].data);
    }
    w->recordCount = kept;
    // An empty array is freed instead of being resized to zero bytes, where a null result could
    // not be told from a failure.
    if (kept == 0) {
      heap_Free(heap, w->records);
      w->records = nullptr;
      continue;
    }
    void* shrunk = heap_Realloc(heap, w->records, kept * sizeof(GrmPronRecord));
    // The old array and the new count are still in the word, so it stays consistent; words before
    // it are already reduced.
    if (!shrunk) return grm::kGrmPronNoMemory;
    w->records = static_cast<GrmPronRecord*>(shrunk);
  }
  return 0;
}

QxResult GrmAddPronunciationEntry(GrmHandle* grammar, const char16_t* text, const GrmPronRecord* records,
                                  uint32_t recordCount, uint32_t flags, GrmWord** entry) {
  if (!grammar) return grm::kGrmNullGrammar;
  const uint32_t at = grm::searchPosition(grammar->entryWords, grammar->entryWordCount, text, kGrmAnyValue);
  if (at < grammar->entryWordCount && grm::wideEqual(grammar->entryWords[at]->text, text)) {
    GrmWord* e = grammar->entryWords[at];
    for (uint32_t i = 0; i < recordCount; ++i) {
      bool held = false;
      // Records appended earlier in this loop are compared too, so duplicates within the input are
      // added once. An existing entry keeps its own flags; the argument is used only for a new
      // one.
      for (uint32_t k = 0; k < e->recordCount && !held; ++k) held = grm::sameRecord(e->records[k], records[i]);
      if (!held && !grm::appendRecord(grammar, e, records[i].kind, records[i].tag, records[i].data, records[i].size))
        return grm::kGrmPronNoMemory;
    }
    *entry = e;
    return 0;
  }
  auto* e = static_cast<GrmWord*>(heap_Calloc(grm::heapOf(grammar), 1, sizeof(GrmWord)));
  if (!e) return grm::kGrmPronNoMemory;
  e->kind = kGrmItemWord;
  e->value = kGrmAnyValue;
  e->flags = flags;
  e->refCount = 1;
  e->text = grm::wideCopy(grammar, text);
  e->records = e->text ? grm::copyRecords(grammar, records, recordCount) : nullptr;
  // The count is set only when the copy exists, so that freeWord does not walk a missing array.
  e->recordCount = e->records ? recordCount : 0;
  // Inserting at the position found above keeps the list in the order that searchPosition relies
  // on.
  if (!e->records ||
      !grm::insertWord(grammar, &grammar->entryWords, &grammar->entryWordCount, &grammar->entryWordCapacity, at, e)) {
    grm::freeWord(grammar, e);
    return grm::kGrmPronNoMemory;
  }
  *entry = e;
  return 0;
}

}  // extern "C"
