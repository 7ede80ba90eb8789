// The binary writer: lays a dictionary out in the binary format, in either
// byte order and with 16- or 32-bit units, inside a type-64 binary block,
// optionally scrambled. A first pass over a counting cursor gives the size;
// the second writes into the caller's buffer.
#include <cstring>

#include "recognizer/lexicon/dictionary/edct_binary.h"
#include "recognizer/lexicon/dictionary/edct_buffer.h"
#include "recognizer/lexicon/dictionary/edct_dictionary.h"
#include "recognizer/lexicon/dictionary/edct_framework.h"
#include "recognizer/lexicon/dictionary/edct_results.h"
#include "runtime/qx_memblock.h"
#include "runtime/qx_utf8.h"

namespace edct {

namespace {

using namespace binary;

// Serializes a dictionary by running the same layout code twice, first to measure and then to
// store. binarySave drives both passes; layOut writes the header, texts and offset table and calls
// writeSub for each sub-dictionary. Headers and tables are reserved first and filled in later,
// once the sizes and positions they hold are known. Both passes must make the same room and pad
// calls, because the first one's total sizes the second one's memory. The first cursor error is
// kept in failure, and from then on room returns null, so later stores are skipped.
struct Writer {
  MemblockCursor cursor;
  bool swap;
  uint32_t width;  // 2 or 4
  HeapHandle heap;
  QxResult failure = 0;

