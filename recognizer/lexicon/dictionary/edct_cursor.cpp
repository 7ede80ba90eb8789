// The iteration cursor: keys of one sub-dictionary after another (list
// order, keys ascending, values in insertion order), skipping those without
// keys.
#include "recognizer/lexicon/dictionary/edct_buffer.h"
#include "recognizer/lexicon/dictionary/edct_dictionary.h"
#include "recognizer/lexicon/dictionary/edct_results.h"
#include "runtime/qx_utf8.h"

namespace edct {

namespace {

// Moves on from the current sub-dictionary until one has a key.
void settle(Cursor* c) {
  // The dictionary's form never changes during the loop, and it decides which type the untyped
  // c->sub is cast to.
  const bool view = isView(c->dictionary);
  for (; c->sub; c->sub = view ? static_cast<void*>(static_cast<ViewSub*>(c->sub)->next)
                               : static_cast<void*>(static_cast<SubDictionary*>(c->sub)->next)) {
    if (view) {
      // keyAt may still hold the previous sub-dictionary's count, so it restarts at 0 even when
      // this one turns out to be empty.
      c->keyAt = 0;
      if (static_cast<ViewSub*>(c->sub)->keyCount > 0) return;
    } else {
      walkStart(&c->walk, &static_cast<SubDictionary*>(c->sub)->index);
      if (!walkAtEnd(&c->walk)) return;
    }
  }
  // c->sub is null from here on, so cursorAdvance tests atEnd before it casts the pointer.
  c->atEnd = true;
}

QxResult fetchView(Cursor* c, char16_t** key, bool* keyOwned, Buffer<EdctEntry>* values) {
  const ViewSub* s = static_cast<const ViewSub*>(c->sub);
  uint32_t bytes;
  const uint8_t* stored = viewKey(s, c->keyAt, &bytes);
  if (!stored) return kMalformed;
  const QxResult r = viewEntries(s, c->keyAt, values);
  // The entries are gathered even when no key is wanted, because cursorFetch takes its count from
  // them.
  if (r != 0 || !key) return r;
  // 16-bit keys are handed out as pointers into the data and keyOwned stays false; only converted
  // UTF-8 keys become heap copies.
  if (!s->utf8Keys) {
    *key = reinterpret_cast<char16_t*>(const_cast<uint8_t*>(stored));
    return 0;
  }
  const char* text = reinterpret_cast<const char*>(stored);
  if (!utf8_CheckValid(text)) return kMalformed;
  *key = static_cast<char16_t*>(heap_Alloc(values->heap, 2 * size_t(Utf8_Utf8NbrOfSymbols(text))));
  if (!*key) return kOutOfMemory;
  utf8_Utf8To16bit(text, *key);
  *keyOwned = true;
  return 0;
}

QxResult fetchEditable(Cursor* c, char16_t** key, bool* keyOwned, bool wantEntries, Buffer<EdctEntry>* values,
                       uint32_t* count) {
  const SubDictionary* s = static_cast<const SubDictionary*>(c->sub);
  RecordView v;
  // Needs a cursor standing on a key, since walkRecord's result is not checked. Three values give
  // more = 1, 1, 0 and a count of 3, after which the walk's chain is back at the first record.
  do {
    walkRecord(&c->walk, &v);
    ++*count;
    if (wantEntries) {
      EdctEntry e;
      if (!copyEntry(values->heap, s, v, &e)) return kOutOfMemory;
      if (!values->push(e)) {
        // This entry never reached the buffer, so the cleanup in cursorFetch would miss its
        // copies.
        freeEntryCopies(values->heap, &e);
        return kOutOfMemory;
      }
    }
  } while (v.more);
  if (key) {
    if (!(*key = dupWide(values->heap, v.key))) return kOutOfMemory;
    *keyOwned = true;
  }
  return 0;
}

}  // namespace

void cursorStart(Cursor* c, Dictionary* d) {
  c->dictionary = d;
  c->sub = d->firstSub;
  c->atEnd = false;
  c->newSub = true;
  settle(c);
}

// Must not be called once atEnd is set, because both fetch paths read through c->sub.
QxResult cursorFetch(Cursor* c, char16_t** key, bool* keyOwned, EdctEntry** entries, uint32_t* count) {
  if (key) *key = nullptr;
  *keyOwned = false;
  if (entries) *entries = nullptr;
  *count = 0;
  Buffer<EdctEntry> values(c->dictionary->record->heap);
  QxResult r;
  if (isView(c->dictionary)) {
    r = fetchView(c, key, keyOwned, &values);
    *count = values.count;
  } else {
    r = fetchEditable(c, key, keyOwned, entries != nullptr, &values, count);
  }
  if (r != 0) {
    // Frees the entries gathered before the failure; the buffer is then emptied so that it no
    // longer refers to them.
    dictFreeEntries(c->dictionary, values.data, values.count);
    values.data = nullptr;
    values.count = 0;
    if (key && *keyOwned) heap_Free(values.heap, *key);
    if (key) *key = nullptr;
    *keyOwned = false;
    *count = 0;
    return r;
  }
  if (entries) *entries = values.take();
  return 0;
}

void cursorAdvance(Cursor* c) {
  if (c->atEnd) return;
  c->newSub = false;
  if (isView(c->dictionary)) {
    auto* s = static_cast<ViewSub*>(c->sub);
    // With keyCount 3, keyAt goes to 1 and 2 and returns; at 3 the next sub-dictionary takes over.
    if (++c->keyAt < s->keyCount) return;
    c->sub = s->next;
  } else {
    walkNextKey(&c->walk);
    if (!walkAtEnd(&c->walk)) return;
    c->sub = static_cast<SubDictionary*>(c->sub)->next;
  }
  // Set only when a sub-dictionary is left behind, so a caller can tell that the following key
  // belongs to another one.
  c->newSub = true;
  settle(c);
}

}  // namespace edct
