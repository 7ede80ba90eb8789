// The text dictionary writer: the whole dictionary as text, handed to the
// caller's write callback in pieces of 1024 bytes.
#include <cstdio>
#include <cstring>

#include "recognizer/lexicon/dictionary/edct_buffer.h"
#include "recognizer/lexicon/dictionary/edct_dictionary.h"
#include "recognizer/lexicon/dictionary/edct_results.h"
#include "recognizer/lexicon/dictionary/edct_text.h"
#include "runtime/qx_utf8.h"

namespace edct {

namespace {

using namespace text;

// A binary value's line is continued before a byte once it holds more than
// this many characters (after 17 bytes).
constexpr uint32_t kHexLineChars = 50;

// Builds the text piece by piece. All output goes through raw(), which fills piece and has flush()
// hand it to the callback. The first error stays in failure and makes raw() drop what follows, so
// the small output methods return nothing and entries() and run() look at failure instead.
// textExport fills the fields by position, so their order matters.
struct TextWriter {
  Dictionary* d;
  EdctWriteCallback write;
  void* context;
  bool wide;  // UTF-16 in the host's order, else UTF-8
  uint8_t piece[kPieceBytes];
  uint32_t used = 0;
  QxResult failure = 0;
  HeapHandle heap;

  // An empty piece is not sent, so the callback is never called with 0 bytes. used is reset even
  // when the callback fails, so the same bytes are not offered twice.
  void flush() {
    if (used == 0) return;
    const uint32_t r = write(context, piece, used);
    d->callbackResult = r;
    if (r != 0 && failure == 0) failure = kWriteFailed;
    used = 0;
  }
  void raw(const void* bytes, uint32_t n) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    // With 1000 bytes in the piece, 100 more are split: 24 fill it and are flushed, 76 start the
    // next one. A full piece is flushed at once, so room is never 0 here.
    while (n && failure == 0) {
      const uint32_t room = kPieceBytes - used, step = n < room ? n : room;
      std::memcpy(piece + used, b, step);
      used += step;
      b += step;
      n -= step;
      if (used == kPieceBytes) flush();
    }
  }
  // Text given as UTF-8 (n bytes, no NUL among them).
  void utf8(const char* text, uint32_t n) {
    // UTF-8 output passes the bytes through as they are; only the conversion to 16-bit units
    // checks them.
    if (!wide) return raw(text, n);
    Buffer<char> z(heap);
    Buffer<char16_t> units(heap);
    // The converters work on terminated text, while the caller gives a length, so a terminated
    // copy is made.
    if (!z.append(text, n) || !z.push(0)) return fail(kOutOfMemory);
    if (!utf8_CheckValid(z.data)) return fail(kBadUtf8);
    if (!units.reserve(Utf8_Utf8NbrOfSymbols(z.data))) return fail(kOutOfMemory);
    const uint32_t count = utf8_Utf8To16bit(z.data, units.data);
    // The count includes the terminator, which must not reach the output: "Name" converts to 5
    // units, and 4 of them, 8 bytes, are written.
    raw(units.data, 2 * (count - 1));
  }
  void ascii(const char* text) { utf8(text, uint32_t(std::strlen(text))); }
  // Text given as 16-bit units (n of them, no 0 among them).
  void units(const char16_t* text, uint32_t n) {
    if (wide) return raw(text, 2 * n);
    Buffer<char16_t> z(heap);
    Buffer<char> bytes(heap);
    if (!z.append(text, n) || !z.push(0)) return fail(kOutOfMemory);
    if (!bytes.reserve(utf8_16BitNbrOfUtf8Chars(z.data))) return fail(kOutOfMemory);
    const uint32_t count = utf8_16bitToUtf8(z.data, bytes.data);
    raw(bytes.data, count - 1);
  }
  // Later errors do not replace the first one.
  void fail(QxResult r) {
    if (failure == 0) failure = r;
  }

  // Quoted when it holds a blank; a backslash before every quote and backslash.
  template <class C>
  void escaped(const C* text, uint32_t n) {
    bool blank = false;
    for (uint32_t i = 0; i < n; ++i) blank = blank || text[i] == C(' ');
    if (blank) ascii("\"");
    uint32_t from = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (text[i] != C('"') && text[i] != C('\\')) continue;
      put(text + from, i - from);
      ascii("\\");
      // The run restarts at the special character itself, which then goes out with the text after
      // its backslash: a"b is written as a, then \, then "b.
      from = i;
    }
    put(text + from, n - from);
    if (blank) ascii("\"");
  }
  // The two overloads let escaped() serve both character types.
  void put(const char* t, uint32_t n) { utf8(t, n); }
  void put(const char16_t* t, uint32_t n) { units(t, n); }

  void line(const char* key, const char* value, uint32_t n) {
    ascii(key);
    ascii(" = ");
    utf8(value, n);
    ascii("\r\n");
  }

