// The text dictionary reader: a header section, then sub-header and data
// sections, read through the caller's read callback in pieces of 1024 bytes
// and added to an editable dictionary entry by entry.
#include <cstring>

#include "recognizer/lexicon/dictionary/edct_buffer.h"
#include "recognizer/lexicon/dictionary/edct_dictionary.h"
#include "recognizer/lexicon/dictionary/edct_results.h"
#include "recognizer/lexicon/dictionary/edct_text.h"
#include "runtime/qx_utf8.h"

namespace edct {

namespace {

using namespace text;

// Parses a text dictionary and adds its entries to an open Dictionary as it goes. textImport sets
// up a TextReader and calls run(), which skips the byte-order mark, requires [Header], then moves
// between section() for settings and data() for entries; each reports through Next what follows.
// Input climbs from nextByte() through nextChar() to token(). Settings that section() gathers stay
// in the reader's fields, and data() puts them on the entries it adds. A failed read looks like
// the end of input to the lower levels, so it is kept in failure for token() to report.
enum class Next { kEnd, kData, kSubHeader };

// quoted tells an empty quoted token from no token at all. token() sets atEnd but does not clear
// it, so a Token that has met the end of input keeps saying so.
struct Token {
  Buffer<char16_t> units;  // bytes of UTF-8 input, or 16-bit units
  bool quoted = false;
  bool atEnd = false;
  explicit Token(HeapHandle heap) : units(heap) {}
};

// The first six fields have no defaults and must be set before run(). The text buffers count their
// terminator, so a count of 0 means that the setting was not given.
struct TextReader {
  Dictionary* d;
  EdctHandle handle;
  EdctReadCallback read;
  void* context;
  bool wide;
  bool bigEndian;
  uint8_t piece[kPieceBytes];
  uint32_t fill = 0, pos = 0;
  bool ended = false;
  // A stack: the byte put back last is read first. putBack() has no bounds test, so its callers
  // must stay within the 4 slots; skipMark() uses at most 3.
  uint8_t back[4];
  uint32_t backCount = 0;
  QxResult failure = 0;
  // The import's header record and entry template.
  Buffer<char16_t> name, description;
  Buffer<char> language, engine;
  uint8_t model[kEdctModelBytes];
  bool hasModel = false;
  uint32_t content = EDCT_INVALID_VALUE, representation = EDCT_INVALID_VALUE;

  explicit TextReader(HeapHandle heap) : name(heap), description(heap), language(heap), engine(heap) {}

  // Gives 0 to 255, or -1 at the end. Bytes put back go first, then the current piece, then a new
  // piece from the callback. Once ended is set the callback is not called again.
  int nextByte() {
    if (backCount) return back[--backCount];
    if (pos == fill) {
      if (ended) return -1;
      uint32_t n = kPieceBytes;
      // n goes in as the room in piece and comes back as the number of bytes delivered; 0 bytes
      // with result 0 is the normal end of input.
      const uint32_t r = read(context, piece, &n);
      d->callbackResult = r;
      if (r != 0) failure = kReadFailed;
      if (r != 0 || n == 0) {
        ended = true;
        return -1;
      }
      // Cutting the reported count to the piece's size keeps pos inside the array.
      fill = n < kPieceBytes ? n : kPieceBytes;
      pos = 0;
    }
    return piece[pos++];
  }
  void putBack(int b) { back[backCount++] = uint8_t(b); }
  // For 16-bit input two bytes make one unit: 0x41 0x00 is 0x0041 in little-endian order and
  // 0x4100 in big-endian. An odd last byte counts as the end of input.
  int nextChar() {
    const int b0 = nextByte();
    if (!wide || b0 < 0) return b0;
    const int b1 = nextByte();
    if (b1 < 0) return -1;
    return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
  }

  // The UTF-8 mark is optional, but three bytes must be there to test for it; shorter input is a
  // syntax error unless the read itself failed.
  QxResult skipMark(uint32_t kind) {
    if (kind == kEdctTextUtf8) {
      int b[3];
      for (int& x : b) x = nextByte();
      if (b[2] < 0) return failure ? failure : kSyntax;
      if (b[0] != 0xEF || b[1] != 0xBB || b[2] != 0xBF) {
        // Pushed last to first, so that nextByte() hands them out again in their first order.
        for (int i = 2; i >= 0; --i) putBack(b[i]);
      }
      return 0;
    }
    const int b0 = nextByte(), b1 = b0 < 0 ? -1 : nextByte();
    // Input shorter than one unit returns 0 when no read failed; run() then refuses it because
    // [Header] does not follow.
    if (b1 < 0) return failure;
    const int unit = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    if (kind > kEdctTextUtf16Be || unit == kByteOrderMark) return 0;
    putBack(b1);
    putBack(b0);
    return 0;
  }

