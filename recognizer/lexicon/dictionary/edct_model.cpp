// Dictionaries of the service: creating and freeing both forms, adding and
// deleting entries, lookups and the sub-dictionary descriptions.
#include <cstring>

#include "recognizer/lexicon/dictionary/edct_buffer.h"
#include "recognizer/lexicon/dictionary/edct_dictionary.h"
#include "recognizer/lexicon/dictionary/edct_results.h"
#include "runtime/qx_heapstr.h"
#include "runtime/qx_utf8.h"

namespace edct {

namespace {

// Two absent texts are equal, but an absent one differs from an empty one.
bool sameText(const char* a, const char* b) { return (!a && !b) || (a && b && std::strcmp(a, b) == 0); }
bool sameModel(const uint8_t* a, const uint8_t* b) {
  return (!a && !b) || (a && b && std::memcmp(a, b, kEdctModelBytes) == 0);
}

// Decides whether dictAddEntry may put an entry into an existing sub-dictionary, so all six
// attributes must agree exactly; unlike in admits, a null here is no wildcard.
bool attributesMatch(const SubDictionary* s, const EdctEntry& e) {
  return s->content == e.content && s->pos == e.pos && s->representation == e.representation &&
         sameText(s->language, e.language) && sameText(s->engine, e.engine) && sameModel(s->model, e.model);
}

// A selector text or model narrows only sub-dictionaries that have one; a
// view also excludes those without.
template <class T, class Eq>
bool fieldAdmits(const T* wanted, const T* has, bool view, Eq equal) {
  if (!wanted) return true;
  if (!has) return !view;
  return equal(wanted, has);
}

// A null selector admits everything, and EDCT_INVALID_VALUE in content or pos leaves that
// attribute open. The two lambdas may dereference freely because fieldAdmits calls them only when
// both sides are present.
bool admits(const EdctSelector* sel, uint32_t content, uint32_t pos, const char* language, const uint8_t* model,
            const char* engine, bool view) {
  if (!sel) return true;
  if (sel->content != EDCT_INVALID_VALUE && sel->content != content) return false;
  if (sel->pos != EDCT_INVALID_VALUE && sel->pos != pos) return false;
  auto text = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
  auto block = [](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, kEdctModelBytes) == 0; };
  return fieldAdmits(sel->language, language, view, text) && fieldAdmits(sel->engine, engine, view, text) &&
         fieldAdmits(sel->model, model, view, block);
}

// Also used by newSub on a partly filled object, possibly before indexCreate has run, so it relies
// on absent texts being null and on indexDestroy accepting a zeroed index.
void freeSub(HeapHandle heap, SubDictionary* s) {
  indexDestroy(&s->index);
  if (s->language) heap_Free(heap, s->language);
  if (s->model) heap_Free(heap, s->model);
  if (s->engine) heap_Free(heap, s->engine);
  heap_Free(heap, s);
}

// Builds a sub-dictionary with its own copies of the entry's texts and model. Each step runs only
// while ok holds, and the zeroed block lets freeSub undo whatever was reached.
SubDictionary* newSub(ResourceRecord* record, const EdctEntry& e) {
  HeapHandle heap = record->heap;
  auto* s = static_cast<SubDictionary*>(heap_Calloc(heap, 1, sizeof(SubDictionary)));
  if (!s) return nullptr;
  s->content = e.content;
  s->representation = e.representation;
  s->pos = e.pos;
  bool ok = true;
  if (e.language) ok = (s->language = qx::heapStrDup(heap, e.language)) != nullptr;
  if (ok && e.engine) ok = (s->engine = qx::heapStrDup(heap, e.engine)) != nullptr;
  if (ok && e.model) {
    s->model = static_cast<uint8_t*>(heap_Alloc(heap, kEdctModelBytes + 1));
    ok = s->model != nullptr;
    if (ok) {
      std::memcpy(s->model, e.model, kEdctModelBytes);
      // One 0 byte follows the model's kEdctModelBytes; comparisons and copies elsewhere leave it
      // out.
      s->model[kEdctModelBytes] = 0;
    }
  }
  if (ok) ok = indexCreate(&s->index, record, kNodeStep, kRecordStep) == 0;
  if (!ok) {
    freeSub(heap, s);
    return nullptr;
  }
  return s;
}

// The cursor is reset before the search so that it starts at the key's first record, and again
// afterwards because a key with several values would leave one pending for the next find.
bool holdsKey(SubDictionary* s, const char16_t* key) {
  RecordView v;
  indexResetCursor(&s->index);
  const bool found = indexFind(&s->index, key, &v) == 0;
  indexResetCursor(&s->index);
  return found;
}

// Size with the closing 0, so an empty text takes 1 byte and an absent one 0.
uint32_t textBytes(const char* t) { return t ? uint32_t(std::strlen(t)) + 1 : 0; }

// Appends copies of the key's values, sub-dictionary by sub-dictionary and in insertion order
// within each. On failure the entries already pushed stay in out, and dictLookup frees them.
QxResult lookupEditable(Dictionary* d, const char16_t* key, const EdctSelector* sel, Buffer<EdctEntry>* out) {
  HeapHandle heap = d->record->heap;
  for (SubDictionary* s = firstEditable(d); s; s = s->next) {
    if (!admits(sel, s->content, s->pos, s->language, s->model, s->engine, false)) continue;
    indexResetCursor(&s->index);
    RecordView v;
    if (indexFind(&s->index, key, &v) != 0) continue;
    for (;;) {
      EdctEntry e;
      if (!copyEntry(heap, s, v, &e)) return kOutOfMemory;
      if (!out->push(e)) {
        // This entry never reached the buffer, so the caller's cleanup would miss it.
        freeEntryCopies(heap, &e);
        return kOutOfMemory;
      }
      if (!v.more) break;
      // With the cursor pending this answers the next record of the chain. A key with three values
      // gives more as 1, 1, 0, so the loop copies three entries.
      indexFind(&s->index, key, &v);
    }
    indexResetCursor(&s->index);
  }
  return 0;
}

// Answers -1 when the query sorts before the stored key, 1 when after, 0 when equal. Positions
// past the stored bytes count as 0, so the stored key needs no terminator but the query does:
// query "ab" against stored "abc" meets 0 against 'c' and gives -1.
int compareStored(const ViewSub* s, const uint8_t* stored, uint32_t bytes, const void* query) {
  if (s->utf8Keys) {
    const auto* q = static_cast<const uint8_t*>(query);
    for (uint32_t i = 0;; ++i) {
      const uint8_t k = i < bytes ? stored[i] : 0;
      if (q[i] != k) return q[i] < k ? -1 : 1;
      if (k == 0) return 0;
    }
  }
  const auto* q = static_cast<const char16_t*>(query);
  for (uint32_t i = 0;; ++i) {
    uint16_t k = 0;
    // Only a whole unit is read: with 4 bytes, units 0 and 1 are loaded and unit 2 counts as 0.
    // The memcpy allows for a stored key at an odd address.
    if (2 * i + 1 < bytes) std::memcpy(&k, stored + 2 * i, 2);
    if (uint16_t(q[i]) != k) return uint16_t(q[i]) < k ? -1 : 1;
    if (k == 0) return 0;
  }
}

// Binary search in each admitted sub-dictionary, which relies on the stored keys being sorted in
// the order compareStored uses. A key that cannot be read ends the whole lookup with kMalformed.
QxResult lookupView(Dictionary* d, const char16_t* key, const EdctSelector* sel, Buffer<EdctEntry>* out) {
  Buffer<char> utf8(d->record->heap);
  for (const ViewSub* s = firstView(d); s; s = s->next) {
    if (s->keyCount == 0 || !admits(sel, s->content, s->pos, s->language, s->model, s->engine, true)) continue;
    const void* query = key;
    if (s->utf8Keys) {
      // The converted key is kept in the buffer for later sub-dictionaries with UTF-8 keys.
      if (utf8.count == 0) {
        if (!utf8.reserve(utf8_16BitNbrOfUtf8Chars(key))) return kOutOfMemory;
        utf8.count = utf8_16bitToUtf8(key, utf8.data);
      }
      query = utf8.data;
    }
    uint32_t bytes, firstBytes, lastBytes;
    const uint8_t* first = viewKey(s, 0, &firstBytes);
    const uint8_t* last = viewKey(s, s->keyCount - 1, &lastBytes);
    if (!first || !last) return kMalformed;
    // Outside the stored range the key is absent without a search.
    if (compareStored(s, first, firstBytes, query) < 0 || compareStored(s, last, lastBytes, query) > 0) continue;
    // With 64-bit positions the sum of two 32-bit ones cannot overflow. For 5 keys the search
    // tries 2 first; a query above it sets low to 3 and tries 3 next.
    int64_t low = 0, high = int64_t(s->keyCount) - 1;
    while (low <= high) {
      const int64_t middle = (low + high) / 2;
      const uint8_t* k = viewKey(s, uint32_t(middle), &bytes);
      if (!k) return kMalformed;
      const int c = compareStored(s, k, bytes, query);
      if (c == 0) {
        const QxResult r = viewEntries(s, uint32_t(middle), out);
        if (r != 0) return r;
        // Leaves only the search; the remaining sub-dictionaries may hold the key too.
        break;
      }
      if (c > 0) low = middle + 1;
      else high = middle - 1;
    }
  }
  return 0;
}

}  // namespace

