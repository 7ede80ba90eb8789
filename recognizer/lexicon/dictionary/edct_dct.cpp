// The dictionary entry points: open and close, editing, lookup, headers,
// text import and export, saving and the sub-dictionary descriptions.
#include <cstring>

#include "recognizer/lexicon/dictionary/edct_binary.h"
#include "recognizer/lexicon/dictionary/edct_framework.h"
#include "recognizer/lexicon/dictionary/edct_objects.h"

namespace edct {

namespace {

// Handles a scramble header at the data's start: scrambled data is
// descrambled in place, up to the header's length word, which must lie
// within the bytes given; then the data begins after the header.
QxResult unscramble(uint8_t** data, uint32_t* length, uint32_t* flag) {
  *flag = 0;
  // Data too short for a tag, or with neither tag, is passed on unchanged with the flag at 0.
  if (*length < 4) return 0;
  const bool scrambled = std::memcmp(*data, binary::kScrambledTag, 4) == 0;
  if (!scrambled && std::memcmp(*data, binary::kPlainTag, 4) != 0) return 0;
  if (*length < binary::kScrambleBytes) return kMalformed;
  const uint32_t total = binary::load32(*data + 4);
  // The length word counts the header too, and it is checked before anything is descrambled, since
  // scramble works over that many bytes of the caller's buffer. Bytes beyond it are dropped from
  // the length.
  if (total < binary::kScrambleBytes || total > *length) return kMalformed;
  if (scrambled) {
    binary::scramble(*data, total, true);
    // The buffer now holds descrambled data, so its tag must say so: opening the same buffer again
    // takes the plain branch instead of running scramble a second time.
    std::memcpy(*data, binary::kPlainTag, 4);
  }
  *data += binary::kScrambleBytes;
  *length = total - binary::kScrambleBytes;
  *flag = 1;
  return 0;
}

// Builds the dictionary in layers: the block wrapper comes off first, then the scramble header
// inside it, and what remains is read into an index or mapped as a view. The output is set only on
// success.
QxResult openDictionary(ResourceHandle resource, ResourceRecord* record, uint8_t* data, uint32_t length,
                        uint32_t mode, EdctChangeCallback callback, void* context, Dictionary** out) {
  uint32_t scrambled = 0;
  if (data) {
    QxResult r = framework::unwrap(data, length, &data, &length);
    if (r == 0) r = unscramble(&data, &length, &scrambled);
    if (r != 0) return r;
  }
  const bool view = mode == 1;
  // A view reads the caller's data in place, so it cannot start from nothing, and it never
  // changes, so a change callback is refused as well.
  if (view && (!data || callback)) return kReadOnly;
  Dictionary* d = dictCreate(record, view ? 1 : 0);
  if (!d) return kOutOfMemory;
  d->resource = resource;
  d->scrambled = scrambled;
  // Without data an editable dictionary simply starts empty.
  QxResult r = !data ? 0 : view ? viewBuild(d, data, length) : binaryRead(d, data, length);
  // The section is opened last, so the failure path below has only the dictionary itself to free.
  if (r == 0) r = srvspi_SecOpen(resource, kEdctDictionaryTag, &d->section);
  if (r != 0) {
    dictFree(d);
    return r;
  }
  // Set only after binaryRead has finished, so the callback is not in the record while the initial
  // content is loaded.
  d->callback = callback;
  d->context = context;
  *out = d;
  return 0;
}

// The checks of a changing entry point; the caller then holds the lock.
QxResult checkChange(const Dictionary* d) {
  if (isView(d)) return kReadOnly;
  // An iterator's walk keeps node numbers and record offsets of the index, which a change could
  // make stale.
  return d->iteratorCount ? kIteratorOpen : 0;
}

}  // namespace

// Adds first and reports afterwards: the callback hears only of entries that went in, and an entry
// it refuses is not taken out again. The caller's lock is held while the callback runs.
QxResult addChecked(Dictionary* d, EdctHandle handle, const char16_t* key, const EdctEntry& entry) {
  if (entry.content == EDCT_CONTENT_BROAD_NARROWS) {
    const auto* bytes = static_cast<const uint8_t*>(entry.data);
    // The list must end in two zero bytes. The size test comes first because the last two bytes
    // are then indexed from the end.
    if (entry.size < 2 || !bytes || bytes[entry.size - 1] != 0 || bytes[entry.size - 2] != 0) return kBadListValue;
  }
  uint32_t kind;
  const QxResult r = dictAddEntry(d, key, entry, &kind);
  if (r != 0 || !d->callback) return r;
  d->callbackResult = d->callback(handle, kind, key, &entry, d->context);
  return d->callbackResult ? kCallbackRefused : 0;
}

}  // namespace edct