  // One token up to a delimiter, trimmed; empty tokens are skipped.
  QxResult token(Token* t, const char* delimiters, bool quotes) {
    do {
      t->units.count = 0;
      t->quoted = false;
      bool inside = false;
      for (;;) {
        int c = nextChar();
        // A quote mark toggles inside and is not stored. The character after it is fetched at
        // once, so a backslash there still escapes.
        if (quotes && c == '"') {
          inside = !inside;
          t->quoted = true;
          c = nextChar();
        }
        if (quotes && c == '\\') c = nextChar();
        if (c < 0) {
          t->atEnd = true;
          break;
        }
        // strchr narrows its argument to char, so without the 0x80 test the unit 0x0120 would
        // become 0x20 and pass for a blank. 0 is excluded because strchr would match the list's
        // own terminator.
        if (!inside && c < 0x80 && std::strchr(delimiters, c) && c != 0) break;
        // Dropping carriage returns lets lines ending in CR LF and in LF read alike.
        if (c == '\r') continue;
        if (!t->units.push(char16_t(c))) return kOutOfMemory;
      }
      // The loop also stops when a read fails, so this must be asked before the token is used.
      if (failure) return failure;
      // Quoted text keeps its outer blanks.
      if (!t->quoted) trim(&t->units);
    } while (t->units.count == 0 && !t->quoted && !t->atEnd);
    return 0;
  }

  static void trim(Buffer<char16_t>* u) {
    uint32_t from = 0, to = u->count;
    while (from < to && (u->data[from] == ' ' || u->data[from] == '\t' || u->data[from] == '\n')) ++from;
    while (to > from && (u->data[to - 1] == ' ' || u->data[to - 1] == '\t')) --to;
    if (from) std::memmove(u->data, u->data + from, (to - from) * sizeof(char16_t));
    u->count = to - from;
  }

  // The token as 16-bit text with its 0 unit.
  QxResult asWide(const Token& t, Buffer<char16_t>* out) {
    out->count = 0;
    if (wide) {
      if (!out->append(t.units.data, t.units.count) || !out->push(0)) return kOutOfMemory;
      return 0;
    }
    Buffer<char> bytes(out->heap);
    QxResult r = asUtf8(t, &bytes);
    if (r != 0) return r;
    // The bytes come from the caller's input, so they are checked before the conversion. 16-bit
    // input is copied as it is.
    if (!utf8_CheckValid(bytes.data)) return kBadUtf8;
    if (!out->reserve(Utf8_Utf8NbrOfSymbols(bytes.data))) return kOutOfMemory;
    out->count = utf8_Utf8To16bit(bytes.data, out->data);
    return 0;
  }

  // The token as UTF-8 with its NUL.
  QxResult asUtf8(const Token& t, Buffer<char>* out) {
    out->count = 0;
    if (!wide) {
      if (!out->reserve(uint64_t(t.units.count) + 1)) return kOutOfMemory;
      // With UTF-8 input each unit holds a single byte, so the narrowing loses nothing.
      for (uint32_t i = 0; i < t.units.count; ++i) out->data[i] = char(t.units.data[i]);
      out->data[t.units.count] = 0;
      out->count = t.units.count + 1;
      return 0;
    }
    Buffer<char16_t> units(out->heap);
    if (!units.append(t.units.data, t.units.count) || !units.push(0)) return kOutOfMemory;
    if (!out->reserve(utf8_16BitNbrOfUtf8Chars(units.data))) return kOutOfMemory;
    out->count = utf8_16bitToUtf8(units.data, out->data);
    return 0;
  }