Dictionary* dictCreate(ResourceRecord* record, uint32_t mode) {
  auto* d = static_cast<Dictionary*>(heap_Calloc(record->heap, 1, sizeof(Dictionary)));
  if (!d) return nullptr;
  d->record = record;
  d->mode = mode;
  return d;
}

// Each next link is read before its node is freed. A view's nodes are freed alone, without the
// texts they point to, while an editable dictionary also gives up its sub-dictionaries' contents,
// name and description.
void dictFree(Dictionary* d) {
  HeapHandle heap = d->record->heap;
  if (isView(d)) {
    for (ViewSub* s = firstView(d); s;) {
      ViewSub* next = s->next;
      heap_Free(heap, s);
      s = next;
    }
  } else {
    for (SubDictionary* s = firstEditable(d); s;) {
      SubDictionary* next = s->next;
      freeSub(heap, s);
      s = next;
    }
    if (d->name) heap_Free(heap, d->name);
    if (d->description) heap_Free(heap, d->description);
  }
  heap_Free(heap, d);
}

char16_t* dupWide(HeapHandle heap, const char16_t* text) {
  // Counts the 0 unit and 2 bytes a unit, so "ab" takes 6 bytes.
  return static_cast<char16_t*>(qx::heapMemDup(heap, text, 2 * (size_t(keyUnits(text)) + 1)));
}