  // Room for n bytes: their address, or null in the counting pass.
  uint8_t* room(uint32_t n) {
    void* p = nullptr;
    const QxResult r = srvspi_MemblockAlloc(&cursor, n, &p);
    if (r != 0 && failure == 0) failure = r;
    return failure ? nullptr : static_cast<uint8_t*>(p);
  }
  void pad(uint32_t n) {
    const QxResult r = srvspi_MemblockAlign(&cursor, n);
    if (r != 0 && failure == 0) failure = r;
  }
  uint32_t used() const { return cursor.used; }
  // Takes null so that fields filled in later need no separate branch for the counting pass.
  void store32(uint8_t* p, uint32_t v) const {
    if (!p) return;
    if (swap) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
  }
  void put32(uint32_t v) { store32(room(4), v); }
  void put16(uint16_t v) {
    uint8_t* p = room(2);
    if (!p) return;
    if (swap) v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
  }
  void putBytes(const void* bytes, uint32_t n) {
    uint8_t* p = room(n);
    if (p && n) std::memcpy(p, bytes, n);
  }
  // 16-bit units written in the target width and order.
  void putUnits(const char16_t* units, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      // In 32-bit form each 16-bit unit is zero-extended on its own, so a surrogate pair stays two
      // units.
      if (width == 4) put32(uint16_t(units[i]));
      else put16(uint16_t(units[i]));
    }
  }
  void putWide(const char16_t* text) {
    // A null text is written as its terminator alone, the same bytes as an empty one.
    if (text) putUnits(text, keyUnits(text));
    const char16_t zero = 0;
    putUnits(&zero, 1);
  }
};

uint32_t textBytes(const char* t) { return uint32_t(std::strlen(t)) + 1; }

// A value as stored: wide strings in the target units, the rest as given.
void putValue(Writer* w, const SubDictionary* s, const RecordView& v) {
  if (s->content == EDCT_CONTENT_ORTHOGRAPHIC && s->representation == EDCT_REPR_WSZ_STRING) {
    // Units are copied out because a value is a byte pointer with no promised alignment; a
    // leftover odd byte is stored unchanged after the loop.
    for (uint32_t i = 0; i + 1 < v.size; i += 2) {
      char16_t unit;
      std::memcpy(&unit, v.value + i, 2);
      w->putUnits(&unit, 1);
    }
    if (v.size % 2) w->putBytes(v.value + v.size - 1, 1);
    return;
  }
  w->putBytes(v.value, v.size);
}

QxResult writeSub(Writer* w, const SubDictionary* s) {
  // Binary values are copied as opaque bytes, so their contents cannot be converted to the other
  // byte order.
  if (s->representation == EDCT_REPR_BINARY && w->swap) return kForeignBinary;
  const uint32_t start = w->used();
  uint8_t* header = w->room(kSubHeaderBytes);
  if (s->language) w->putBytes(s->language, textBytes(s->language));
  if (s->model) w->putBytes(s->model, kEdctModelBytes);
  if (s->engine) w->putBytes(s->engine, textBytes(s->engine));

  // The key area's form: UTF-8 when it is strictly smaller.
  uint32_t keys = 0;
  uint64_t utf8Total = 0, wideTotal = 0, longest = 0;
  Walk walk;
  // Measures both key forms, visiting each key once however many values it has. "abc" with its
  // terminator takes 4 bytes in UTF-8 and 8 in 16-bit units, so UTF-8 is chosen. An empty
  // sub-dictionary compares 0 with 0 and is marked wide.
  for (walkStart(&walk, &s->index); !walkAtEnd(&walk); walkNextKey(&walk)) {
    RecordView v;
    walkRecord(&walk, &v);
    const uint64_t n = utf8_16BitNbrOfUtf8Chars(v.key);
    utf8Total += n;
    wideTotal += (uint64_t(keyUnits(v.key)) + 1) * w->width;
    if (n > longest) longest = n;
    ++keys;
  }
  const bool utf8 = utf8Total < wideTotal;
  const uint64_t keyAreaSize = utf8 ? utf8Total : wideTotal;
  // Larger key areas would not fit the signed 32-bit range and are reported as an allocation
  // failure.
  if (keyAreaSize > 0x7FFFFFFFu) return kOutOfMemory;
  Buffer<char> scratch(w->heap);
  if (utf8 && !scratch.reserve(longest)) return kOutOfMemory;

  w->pad(4);
  // One offset more than there are keys: the last closes the final key, so each length is a
  // difference of neighbours.
  uint8_t* keyOffsets = w->room(4 * (keys + 1));
  w->pad(utf8 ? 1 : w->width);
  // Taken after the pad, since key offsets count from the aligned start of the area.
  const uint32_t keyArea = w->used();
  uint32_t i = 0;
  for (walkStart(&walk, &s->index); !walkAtEnd(&walk); walkNextKey(&walk), ++i) {
    RecordView v;
    walkRecord(&walk, &v);
    // The offset is recorded before the key is written. The null test avoids arithmetic on a null
    // table in the counting pass.
    w->store32(keyOffsets ? keyOffsets + 4 * i : nullptr, w->used() - keyArea);
    if (utf8) {
      const uint32_t n = utf8_16bitToUtf8(v.key, scratch.data);
      w->putBytes(scratch.data, n);
    } else {
      w->putUnits(v.key, keyUnits(v.key) + 1);
    }
  }
  w->store32(keyOffsets ? keyOffsets + 4 * keys : nullptr, w->used() - keyArea);

  w->pad(4);
  uint8_t* valueOffsets = w->room(4 * (keys + 1));
  const uint32_t dataArea = w->used();
  // This byte keeps positions in the data area above zero. A value at 0 could not carry the minus
  // sign that marks a key with several values.
  w->putBytes(&kPad, 1);
  i = 0;
  // Offset i belongs to key i only because this walk visits the keys in the same order as the one
  // that wrote them.
  for (walkStart(&walk, &s->index); !walkAtEnd(&walk); walkNextKey(&walk), ++i) {
    RecordView v;
    walkRecord(&walk, &v);
    const int32_t at = int32_t(w->used() - dataArea);
    // The position is recorded before any pad, so a reader has to repeat the pad. A first key with
    // two values gets position 1, stored as -1.
    w->store32(valueOffsets ? valueOffsets + 4 * i : nullptr, uint32_t(v.more ? -at : at));
    // A single value carries no size; its length follows from the next key's offset. With 16-bit
    // units, position 1 pads to 2, and a 3-byte value makes the next offset 5.
    if (!v.more) {
      w->pad(w->width);
      putValue(w, s, v);
      continue;
    }
    for (;;) {
      // A size half cut to 16 bits would misplace every later value; the
      // counting pass meets this first, so the buffer stays untouched.
      if (v.size > 0xFFFFu) return kValueTooLarge;
      // Values of 3 and 4 bytes in 16-bit form, from position 1: size at 2, bytes 4 to 6, size at
      // 8, bytes 10 to 13, next key at 14.
      w->pad(2);
      w->put16(uint16_t(v.size));
      w->pad(w->width);
      putValue(w, s, v);
      w->pad(2);
      if (!v.more) break;
      // Each walkRecord call moves on to the key's next value, and more tells whether another
      // follows.
      walkRecord(&walk, &v);
    }
  }
  const uint32_t dataSize = w->used() - dataArea;
  // The closing offset gives the last key its end.
  w->store32(valueOffsets ? valueOffsets + 4 * keys : nullptr, dataSize);

  if (header) {
    // Encoding 0 is UTF-8; 1 and 2 are wide keys in little-endian and big-endian order.
    const uint32_t words[12] = {w->used() - start, utf8 ? 0u : (w->swap ? 2u : 1u), s->content, s->representation,
                                s->pos, s->language ? 1u : 0u, s->model ? 1u : 0u, s->engine ? 1u : 0u,
                                keys, s->valueCount, uint32_t(keyAreaSize), dataSize};
    for (uint32_t k = 0; k < 12; ++k) w->store32(header + 4 * k, words[k]);
  }
  return w->failure;
}

QxResult layOut(Writer* w, const Dictionary* d, uint8_t flagsByte, bool scrambled) {
  if (scrambled) {
    uint8_t* tag = w->room(kScrambleBytes);
    // Only the tag is set here; the length in the other four bytes is stored by binarySave after
    // the layout.
    if (tag) std::memcpy(tag, kScrambledTag, 4);
  }
  // Taken after the scramble header, so the size word leaves those 8 bytes out.
  const uint32_t start = w->used();
  uint8_t* header = w->room(kHeaderBytes);
  w->pad(w->width);
  w->putWide(d->name);
  w->pad(w->width);
  w->putWide(d->description);
  w->pad(w->width);
  w->putWide(nullptr);  // the reserved text
  uint32_t subs = 0;
  // Counted ahead, because the offset table precedes the sub-dictionaries and needs its full room
  // now.
  for (const SubDictionary* s = firstEditable(d); s; s = s->next) ++subs;
  w->pad(4);
  uint8_t* table = w->room(4 * subs);
  const uint32_t base = w->used();
  uint32_t j = 0;
  for (const SubDictionary* s = firstEditable(d); s; s = s->next, ++j) {
    w->pad(4);
    // Offsets count from the end of the table, so the first one is 0.
    w->store32(table ? table + 4 * j : nullptr, w->used() - base);
    const QxResult r = writeSub(w, s);
    if (r != 0) return r;
  }
  if (header) {
    const uint32_t words[6] = {uint32_t(flagsByte) << 24 | kWrittenVersion, w->used() - start, 0, d->keyCount,
                               d->valueCount, subs};
    for (uint32_t k = 0; k < 6; ++k) w->store32(header + 4 * k, words[k]);
  }
  return w->failure;
}

}  // namespace