  // Stores one setting. Name and Description keep the first value they get, while the others are
  // replaced by a later line; a setting that is not repeated stays in force for the following
  // sections. A key not listed here is a syntax error.
  QxResult apply(const char* key, const Token& value) {
    if (!std::strcmp(key, "Name")) return name.count ? 0 : asWide(value, &name);
    if (!std::strcmp(key, "Description")) return description.count ? 0 : asWide(value, &description);
    if (!std::strcmp(key, "Language")) return asUtf8(value, &language);
    if (!std::strcmp(key, "Engine")) return asUtf8(value, &engine);
    if (!std::strcmp(key, "POS") || !std::strcmp(key, "NbrSubDct")) return 0;  // POS stays "not set"
    Buffer<char> v(language.heap);
    QxResult r = asUtf8(value, &v);
    if (r != 0) return r;
    if (!std::strcmp(key, "Model")) {
      const size_t n = std::strlen(v.data);
      if (n > kEdctModelBytes) return kOutOfMemory;
      std::memset(model, ' ', kEdctModelBytes);
      // The field is filled with blanks first, then the text is copied with its NUL if there is
      // room: "ab" gives a, b, NUL, then blanks. A name that fills the field has no NUL.
      std::memcpy(model, v.data, n < kEdctModelBytes ? n + 1 : n);
      hasModel = true;
      return 0;
    }
    if (!std::strcmp(key, "Content")) {
      const int64_t k = nameNumber(kContentNames, v.data);
      if (k < 0) return kSyntax;
      content = uint32_t(k);
      return 0;
    }
    if (!std::strcmp(key, "Representation")) {
      const int64_t k = nameNumber(kRepresentationNames, v.data);
      if (k < 0) return kSyntax;
      representation = uint32_t(k);
      return 0;
    }
    return kSyntax;
  }

  // Reads "key = value" lines until a section mark or the end. Keys stop at '=' or a line end,
  // values at a line end only, so a value may itself contain '='.
  QxResult section(Next* next) {
    Token key(language.heap), value(language.heap);
    Buffer<char> k(language.heap);
    for (;;) {
      QxResult r = token(&key, "=\n", false);
      if (r != 0) return r;
      if (key.units.count == 0 && key.atEnd) {
        *next = Next::kEnd;
        return 0;
      }
      if ((r = asUtf8(key, &k)) != 0) return r;
      if (!std::strcmp(k.data, "[Data]")) {
        *next = Next::kData;
        return 0;
      }
      if (!std::strcmp(k.data, "[SubHeader]")) {
        *next = Next::kSubHeader;
        return 0;
      }
      if ((r = token(&value, "\n", false)) != 0) return r;
      // Input that ends after a key leaves the key without a value.
      if (value.units.count == 0 && value.atEnd) return kSyntax;
      if ((r = apply(k.data, value)) != 0) return r;
    }
  }

  static int hexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Pairs of hexadecimal digits, over continued lines.
  QxResult hexValue(Token* t, Buffer<uint8_t>* out) {
    // Each pass handles one line. A backslash continues the value only as the line's last
    // character; token() has already trimmed blanks after it.
    for (;;) {
      const char16_t* u = t->units.data;
      const uint32_t n = t->units.count;
      bool continued = false;
      for (uint32_t i = 0; i < n;) {
        if (u[i] == ' ' || u[i] == '\t') {
          ++i;
        } else if (u[i] == '\\' && i + 1 == n) {
          continued = true;
          ++i;
        } else if (hexDigit(u[i]) >= 0 && i + 1 < n && hexDigit(u[i + 1]) >= 0) {
          // "4A" gives 4 << 4 | 10, which is 0x4A. Both digits must be adjacent: "4 A" is a syntax
          // error.
          if (!out->push(uint8_t(hexDigit(u[i]) << 4 | hexDigit(u[i + 1])))) return kOutOfMemory;
          i += 2;
        } else if (hexDigit(u[i]) >= 0 && i + 1 == n) {
          ++i;  // a lone digit at the line's end
        } else {
          return kSyntax;
        }
      }
      if (!continued) return 0;
      // The caller's token is reused, so its atEnd tells data() whether the continued lines
      // reached the end of input.
      const QxResult r = token(t, "\n", false);
      if (r != 0) return r;
      if (t->units.count == 0) return 0;
    }
  }

  // Reads one value and turns it into the bytes an entry stores. The syntax follows from Content
  // and Representation, so data that comes before both are set, or under a pair with no syntax, is
  // refused.
  QxResult value(Token* t, Buffer<uint8_t>* out) {
    const Syntax syntax = syntaxOf(content, representation);
    if (syntax == Syntax::kNone) return kSyntax;
    // Quotes and backslashes have a meaning in the two string syntaxes only; in hexadecimal data
    // the backslash must reach hexValue().
    QxResult r = token(t, "\n", syntax == Syntax::kString || syntax == Syntax::kWideString);
    if (r != 0) return r;
    if (t->units.count == 0 && t->atEnd && !t->quoted) return kSyntax;
    out->count = 0;
    if (syntax == Syntax::kHex) return hexValue(t, out);
    if (syntax == Syntax::kWideString) {
      Buffer<char16_t> w(out->heap);
      if ((r = asWide(*t, &w)) != 0) return r;
      // w.count includes the 0 unit, so "ab" is stored as 3 units, 6 bytes.
      return out->append(reinterpret_cast<const uint8_t*>(w.data), 2 * w.count) ? 0 : kOutOfMemory;
    }
    Buffer<char> s(out->heap);
    if ((r = asUtf8(*t, &s)) != 0) return r;
    if (syntax == Syntax::kString) return out->append(reinterpret_cast<const uint8_t*>(s.data), s.count) ? 0 : kOutOfMemory;
    // "//a//b": the strings each with its NUL, and a closing NUL.
    if (std::strncmp(s.data, "//", 2) != 0) return kSyntax;
    // "//ab//c" is cut into "ab" and "c" and stored as ab, NUL, c, NUL, NUL: 6 bytes. A single '/'
    // stays part of its string.
    const char* at = s.data + 2;
    for (;;) {
      const char* cut = std::strstr(at, "//");
      const uint32_t n = uint32_t(cut ? cut - at : std::strlen(at));
      if (!out->append(reinterpret_cast<const uint8_t*>(at), n) || !out->push(0)) return kOutOfMemory;
      if (!cut) break;
      at = cut + 2;
    }
    return out->push(0) ? 0 : kOutOfMemory;
  }