// Both copies are made before the old texts are freed, so running out of memory leaves the
// dictionary as it was, and the arguments may even be its current texts. A null argument clears
// that text.
QxResult dictSetTexts(Dictionary* d, const char16_t* name, const char16_t* description) {
  HeapHandle heap = d->record->heap;
  char16_t* n = name ? dupWide(heap, name) : nullptr;
  char16_t* t = description ? dupWide(heap, description) : nullptr;
  if ((name && !n) || (description && !t)) {
    if (n) heap_Free(heap, n);
    if (t) heap_Free(heap, t);
    return kOutOfMemory;
  }
  if (d->name) heap_Free(heap, d->name);
  if (d->description) heap_Free(heap, d->description);
  d->name = n;
  d->description = t;
  return 0;
}

QxResult dictAddEntry(Dictionary* d, const char16_t* key, const EdctEntry& entry, uint32_t* changeKind) {
  *changeKind = kEdctChangeAdded;
  bool known = false;
  // Must run before the insert, after which the key would be found in every case. The dictionary's
  // keyCount counts a key once however many sub-dictionaries hold it.
  for (SubDictionary* s = firstEditable(d); s && !known; s = s->next) known = holdsKey(s, key);
  SubDictionary* target = nullptr;
  // Ends up at the link that is still null: firstSub in an empty dictionary, else the last
  // sub-dictionary's next. A new one is therefore appended, which keeps lookup order stable.
  SubDictionary** tail = reinterpret_cast<SubDictionary**>(&d->firstSub);
  for (SubDictionary* s = firstEditable(d); s; s = s->next) {
    if (!target && attributesMatch(s, entry)) target = s;
    tail = &s->next;
  }
  if (!target) {
    target = newSub(d->record, entry);
    if (!target) return kOutOfMemory;
    *tail = target;
  }
  const QxResult r = indexInsert(&target->index, key, entry.data, entry.size);
  if (r != 0 && r != kKeyExisted) return r;
  // A key already held by one sub-dictionary and now added to a second raises the second's
  // keyCount and both value counts, but not the dictionary's keyCount.
  if (r == 0) ++target->keyCount;
  ++target->valueCount;
  ++d->valueCount;
  if (!known) {
    ++d->keyCount;
    *changeKind = kEdctChangeNewKey;
  }
  return 0;
}