using namespace edct;

extern "C" {

QxResult edct_DctOpen(ResourceHandle resource, void* data, uint32_t length, uint32_t mode,
                      EdctChangeCallback callback, void* context, EdctHandle* out) {
  ResourceRecord* record = nullptr;
  QxResult r = InitRsrcFunction(resource, &record);
  if (r != 0) return r;
  if (!out) return kNullPointer;
  *out = nullHandle();
  // From here on each failure has to be paired with a stop; a successful open keeps its start
  // until edct_DctClose.
  r = framework::start();
  if (r != 0) return r;
  Dictionary* d = nullptr;
  r = openDictionary(resource, record, static_cast<uint8_t*>(data), length, mode, callback, context, &d);
  if (r != 0) {
    framework::stop();
    return r;
  }
  *out = EdctHandle{d, kEdctDictionaryTag};
  return 0;
}

QxResult edct_DctClose(EdctHandle dictionary) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  {
    // The inner block ends the hold before the section is closed and the dictionary freed. A
    // refusal returns from inside it and leaves the dictionary open and usable.
    Held held(d->section);
    // Iterators on a view are counted too: they read the dictionary's records.
    if (d->iteratorCount) return kIteratorOpen;
    if (d->classCount > 0) return kListed;
    if (d->classCount < 0) return kNegativeClassCount;
  }
  srvspi_SecClose(&d->section);
  dictFree(d);
  return framework::stop();
}

// Stops at the first entry that fails; with three entries and a failure on the second, the first
// stays added and the third is not tried.
QxResult edct_DctAddEntries(EdctHandle dictionary, const char16_t* key, const EdctEntry* entries, uint32_t count) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  // Null entries are accepted when count is 0, and the call then only runs the checks.
  if (!key || (!entries && count)) return kNullPointer;
  if (isView(d)) return kReadOnly;
  Held held(d->section);
  // The iterator count is tested under the lock, so the answer still holds when the entries are
  // added.
  if ((r = checkChange(d)) != 0) return r;
  for (uint32_t i = 0; i < count && r == 0; ++i) r = addChecked(d, dictionary, key, entries[i]);
  return r;
}

QxResult edct_DctDeleteEntry(EdctHandle dictionary, const char16_t* key) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!key) return kNullPointer;
  if (isView(d)) return kReadOnly;
  Held held(d->section);
  if ((r = checkChange(d)) != 0 || (r = dictDeleteKey(d, key)) != 0) return r;
  if (!d->callback) return 0;
  // A deletion has no single entry to show, so the callback gets null for it. The key is already
  // gone, whatever the callback answers.
  d->callbackResult = d->callback(dictionary, kEdctChangeDeleted, key, nullptr, d->context);
  return d->callbackResult ? kCallbackRefused : 0;
}

QxResult edct_DctLookup(EdctHandle dictionary, const char16_t* key, const EdctSelector* selector,
                        EdctEntry** entries, uint32_t* count) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!key || !entries || !count) return kNullPointer;
  Held held(d->section);
  return dictLookup(d, key, selector, entries, count);
}

QxResult edct_DctFreeEntries(EdctHandle dictionary, EdctEntry* entries, uint32_t count) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  // A count of 0 succeeds before the pointer is looked at, so an empty result can be handed back
  // with null entries.
  if (r != 0 || count == 0) return r;
  if (!entries) return kNullPointer;
  Held held(d->section);
  dictFreeEntries(d, entries, count);
  return 0;
}