  QxResult data(Next* next) {
    Token key(language.heap), v(language.heap);
    Buffer<char16_t> keyText(language.heap);
    Buffer<uint8_t> bytes(language.heap);
    for (;;) {
      // Blanks end a key, so a key that contains one must be quoted.
      QxResult r = token(&key, " \t\n", true);
      if (r != 0) return r;
      if (key.units.count == 0 && key.atEnd && !key.quoted) {
        *next = Next::kEnd;
        return 0;
      }
      if ((r = asWide(key, &keyText)) != 0) return r;
      static const char16_t kSubHeader[] = u"[SubHeader]";
      // Only the unquoted word opens a sub-header; in quotes it is an ordinary key.
      if (!key.quoted && compareKeys(keyText.data, kSubHeader) == 0) {
        *next = Next::kSubHeader;
        return 0;
      }
      if ((r = value(&v, &bytes)) != 0) return r;
      // The entry points into the reader's own buffers, and bytes is refilled for the next value.
      // Settings that were not given are passed as null.
      const EdctEntry entry{content, representation, EDCT_INVALID_VALUE,
                            language.count ? language.data : nullptr,
                            hasModel ? model : nullptr,
                            engine.count ? engine.data : nullptr,
                            bytes.data, bytes.count};
      if ((r = addChecked(d, handle, keyText.data, entry)) != 0) return r;
      // The last value ended with the input rather than with a line end, so there is no further
      // key to read.
      if (v.atEnd) {
        *next = Next::kEnd;
        return 0;
      }
    }
  }

  // Stops at the first failure. Entries added before it are not taken out again here, and the
  // texts are set only after all sections were read.
  QxResult run(uint32_t kind) {
    // Texts the dictionary already has are loaded first; since apply() keeps the first value, they
    // win over those in the input.
    if (d->name && !name.append(d->name, keyUnits(d->name) + 1)) return kOutOfMemory;
    if (d->description && !description.append(d->description, keyUnits(d->description) + 1)) return kOutOfMemory;
    QxResult r = skipMark(kind);
    if (r != 0) return r;
    Token first(language.heap);
    Buffer<char> text(language.heap);
    if ((r = token(&first, "\n", false)) != 0) return r;
    if ((r = asUtf8(first, &text)) != 0) return r;
    if (std::strcmp(text.data, "[Header]") != 0) return kSyntax;
    Next next;
    if ((r = section(&next)) != 0) return r;
    while (next != Next::kEnd) {
      if (next == Next::kSubHeader) {
        if ((r = section(&next)) != 0) return r;
        // A sub-header must lead to [Data]; another [SubHeader] or the end of input is refused.
        // The [Header] section may be followed by any of the three.
        if (next != Next::kData) return kSyntax;
      }
      if ((r = data(&next)) != 0) return r;
    }
    return dictSetTexts(d, name.count ? name.data : nullptr, description.count ? description.data : nullptr);
  }
};

}  // namespace

// Every encoding other than kEdctTextUtf8 is read as 16-bit units, and only kEdctTextUtf16Be has
// the high byte first.
QxResult textImport(Dictionary* d, EdctHandle handle, EdctReadCallback read, uint32_t encoding, void* context) {
  TextReader reader(d->record->heap);
  reader.d = d;
  reader.handle = handle;
  reader.read = read;
  reader.context = context;
  reader.wide = encoding != kEdctTextUtf8;
  reader.bigEndian = encoding == kEdctTextUtf16Be;
  return reader.run(encoding);
}

}  // namespace edct