// Removes the key from every sub-dictionary. With two values in one and one in another, the
// dictionary's valueCount drops by 3 but its keyCount by 1.
QxResult dictDeleteKey(Dictionary* d, const char16_t* key) {
  bool any = false;
  for (SubDictionary* s = firstEditable(d); s; s = s->next) {
    uint32_t values = 0;
    if (indexDelete(&s->index, key, &values) != 0) continue;
    any = true;
    --s->keyCount;
    s->valueCount -= values;
    d->valueCount -= values;
  }
  if (!any) return kKeyNotFound;
  --d->keyCount;
  return 0;
}

// Copies a record into memory of its own, so the entry outlives later inserts. Language, model and
// engine share one block in that order, and freeEntryCopies depends on this; the value has a
// second block.
bool copyEntry(HeapHandle heap, const SubDictionary* s, const RecordView& v, EdctEntry* out) {
  *out = EdctEntry{s->content, s->representation, s->pos, nullptr, nullptr, nullptr, nullptr, v.size};
  const uint32_t lang = textBytes(s->language), eng = textBytes(s->engine);
  const uint32_t total = lang + (s->model ? kEdctModelBytes : 0) + eng;
  char* strings = nullptr;
  if (total) {
    strings = static_cast<char*>(heap_Alloc(heap, total));
    if (!strings) return false;
    char* at = strings;
    if (lang) {
      std::memcpy(at, s->language, lang);
      out->language = at;
      at += lang;
    }
    if (s->model) {
      std::memcpy(at, s->model, kEdctModelBytes);
      out->model = reinterpret_cast<uint8_t*>(at);
      at += kEdctModelBytes;
    }
    if (eng) {
      std::memcpy(at, s->engine, eng);
      out->engine = at;
    }
  }
  // An empty value still gets one byte, so that null can only mean failure.
  void* value = heap_Alloc(heap, v.size ? v.size : 1);
  if (!value) {
    if (strings) heap_Free(heap, strings);
    return false;
  }
  if (v.size) std::memcpy(value, v.value, v.size);
  out->data = value;
  return true;
}

void freeEntryCopies(HeapHandle heap, EdctEntry* e) {
  // The shared block starts at the first attribute present, tested in the order copyEntry lays
  // them out. Changing one order without the other would free a pointer into the middle of the
  // block.
  const void* strings = e->language ? static_cast<const void*>(e->language)
                        : e->model  ? static_cast<const void*>(e->model)
                                    : static_cast<const void*>(e->engine);
  if (strings) heap_Free(heap, const_cast<void*>(strings));
  if (e->data) heap_Free(heap, const_cast<void*>(e->data));
  e->language = e->engine = nullptr;
  e->model = nullptr;
  e->data = nullptr;
}