QxResult binarySave(const Dictionary* d, void* buffer, uint32_t* size, uint32_t flags) {
  uint8_t flagsByte = kHostFlags;
  // A group of flag bits replaces the host default only when given: big-endian alone turns 5 into
  // 6 and keeps the 16-bit width.
  if (flags & kEdctSaveOrderMask) flagsByte = uint8_t((flagsByte & ~3u) | (flags & kEdctSaveOrderMask));
  if (flags & kEdctSaveWidthMask) flagsByte = uint8_t((flagsByte & ~12u) | (flags & kEdctSaveWidthMask));
  const bool swap = (flagsByte & 3) != kLittleEndian;
  const uint32_t width = (flagsByte & kWidth32) ? 4 : 2;
  const bool scrambled = (flags & kEdctSaveScrambled) != 0;

  Writer count{{}, swap, width, d->record->heap};
  srvspi_MemblockInit(&count.cursor, 0, nullptr);
  // Refusals such as an oversized value or foreign binary data surface in this pass, before the
  // buffer is touched.
  QxResult r = layOut(&count, d, flagsByte, scrambled);
  if (r != 0) return r;
  const uint32_t used = count.used();
  const uint32_t total = framework::blockSize(used);
  if (total == 0) {
    *size = 0;
    return kBlockFailed;
  }
  // A null buffer is a size query. Otherwise *size gives the room on entry and the block's size on
  // success.
  if (!buffer) {
    *size = total;
    return 0;
  }
  // Nothing is written into a buffer too small for the whole block.
  if (*size < total) return kCursorOverflow;
  uint8_t* payload = nullptr;
  r = framework::writeBlock(buffer, *size, swap, width, used, &payload);
  if (r != 0) return r;
  // Done before the layout so that bytes skipped by alignment hold a fixed value instead of old
  // buffer contents.
  std::memset(payload, kPad, used);
  Writer fill{{}, swap, width, d->record->heap};
  // The cursor gets exactly the measured number of bytes, so the second pass has no room to
  // outgrow the first.
  srvspi_MemblockInit(&fill.cursor, used, payload);
  r = layOut(&fill, d, flagsByte, scrambled);
  if (r != 0) return r;
  if (scrambled) {
    // Scrambling comes last, when all the fields filled in late are in place. It starts at byte 8,
    // leaving the tag and this length readable.
    fill.store32(payload + 4, used);
    scramble(payload, used, false);
  }
  *size = total;
  return 0;
}

}  // namespace edct