// Who owns the texts depends on the form: a view hands out its own pointers, an editable
// dictionary hands out heap copies that edct_DctFreeHeader releases.
QxResult edct_DctGetHeader(EdctHandle dictionary, EdctHeader* out) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!out) return kNullPointer;
  Held held(d->section);
  *out = EdctHeader{d->name, d->description, d->scrambled, d->keyCount, d->valueCount};
  if (isView(d)) return 0;
  HeapHandle heap = d->record->heap;
  out->name = d->name ? dupWide(heap, d->name) : nullptr;
  out->description = d->description ? dupWide(heap, d->description) : nullptr;
  // A null copy means failure only when there was a text to copy; a dictionary without a name
  // rightly gives null. If one copy fails the other is freed, so the caller never gets half a
  // header.
  if ((d->name && !out->name) || (d->description && !out->description)) {
    if (out->name) heap_Free(heap, const_cast<char16_t*>(out->name));
    if (out->description) heap_Free(heap, const_cast<char16_t*>(out->description));
    out->name = out->description = nullptr;
    return kOutOfMemory;
  }
  return 0;
}

QxResult edct_DctFreeHeader(EdctHandle dictionary, EdctHeader* header) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!header) return kNullPointer;
  // The header of a view points at the dictionary's own texts, which must not be freed here.
  if (isView(d)) return 0;
  Held held(d->section);
  if (header->name) heap_Free(d->record->heap, const_cast<char16_t*>(header->name));
  if (header->description) heap_Free(d->record->heap, const_cast<char16_t*>(header->description));
  // Cleared so that a second call with the same header frees nothing.
  header->name = header->description = nullptr;
  return 0;
}

QxResult edct_DctSetHeader(EdctHandle dictionary, const EdctHeader* header) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!header) return kNullPointer;
  if (isView(d)) return kReadOnly;
  Held held(d->section);
  if ((r = checkChange(d)) != 0) return r;
  return dictSetTexts(d, header->name, header->description);
}

QxResult edct_DctImportText(EdctHandle dictionary, EdctReadCallback read, uint32_t encoding, void* context) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!read) return kNullPointer;
  if (isView(d)) return kReadOnly;
  Held held(d->section);
  if ((r = checkChange(d)) != 0) return r;
  // The lock is held for the whole import, and the handle goes along because addChecked needs it
  // for the change callback.
  return textImport(d, dictionary, read, encoding, context);
}

QxResult edct_DctExportText(EdctHandle dictionary, EdctWriteCallback write, uint32_t encoding, void* context) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!write) return kNullPointer;
  // Export changes nothing, so views and dictionaries with open iterators are accepted.
  Held held(d->section);
  return textExport(d, write, encoding, context);
}

QxResult edct_DctSaveBinary(EdctHandle dictionary, void* buffer, uint32_t* size, uint32_t flags) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!size) return kNullPointer;
  if (isView(d)) return kReadOnly;
  // In each field two bits exclude one another: 3 is 1 and 2 together, 12 is 4 and 8 together.
  if ((flags & kEdctSaveOrderMask) == 3 || (flags & kEdctSaveWidthMask) == 12) return kBadFlags;
  Held held(d->section);
  return binarySave(d, buffer, size, flags);
}

QxResult edct_DctGetSubDctInfo(EdctHandle dictionary, EdctSubDctInfo** out, uint32_t* count) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!out || !count) return kNullPointer;
  Held held(d->section);
  return dictSubInfo(d, out, count);
}

QxResult edct_DctFreeSubDctInfo(EdctHandle dictionary, EdctSubDctInfo* info, uint32_t count) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0 || count == 0) return r;
  if (!info) return kNullPointer;
  // One free releases the whole array, so the count serves only to let an empty result through.
  heap_Free(d->record->heap, info);
  return 0;
}

// Gives the answer of the latest change callback. As edct_DctAddEntries stops at a refusal, this
// is then the refusing callback's own code behind kCallbackRefused.
QxResult edct_DctGetCallbackResult(EdctHandle dictionary, uint32_t* out) {
  Dictionary* d;
  QxResult r = checkHandle(dictionary, kEdctDictionaryTag, &d);
  if (r != 0) return r;
  if (!out) return kNullPointer;
  *out = d->callbackResult;
  return 0;
}

QxResult edct_GetInvalidValue(uint32_t* out) {
  if (!out) return kNullPointer;
  *out = EDCT_INVALID_VALUE;
  return 0;
}

// Takes no length, so the caller must supply at least four readable bytes. Data under the plain
// tag answers 0 here, although opening it sets the dictionary's scrambled flag to 1.
QxResult edct_IsScrambled(const void* data, uint32_t* scrambled) {
  if (!data || !scrambled) return kNullPointer;
  *scrambled = std::memcmp(data, binary::kScrambledTag, 4) == 0 ? 1 : 0;
  return 0;
}

}  // extern "C"