QxResult dictLookup(Dictionary* d, const char16_t* key, const EdctSelector* selector, EdctEntry** out,
                    uint32_t* count) {
  *out = nullptr;
  *count = 0;
  Buffer<EdctEntry> found(d->record->heap);
  const QxResult r = isView(d) ? lookupView(d, key, selector, &found) : lookupEditable(d, key, selector, &found);
  if (r != 0) {
    dictFreeEntries(d, found.data, found.count);
    // The array has just been freed, so the buffer must not keep it for its own cleanup.
    found.data = nullptr;
    return r;
  }
  if (found.count == 0) return kKeyNotFound;
  *count = found.count;
  *out = found.take();
  return 0;
}

// Must be given the dictionary that produced the entries: an editable one's entries own copies,
// whereas a view's own nothing and only the array is freed.
void dictFreeEntries(const Dictionary* d, EdctEntry* entries, uint32_t count) {
  if (!entries) return;
  HeapHandle heap = d->record->heap;
  if (!isView(d)) {
    for (uint32_t i = 0; i < count; ++i) freeEntryCopies(heap, &entries[i]);
  }
  heap_Free(heap, entries);
}

// Describes the sub-dictionaries in a single block, the array first and its texts and models
// behind it, so one free releases everything. With no sub-dictionaries it succeeds with a null
// array and a count of 0.
QxResult dictSubInfo(const Dictionary* d, EdctSubDctInfo** out, uint32_t* count) {
  *out = nullptr;
  *count = 0;
  struct Attr {
    uint32_t content, pos;
    const char *language, *engine;
    const uint8_t* model;
  };
  Buffer<Attr> subs(d->record->heap);
  if (isView(d)) {
    for (const ViewSub* s = firstView(d); s; s = s->next) {
      if (!subs.push({s->content, s->pos, s->language, s->engine, s->model})) return kOutOfMemory;
    }
  } else {
    for (const SubDictionary* s = firstEditable(d); s; s = s->next) {
      if (!subs.push({s->content, s->pos, s->language, s->engine, s->model})) return kOutOfMemory;
    }
  }
  if (subs.count == 0) return 0;
  *count = subs.count;
  uint64_t total = uint64_t(subs.count) * sizeof(EdctSubDctInfo);
  for (uint32_t i = 0; i < subs.count; ++i) {
    const Attr& a = subs.data[i];
    // Must add up exactly what place copies below; a three-letter language, for example, adds 4
    // bytes.
    total += textBytes(a.language) + textBytes(a.engine) + (a.model ? kEdctModelBytes : 0);
  }
  auto* info = static_cast<EdctSubDctInfo*>(heap_Alloc(d->record->heap, size_t(total)));
  if (!info) return kOutOfMemory;
  char* at = reinterpret_cast<char*>(info + subs.count);
  // Copies n bytes to the write position, moves it on and answers where the copy starts; for n of
  // 0 it answers null, so an absent attribute stays absent.
  auto place = [&at](const void* src, uint32_t n) -> const char* {
    if (!n) return nullptr;
    std::memcpy(at, src, n);
    at += n;
    return at - n;
  };
  for (uint32_t i = 0; i < subs.count; ++i) {
    const Attr& a = subs.data[i];
    info[i].content = a.content;
    info[i].pos = a.pos;
    info[i].language = place(a.language, textBytes(a.language));
    info[i].engine = place(a.engine, textBytes(a.engine));
    info[i].model = reinterpret_cast<const uint8_t*>(place(a.model, a.model ? kEdctModelBytes : 0));
  }
  *out = info;
  return 0;
}

}  // namespace edct
