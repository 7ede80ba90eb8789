// The read-only view: binary dictionary data read in place. Building the view
// checks that every part it locates lies inside the data's length; keys and
// values are checked against their areas as they are read.
#include <cstring>

#include "recognizer/lexicon/dictionary/edct_binary.h"
#include "recognizer/lexicon/dictionary/edct_buffer.h"
#include "recognizer/lexicon/dictionary/edct_dictionary.h"
#include "recognizer/lexicon/dictionary/edct_results.h"

namespace edct {

namespace {

using namespace binary;

// Positions are offsets from the data's start, checked against `end`.
struct Span {
  // The data is only borrowed, and the pointers made from base are good only as long as it stays
  // in place.
  const uint8_t* base;
  uint64_t end;

  // pos is tested first, so the subtraction cannot wrap. With end 100 and pos 90, 10 bytes fit and
  // 11 do not.
  bool fits(uint64_t pos, uint64_t n) const { return pos <= end && n <= end - pos; }
  // The position after the NUL of an 8-bit text at pos, or 0 when it has none.
  uint64_t afterText(uint64_t pos, uint64_t limit) const {
    // The result is at least 1 when a NUL is found, so 0 is free to mean that there is none.
    const void* nul = pos < limit ? std::memchr(base + pos, 0, size_t(limit - pos)) : nullptr;
    return nul ? uint64_t(static_cast<const uint8_t*>(nul) - base) + 1 : 0;
  }
  // Likewise for a text of 16-bit units at an even pos.
  uint64_t afterWide(uint64_t pos) const {
    for (; pos + 2 <= end; pos += 2) {
      if (load16(base + pos) == 0) return pos + 2;
    }
    return 0;
  }
};

// A wide text of the header in place: null when empty.
bool headerText(const Span& d, uint64_t* pos, const char16_t** text) {
  *pos = roundUp(*pos, 2);
  const uint64_t after = d.afterWide(*pos);
  if (!after) return false;
  *text = after - *pos > 2 ? reinterpret_cast<const char16_t*>(d.base + *pos) : nullptr;
  *pos = after;
  return true;
}

// Checks the fixed header, then walks pos over the parts behind it in their stored order:
// language, model, engine, key offsets, keys, value offsets, values. Each part's place depends on
// the sizes of those before it, so the steps cannot be reordered.
QxResult buildSub(const Span& d, uint64_t start, ViewSub* s) {
  // viewBuild() made sure that the data starts on a multiple of 4, so testing the offset also
  // tests the address.
  if (start % 4 != 0 || !d.fits(start, kSubHeaderBytes)) return kMalformed;
  const uint8_t* h = d.base + start;
  const uint64_t size = load32(h + kSubSize);
  if (size < kSubHeaderBytes || !d.fits(start, size)) return kMalformed;
  // From here on the limit is the sub-dictionary's own end, not that of the whole data.
  const uint64_t end = start + size;
  const uint32_t encoding = load32(h + kKeyEncoding);
  if (encoding != 0 && encoding != kHostKeyOrder) return kMalformed;
  *s = ViewSub{};
  s->header = h;
  s->utf8Keys = encoding == 0;
  s->content = load32(h + kContent);
  s->representation = load32(h + kRepresentation);
  s->pos = load32(h + kPos);
  s->keyCount = load32(h + kSubKeys);
  uint64_t pos = start + kSubHeaderBytes;
  if (load32(h + kHasLanguage)) {
    s->language = reinterpret_cast<const char*>(d.base + pos);
    if (!(pos = d.afterText(pos, end))) return kMalformed;
  }
  if (load32(h + kHasModel)) {
    if (pos + kEdctModelBytes > end) return kMalformed;
    s->model = d.base + pos;
    pos += kEdctModelBytes;
  }
  if (load32(h + kHasEngine)) {
    s->engine = reinterpret_cast<const char*>(d.base + pos);
    if (!(pos = d.afterText(pos, end))) return kMalformed;
  }
  // There is one offset more than there are keys, so that the last key has an end too: 3 keys take
  // 4 offsets, 16 bytes. The 64-bit product cannot wrap for any 32-bit count.
  const uint64_t offsetBytes = 4 * (uint64_t(s->keyCount) + 1);
  pos = roundUp(pos, 4);
  if (pos + offsetBytes > end) return kMalformed;
  s->keyOffsets = d.base + pos;
  pos += offsetBytes;
  s->keyArea = d.base + pos;
  // The closing offset is the size of the key area. It may be read only after the table was found
  // to fit.
  s->keyAreaSize = load32(s->keyOffsets + 4 * uint64_t(s->keyCount));
  pos = roundUp(pos + s->keyAreaSize, 4);
  // Covers the key area as well, since pos already lies behind it.
  if (pos + offsetBytes > end) return kMalformed;
  s->valueOffsets = d.base + pos;
  pos += offsetBytes;
  s->dataArea = d.base + pos;
  s->dataAreaSize = load32(h + kDataAreaBytes);
  if (pos + s->dataAreaSize > end) return kMalformed;
  return 0;
}

}  // namespace

// Returns the key in place and its length in bytes, terminator included; null for an index out of
// range or a key that breaks the rules.
const uint8_t* viewKey(const ViewSub* s, uint32_t i, uint32_t* bytes) {
  if (i >= s->keyCount) return nullptr;
  const uint32_t from = load32(s->keyOffsets + 4 * uint64_t(i));
  const uint32_t to = load32(s->keyOffsets + 4 * (uint64_t(i) + 1));
  // Even an empty key has its terminator, so a length of 0 is refused. This also makes the look at
  // the last byte below valid.
  if (from >= to || to > s->keyAreaSize) return nullptr;
  const uint8_t* key = s->keyArea + from;
  *bytes = to - from;
  if (s->utf8Keys) return key[*bytes - 1] == 0 ? key : nullptr;
  // The evenness tests come first: a length that is even and not 0 is at least 2, so the last unit
  // lies inside the key.
  if (from % 2 != 0 || *bytes % 2 != 0 || load16(key + *bytes - 2) != 0) return nullptr;
  return key;
}

// Appends the values of key i, which must be below keyCount. The sign of the start offset picks
// the layout: 0 or above is a single value, negative is a run of values that each carry a 16-bit
// size. Values found before a malformed one stay in out.
QxResult viewEntries(const ViewSub* s, uint32_t i, Buffer<EdctEntry>* out) {
  const int64_t start = int32_t(load32(s->valueOffsets + 4 * uint64_t(i)));
  int64_t end = int32_t(load32(s->valueOffsets + 4 * (uint64_t(i) + 1)));
  // The next offset may be negative because of its own key's layout; only its magnitude marks the
  // end here. 64 bits hold the negation of any 32-bit value.
  if (end < 0) end = -end;
  if (end > s->dataAreaSize) return kMalformed;
  // The entries point into the data and share the sub-dictionary's settings; no bytes are copied.
  auto entry = [s](uint64_t at, uint64_t size) {
    return EdctEntry{s->content, s->representation, s->pos, s->language, s->model, s->engine,
                     s->dataArea + at, uint32_t(size)};
  };
  if (start >= 0) {
    // Values start at even offsets: with start 5 and end 12 the value is the 6 bytes from 6.
    const uint64_t at = roundUp(uint64_t(start), 2);
    if (at > uint64_t(end)) return kMalformed;
    return out->push(entry(at, uint64_t(end) - at)) ? 0 : kOutOfMemory;
  }
  // With start -8 and end 20, a size of 3 at 8 puts data at 10 to 12, the next size is read at 14,
  // and its 4 bytes from 16 reach the end.
  for (uint64_t at = roundUp(uint64_t(-start), 2); at + 2 < uint64_t(end);) {
    const uint64_t size = load16(s->dataArea + at);
    const uint64_t data = at + 2;
    if (data + size > uint64_t(end)) return kMalformed;
    if (!out->push(entry(data, size))) return kOutOfMemory;
    at = roundUp(data + size, 2);
  }
  return 0;
}

// Fills d with pointers into data, which must therefore outlive the view. Sub-dictionaries linked
// before a failure stay in d's list.
QxResult viewBuild(Dictionary* d, const uint8_t* data, uint32_t length) {
  // Padding is counted from the data's address, so the data must lie on a
  // multiple of 4 for the view to place what it reads.
  if (length < kHeaderBytes || reinterpret_cast<uintptr_t>(data) % 4 != 0) return kMalformed;
  // The low 24 bits are the version and the top byte the flags: 0x01000004 would split into
  // version 4 and flags 1.
  const uint32_t word0 = load32(data + kVersionWord);
  if (!versionKnown(word0 & 0xFFFFFF) || load32(data + kReservedWord) != 0 || !flagsReadable(uint8_t(word0 >> 24)))
    return kMalformed;
  const uint32_t size = load32(data + kSizeWord);
  // The stored size may be smaller than length; bytes behind it are not looked at.
  if (size < kHeaderBytes || size > length) return kMalformed;
  const Span span{data, size};
  d->keyCount = load32(data + kKeysWord);
  d->valueCount = load32(data + kValuesWord);
  const uint64_t subs = load32(data + kSubsWord);
  uint64_t pos = kHeaderBytes;
  const char16_t* text;
  if (!headerText(span, &pos, &text)) return kMalformed;
  // The name lies inside the data and is no heap block of its own, so it must not be freed or
  // written through d.
  d->name = const_cast<char16_t*>(text);
  if (!headerText(span, &pos, &text)) return kMalformed;
  d->description = const_cast<char16_t*>(text);
  // From version 4 on a third text follows, and it is accepted only when empty.
  if ((word0 & 0xFFFFFF) >= 4) {
    if (!headerText(span, &pos, &text) || text) return kMalformed;
  }
  pos = roundUp(pos, 4);
  if (!span.fits(pos, 4 * subs)) return kMalformed;
  const uint8_t* table = data + pos;
  // The table's offsets count from the table's end.
  const uint64_t base = pos + 4 * subs;
  // tail is the link to fill next, so the list keeps the table's order.
  ViewSub** tail = reinterpret_cast<ViewSub**>(&d->firstSub);
  for (uint64_t j = 0; j < subs; ++j) {
    auto* s = static_cast<ViewSub*>(heap_Alloc(d->record->heap, sizeof(ViewSub)));
    if (!s) return kOutOfMemory;
    const QxResult r = buildSub(span, base + load32(table + 4 * j), s);
    if (r != 0) {
      // s is not linked yet, so nobody else would free it.
      heap_Free(d->record->heap, s);
      return r;
    }
    *tail = s;
    tail = &s->next;
  }
  return 0;
}

}  // namespace edct
