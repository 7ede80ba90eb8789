// The editable reader: copies binary dictionary data into an editable
// dictionary. Reads go through a cursor bounded by the data's size word,
// which itself must lie within the bytes given.
#include <cstring>

#include "recognizer/lexicon/dictionary/edct_binary.h"
#include "recognizer/lexicon/dictionary/edct_buffer.h"
#include "recognizer/lexicon/dictionary/edct_dictionary.h"
#include "recognizer/lexicon/dictionary/edct_results.h"
#include "runtime/qx_heapstr.h"
#include "runtime/qx_utf8.h"

namespace edct {

namespace {

using namespace binary;

// Rebuilds an editable dictionary from stored bytes, testing lengths and offsets before following
// them. binaryRead checks the header, reads the texts, then links one SubDictionary after another
// and hands each to readSub, which decodes keys with keyAt and stores their values through insert.
// Nested Readers share the data's base and differ only in their end, so pads count from the same
// origin at each level and no inner read passes its parent's end. pad may move the cursor beyond
// the end; take notices that and returns null.
struct Reader {
  const uint8_t* base;
  uint64_t size;
  uint64_t pos;

  void pad(uint64_t n) { pos = roundUp(pos, n); }
  // The bytes at the cursor, or null when fewer than n remain.
  const uint8_t* take(uint64_t n) {
    if (pos > size || n > size - pos) return nullptr;
    pos += n;
    return base + pos - n;
  }
};

// A wide header text copied to the heap (null when empty).
QxResult readText(Reader* r, HeapHandle heap, char16_t** out) {
  // Pads to a unit boundary, then scans for the zero unit before allocating, so the size is known
  // and lies within the data.
  r->pad(2);
  const uint64_t start = r->pos;
  for (;;) {
    const uint8_t* unit = r->take(2);
    if (!unit) return kCursorOverflow;
    if (load16(unit) == 0) break;
  }
  const uint64_t bytes = r->pos - start;
  // The length includes the terminator, so 2 bytes mean an empty text and *out is left as it was;
  // "ab" gives 6.
  if (bytes == 2 || !out) return 0;
  *out = static_cast<char16_t*>(heap_Alloc(heap, size_t(bytes)));
  if (!*out) return kOutOfMemory;
  std::memcpy(*out, r->base + start, size_t(bytes));
  return 0;
}

// An 8-bit text with its NUL, within the cursor's size.
const char* readString(Reader* r) {
  const uint64_t start = r->pos;
  if (start >= r->size) return nullptr;
  // The search stops at the cursor's end, so a text without its NUL gives null instead of running
  // into what follows.
  const void* nul = std::memchr(r->base + start, 0, size_t(r->size - start));
  if (!nul) return nullptr;
  r->pos = uint64_t(static_cast<const uint8_t*>(nul) - r->base) + 1;
  return reinterpret_cast<const char*>(r->base + start);
}

struct SubReader {
  Reader* r;
  Dictionary* d;
  SubDictionary* s;
  uint32_t version;
  Buffer<char16_t>* scratch;
};

// Key i of the key area as 16-bit units in the scratch buffer.
QxResult keyAt(const SubReader& sr, const uint8_t* offsets, const uint8_t* area, uint64_t areaSize, bool utf8,
               uint32_t i, const char16_t** key) {
  // Key i lies between offsets i and i + 1, so the table holds one entry more than there are keys.
  // An empty range is refused because even an empty key stores its terminator.
  const uint32_t from = load32(offsets + 4 * uint64_t(i)), to = load32(offsets + 4 * (uint64_t(i) + 1));
  if (from >= to || to > areaSize) return kMalformed;
  const uint8_t* k = area + from;
  const uint32_t n = to - from;
  Buffer<char16_t>& out = *sr.scratch;
  // The buffer is reused for each key, so the returned pointer holds only until the next call.
  out.count = 0;
  if (utf8) {
    const char* text = reinterpret_cast<const char*>(k);
    // The last byte must be NUL before the text is handed to functions that look for its end.
    if (k[n - 1] != 0 || !utf8_CheckValid(text)) return kMalformed;
    if (!out.reserve(Utf8_Utf8NbrOfSymbols(text))) return kOutOfMemory;
    out.count = utf8_Utf8To16bit(text, out.data);
  } else {
    // n is above zero and even here, so reading the last unit at n - 2 stays inside the key.
    if (from % 2 || n % 2 || load16(k + n - 2) != 0) return kMalformed;
    if (!out.reserve(n / 2)) return kOutOfMemory;
    std::memcpy(out.data, k, n);
    out.count = n / 2;
  }
  *key = out.data;
  return 0;
}

QxResult insert(const SubReader& sr, const char16_t* key, const uint8_t* value, uint32_t size) {
  // kKeyExisted is no failure: the value joins a key already in the index, so only the value count
  // grows.
  const QxResult r = indexInsert(&sr.s->index, key, value, size);
  if (r != 0 && r != kKeyExisted) return r;
  if (r == 0) ++sr.s->keyCount;
  ++sr.s->valueCount;
  return 0;
}

// The values of key i: positions in the data area are counted from the
// data's start, so its pads to 2 match the writer's.
QxResult readValues(const SubReader& sr, const uint8_t* valueOffsets, uint64_t dataAt, uint64_t dataSize,
                    const char16_t* key, uint32_t i) {
  // A negative start marks a key with several sized values, a positive one a single value without
  // a size. Widening to 64 bits first lets even the lowest 32-bit value be negated.
  const int64_t start = int32_t(load32(valueOffsets + 4 * uint64_t(i)));
  int64_t end = int32_t(load32(valueOffsets + 4 * (uint64_t(i) + 1)));
  // The end is the next key's start, whose sign speaks only about that next key and is dropped
  // here.
  if (end < 0) end = -end;
  if (uint64_t(end) > dataSize) return kMalformed;
  Reader v{sr.r->base, dataAt + uint64_t(end), dataAt + uint64_t(start < 0 ? -start : start)};
  const bool padded = sr.version >= 5;
  if (start >= 0) {
    if (padded) v.pad(2);
    // Also catches an end that lies before the start, which would make the unsigned length below
    // wrap.
    if (v.pos > v.size) return kCursorOverflow;
    // A lone value's length is what remains up to the next key. With offsets 1 and 5 in version 5,
    // the start pads to 2 and the value has 3 bytes.
    const uint64_t n = v.size - v.pos;
    return insert(sr, key, v.take(n), uint32_t(n));
  }
  v.pad(2);
  while (v.pos < v.size) {
    const uint8_t* half = v.take(2);
    if (!half) return kCursorOverflow;
    const uint32_t n = load16(half);
    if (padded) v.pad(2);
    const uint8_t* bytes = v.take(n);
    if (!bytes) return kCursorOverflow;
    const QxResult r = insert(sr, key, bytes, n);
    if (r != 0) return r;
    // Size halves start at even positions. A 3-byte value at 4 ends at 7, so the next size is read
    // at 8; after the last value the pad may pass the end, which ends the loop.
    v.pad(2);
  }
  return 0;
}

QxResult readSub(const SubReader& sr) {
  Reader* r = sr.r;
  SubDictionary* s = sr.s;
  const uint64_t start = r->pos;
  const uint8_t* h = r->take(kSubHeaderBytes);
  if (!h) return kCursorOverflow;
  const uint64_t size = load32(h + kSubSize);
  // The sum is taken in 64 bits, so a huge size cannot wrap and pass the test.
  if (size < kSubHeaderBytes || start + size > r->size) return kCursorOverflow;
  const uint32_t encoding = load32(h + kKeyEncoding);
  // Encoding 0 is UTF-8 and 1 is 16-bit units in host order; others are refused because keyAt does
  // not swap bytes.
  if (encoding != 0 && encoding != kHostKeyOrder) return kMalformed;
  const bool utf8 = encoding == 0;
  const uint32_t keys = load32(h + kSubKeys);
  // A separate cursor ends at this sub-dictionary's declared size, so its reads cannot reach the
  // next one.
  Reader sub{r->base, start + size, r->pos};
  HeapHandle heap = sr.d->record->heap;
  // Language, model and engine follow the header in this order without pads, each only if its word
  // is nonzero. The copies are attached to s at once, so they stay reachable from the dictionary
  // if a later step fails.
  if (load32(h + kHasLanguage)) {
    const char* language = readString(&sub);
    if (!language) return kCursorOverflow;
    if (!(s->language = static_cast<char*>(qx::heapMemDup(heap, language, std::strlen(language) + 1))))
      return kOutOfMemory;
  }
  if (load32(h + kHasModel)) {
    const uint8_t* model = sub.take(kEdctModelBytes);
    if (!model) return kCursorOverflow;
    // The stored model has a fixed length and no terminator; the copy gets one extra byte for a
    // NUL.
    if (!(s->model = static_cast<uint8_t*>(heap_Alloc(heap, kEdctModelBytes + 1)))) return kOutOfMemory;
    std::memcpy(s->model, model, kEdctModelBytes);
    s->model[kEdctModelBytes] = 0;
  }
  if (load32(h + kHasEngine)) {
    const char* engine = readString(&sub);
    if (!engine) return kCursorOverflow;
    if (!(s->engine = static_cast<char*>(qx::heapMemDup(heap, engine, std::strlen(engine) + 1))))
      return kOutOfMemory;
  }
  sub.pad(4);
  // Computed in 64 bits, since keys + 1 would wrap to 0 for the largest key count.
  const uint64_t offsetBytes = 4 * (uint64_t(keys) + 1);
  const uint8_t* keyOffsets = sub.take(offsetBytes);
  if (!keyOffsets) return kCursorOverflow;
  sub.pad(utf8 ? 1 : 2);
  // The closing offset gives the key area's size; the header's own word for it is not consulted.
  const uint64_t keyAreaSize = load32(keyOffsets + 4 * uint64_t(keys));
  const uint8_t* keyArea = sub.take(keyAreaSize);
  if (!keyArea) return kCursorOverflow;
  sub.pad(4);
  const uint8_t* valueOffsets = sub.take(offsetBytes);
  if (!valueOffsets) return kCursorOverflow;
  const uint64_t dataAt = sub.pos;
  const uint64_t dataSize = load32(h + kDataAreaBytes);
  // Nothing is read here: this proves that the data area fits, which readValues relies on when it
  // checks offsets against dataSize alone.
  if (!sub.take(dataSize)) return kCursorOverflow;
  for (uint32_t i = 0; i < keys; ++i) {
    const char16_t* key;
    QxResult e = keyAt(sr, keyOffsets, keyArea, keyAreaSize, utf8, i, &key);
    if (e == 0) e = readValues(sr, valueOffsets, dataAt, dataSize, key, i);
    if (e != 0) return e;
  }
  // Continues at the declared end, whatever the inner cursor consumed, so unused bytes at the end
  // of a sub-dictionary are skipped.
  r->pos = start + size;
  return 0;
}

}  // namespace

// Fills d step by step and does not undo on failure: texts and sub-dictionaries already attached
// remain in d for the caller to deal with.
QxResult binaryRead(Dictionary* d, const uint8_t* data, uint32_t length) {
  if (length < kHeaderBytes) return kCursorOverflow;
  const uint32_t word0 = load32(data + kVersionWord);
  // The low 24 bits are the version and the top byte the flags: 0x05000005 is version 5 with
  // little-endian 16-bit units.
  const uint32_t version = word0 & 0xFFFFFF;
  if (!flagsReadable(uint8_t(word0 >> 24)) || !versionKnown(version) || load32(data + kReservedWord) != 0)
    return kMalformed;
  // The size word bounds every read, and must itself lie within the bytes given.
  const uint32_t declared = load32(data + kSizeWord);
  if (declared > length) return kCursorOverflow;
  Reader r{data, declared, 0};
  const uint8_t* h = r.take(kHeaderBytes);
  if (!h) return kCursorOverflow;
  d->keyCount = load32(h + kKeysWord);
  d->valueCount = load32(h + kValuesWord);
  const uint32_t subs = load32(h + kSubsWord);
  HeapHandle heap = d->record->heap;
  QxResult e = readText(&r, heap, &d->name);
  if (e == 0) e = readText(&r, heap, &d->description);
  // From version 4 on a third text follows the description; it must be empty, so a single zero
  // unit is expected.
  if (e == 0 && version >= 4) {
    r.pad(2);
    const uint8_t* reserved = r.take(2);
    if (!reserved) return kCursorOverflow;
    if (load16(reserved) != 0) return kMalformed;
  }
  if (e != 0) return e;
  r.pad(4);
  // The offset table is stepped over, as sub-dictionaries are read one after another. The step
  // also bounds subs by the data's size before the loop allocates anything.
  if (!r.take(4 * uint64_t(subs))) return kCursorOverflow;
  Buffer<char16_t> scratch(heap);
  // tail is the link to fill next, which keeps the stored order without walking the list.
  SubDictionary** tail = reinterpret_cast<SubDictionary**>(&d->firstSub);
  for (uint32_t j = 0; j < subs; ++j) {
    r.pad(4);
    auto* s = static_cast<SubDictionary*>(heap_Calloc(heap, 1, sizeof(SubDictionary)));
    // A node whose index cannot be created is not linked yet, so it is freed here.
    if (!s || indexCreate(&s->index, d->record, kNodeStep, kRecordStep) != 0) {
      if (s) heap_Free(heap, s);
      return kOutOfMemory;
    }
    *tail = s;
    tail = &s->next;
    // Peeks at the header without moving the cursor. If it does not fit, the fields stay zero and
    // readSub reports the overflow.
    const uint8_t* h2 = r.pos + kSubHeaderBytes <= r.size ? r.base + r.pos : nullptr;
    if (h2) {
      s->content = load32(h2 + kContent);
      s->representation = load32(h2 + kRepresentation);
      s->pos = load32(h2 + kPos);
    }
    e = readSub(SubReader{&r, d, s, version, &scratch});
    if (e != 0) return e;
  }
  return 0;
}

}  // namespace edct
