// Entry iterators: one key of one sub-dictionary at a time, with all its
// values there.
#include "recognizer/lexicon/dictionary/edct_objects.h"

using namespace edct;

namespace {

// Drops what edct_IterGetEntry kept for the current key, with the iterator's section already held
// by the caller. The entries go before the count is zeroed because dictFreeEntries needs it, and
// the key is freed only when keyOwned says it is the iterator's own copy.
void freeResults(Iterator* it) {
  HeapHandle heap = it->record->heap;
  if (it->entries) dictFreeEntries(it->dictionary, it->entries, it->count);
  if (it->keyOwned && it->key) heap_Free(heap, it->key);
  it->entries = nullptr;
  it->key = nullptr;
  it->keyOwned = false;
  it->count = 0;
  it->fetched = false;
}

}  // namespace

extern "C" {

QxResult edct_IterOpen(ResourceHandle resource, EdctHandle dictionary, EdctHandle* out) {
  ResourceRecord* record = nullptr;
  QxResult r = InitRsrcFunction(resource, &record);
  if (r != 0) return r;
  Dictionary* d;
  if ((r = checkHandle(dictionary, kEdctDictionaryTag, &d)) != 0) return r;
  if (!out) return kNullPointer;
  *out = nullHandle();
  auto* it = static_cast<Iterator*>(heap_Calloc(record->heap, 1, sizeof(Iterator)));
  if (!it) return kOutOfMemory;
  it->record = record;
  it->dictionary = d;
  if ((r = srvspi_SecOpen(resource, kEdctIteratorTag, &it->section)) != 0) {
    heap_Free(record->heap, it);
    return r;
  }
  {
    // The dictionary's section covers both the count and the placing of the cursor, and the block
    // releases it before the handle is given out.
    Held held(d->section);
    ++d->iteratorCount;
    cursorStart(&it->cursor, d);
  }
  it->newSub = true;
  *out = EdctHandle{it, kEdctIteratorTag};
  return 0;
}

QxResult edct_IterClose(EdctHandle iterator) {
  Iterator* it;
  QxResult r = checkHandle(iterator, kEdctIteratorTag, &it);
  if (r != 0) return r;
  {
    // The iterator's section is taken before the dictionary's. The block ends before
    // srvspi_SecClose so that neither is still held when the iterator's section goes away.
    Held held(it->section);
    freeResults(it);
    Held dictionaryHeld(it->dictionary->section);
    --it->dictionary->iteratorCount;
  }
  srvspi_SecClose(&it->section);
  heap_Free(it->record->heap, it);
  return 0;
}

QxResult edct_IterIsEnd(EdctHandle iterator, uint32_t* atEnd) {
  Iterator* it;
  QxResult r = checkHandle(iterator, kEdctIteratorTag, &it);
  if (r != 0) return r;
  if (!atEnd) return kNullPointer;
  *atEnd = it->cursor.atEnd ? 1 : 0;
  return 0;
}

QxResult edct_IterGetEntry(EdctHandle iterator, const char16_t** key, EdctEntry** entries, uint32_t* count,
                           uint32_t* newSubDictionary) {
  Iterator* it;
  QxResult r = checkHandle(iterator, kEdctIteratorTag, &it);
  if (r != 0) return r;
  if (key) *key = nullptr;
  if (entries) *entries = nullptr;
  if (count) *count = 0;
  if (newSubDictionary) *newSubDictionary = 0;
  Held held(it->section);
  if (it->cursor.atEnd) return kIterAtEnd;
  // Repeated calls for one key hand out the same kept pointers, which stay the iterator's and end
  // with the next edct_IterNext, edct_IterReset or edct_IterClose.
  if (!it->fetched) {
    // Only what this first call asks for is produced.
    r = cursorFetch(&it->cursor, key ? &it->key : nullptr, &it->keyOwned, entries ? &it->entries : nullptr,
                    &it->count);
    if (r != 0) return r;
    it->fetched = true;
  }
  if (key) *key = it->key;
  if (entries) *entries = it->entries;
  if (count) *count = it->count;
  if (newSubDictionary) {
    *newSubDictionary = it->newSub ? 1 : 0;
    // Reading the mark clears it, so a second call for the same key answers 0; a call that passes
    // null leaves it set.
    it->newSub = false;
  }
  return 0;
}

QxResult edct_IterNext(EdctHandle iterator) {
  Iterator* it;
  QxResult r = checkHandle(iterator, kEdctIteratorTag, &it);
  if (r != 0) return r;
  Held held(it->section);
  if (it->cursor.atEnd) return kIterAtEnd;
  // The kept results belong to the key being left, so they go before the cursor moves; the next
  // edct_IterGetEntry then fetches again.
  freeResults(it);
  cursorAdvance(&it->cursor);
  it->newSub = it->cursor.newSub;
  return 0;
}

QxResult edct_IterReset(EdctHandle iterator) {
  Iterator* it;
  QxResult r = checkHandle(iterator, kEdctIteratorTag, &it);
  if (r != 0) return r;
  Held held(it->section);
  freeResults(it);
  cursorStart(&it->cursor, it->dictionary);
  // The first key after a restart counts as entering a new sub-dictionary, as it does after
  // edct_IterOpen.
  it->newSub = true;
  return 0;
}

}  // extern "C"