  // Writes the value without its line end. Errors in the entry itself are returned, while output
  // errors go to failure, so the caller must look at both.
  QxResult value(const EdctEntry& e) {
    const auto* b = static_cast<const uint8_t*>(e.data);
    switch (syntaxOf(e.content, e.representation)) {
      case Syntax::kStringList:
        // Stops at the closing NUL or at the value's end. The bytes a, NUL, b, NUL, NUL give
        // "//a//b": at goes from 0 to 2 to 4, where the NUL ends the loop.
        for (uint32_t at = 0; at < e.size && b[at] != 0;) {
          const void* nul = std::memchr(b + at, 0, e.size - at);
          // A last string without a NUL runs to the end of the value.
          const uint32_t n = nul ? uint32_t(static_cast<const uint8_t*>(nul) - (b + at)) : e.size - at;
          ascii("//");
          utf8(reinterpret_cast<const char*>(b + at), n);
          at += n + 1;
        }
        return 0;
      case Syntax::kHex: {
        uint32_t chars = 0;
        for (uint32_t i = 0; i < e.size; ++i) {
          // Tested before a byte is written, so a value of exactly 17 bytes does not end in a
          // continuation mark.
          if (chars > kHexLineChars) {
            ascii("\\\r\n");
            chars = 0;
          }
          // Two digits, a blank and the NUL.
          char pair[4];
          std::snprintf(pair, sizeof pair, "%02X ", b[i]);
          ascii(pair);
          chars += 3;
        }
        return 0;
      }
      case Syntax::kString: {
        const void* nul = std::memchr(b, 0, e.size);
        escaped(reinterpret_cast<const char*>(b), nul ? uint32_t(static_cast<const uint8_t*>(nul) - b) : e.size);
        return 0;
      }
      case Syntax::kWideString: {
        Buffer<char16_t> w(heap);
        if (!w.reserve(e.size / 2 + 1)) return kOutOfMemory;
        // Copied so that the units can be read at a proper alignment. An odd last byte is left
        // out: 7 bytes give 3 units.
        std::memcpy(w.data, b, e.size / 2 * 2);
        uint32_t n = 0;
        while (n < e.size / 2 && w.data[n] != 0) ++n;
        escaped(w.data, n);
        return 0;
      }
      case Syntax::kNone:
        break;
    }
    // An unknown content kind is told apart from a known kind paired with a representation that
    // has no syntax.
    return e.content > EDCT_CONTENT_SPEECHUNITS ? kBadVersion : kSyntax;
  }

  // The settings come from the first value of the sub-dictionary's first key; those that are null
  // get no line.
  void subHeader(const EdctEntry& first) {
    ascii("\r\n[SubHeader]\r\n");
    if (first.language) line("Language", first.language, uint32_t(std::strlen(first.language)));
    if (first.model) {
      // The model field need not hold a NUL; without one its whole length is written.
      const void* nul = std::memchr(first.model, 0, kEdctModelBytes);
      const uint32_t n = nul ? uint32_t(static_cast<const uint8_t*>(nul) - first.model) : uint32_t(kEdctModelBytes);
      line("Model", reinterpret_cast<const char*>(first.model), n);
    }
    if (first.engine) line("Engine", first.engine, uint32_t(std::strlen(first.engine)));
    // The number indexes the name table, so its range is tested first.
    if (first.content <= EDCT_CONTENT_SPEECHUNITS) line("Content", kContentNames[first.content], uint32_t(std::strlen(kContentNames[first.content])));
    if (first.representation <= EDCT_REPR_WSZ_STRING)
      line("Representation", kRepresentationNames[first.representation],
           uint32_t(std::strlen(kRepresentationNames[first.representation])));
    ascii("\r\n[Data]\r\n");
  }

  // Writes one line per value, so a key with three values appears on three lines. A sub-header
  // goes out whenever the cursor enters a new sub-dictionary.
  QxResult entries() {
    Cursor c;
    cursorStart(&c, d);
    for (; !c.atEnd && failure == 0; cursorAdvance(&c)) {
      char16_t* key = nullptr;
      bool owned = false;
      EdctEntry* values = nullptr;
      uint32_t count = 0;
      QxResult r = cursorFetch(&c, &key, &owned, &values, &count);
      if (r != 0) return r;
      // Tested before subHeader(), so that no sub-header is written for a content kind this writer
      // does not know.
      if (count && values[0].content > EDCT_CONTENT_SPEECHUNITS) r = kBadVersion;
      if (r == 0 && count && c.newSub) subHeader(values[0]);
      for (uint32_t i = 0; i < count && r == 0 && failure == 0; ++i) {
        escaped(key, keyUnits(key));
        ascii("\t");
        r = value(values[i]);
        ascii("\r\n");
      }
      // Released before r is looked at, so a value that failed does not leak the fetched data. The
      // key is freed only when the cursor marked it as owned.
      dictFreeEntries(d, values, count);
      if (owned) heap_Free(heap, key);
      if (r != 0) return r;
    }
    return failure;
  }

  QxResult run() {
    // UTF-8 output carries no mark; the reader accepts it without one.
    if (wide) raw(&kByteOrderMark, 2);
    ascii("[Header]\r\n");
    if (d->name) {
      ascii("Name = ");
      // Header texts are written without quotes or escapes, because the reader takes them
      // literally.
      units(d->name, keyUnits(d->name));
      ascii("\r\n");
    }
    if (d->description) {
      ascii("Description = ");
      units(d->description, keyUnits(d->description));
      ascii("\r\n");
    }
    const QxResult r = entries();
    // Sends the last, partly filled piece. This also happens after an error in an entry, so the
    // callback still gets the text written before it.
    flush();
    return r != 0 ? r : failure;
  }
};

}  // namespace

// The unsupported byte order is refused before the callback is called.
QxResult textExport(Dictionary* d, EdctWriteCallback write, uint32_t encoding, void* context) {
  // UTF-16 is written in the host's (little-endian) order only.
  if (encoding == kEdctTextUtf16Be) return kBadVersion;
  TextWriter writer{d, write, context, encoding != kEdctTextUtf8, {}, 0, 0, d->record->heap};
  return writer.run();
}

}  // namespace edct
