#pragma once
// One code page as the transliterator loops see it: how a unit of its bytes
// decodes, how a character encodes, and the status words it reports.
#include <cstddef>
#include <cstdint>

#include "runtime/qx_types.h"
#include "sapi/synthesizer/xlit/xlit.h"
#include "sapi/synthesizer/xlit/xlit_tables.h"

namespace xlit {

struct Decoded {
  enum Kind : uint8_t { kChar, kBad, kIncomplete } kind;
  uint8_t length;  // bytes of the unit (kChar)
  char16_t unicode;
};

// Up to two bytes for one character; 0 when it has none.
struct Encoded {
  uint8_t bytes[2];
  uint8_t count;
};

struct Page {
  // Decodes the unit at p; `avail` (at least 1) bytes may be read. A unit
  // that would need more bytes than there are is kIncomplete.
  Decoded (*decode)(const uint8_t* p, size_t avail);
  Encoded (*encode)(char16_t c);
  QxResult toWarning, toError;      // decoding: a unit without mapping; output too small
  QxResult fromWarning, fromError;  // encoding: the same
  QxResult nullInput;
};

// The status words of the sized variants, the same for every page.
inline constexpr QxResult kSizedWarning = 0x03202004;
inline constexpr uint32_t kSizedErrorCe6 = 0x83202009;

QxResult fromUnicodePlain(const Page& page, const char16_t* text, uint32_t* size, uint8_t* out, int32_t* map);
QxResult toUnicodePlain(const Page& page, const uint8_t* text, uint32_t* size, char16_t* out, int32_t* map);
QxResult fromUnicodeSized(const Page& page, const void* input, uint32_t* inBytes, void* out, uint32_t* outBytes,
                          int32_t* map);
QxResult toUnicodeSized(const Page& page, const void* input, uint32_t* inBytes, void* out, uint32_t* outBytes,
                        int32_t* map);

// A page's two function tables, made from its Page record.
template <const Page& P>
struct Tables {
  static QxResult fromPlain(const char16_t* t, uint32_t* s, uint8_t* o, int32_t* m) {
    return fromUnicodePlain(P, t, s, o, m);
  }
  static QxResult toPlain(const uint8_t* t, uint32_t* s, char16_t* o, int32_t* m) {
    return toUnicodePlain(P, t, s, o, m);
  }
  static QxResult fromSized(const void* i, uint32_t* n, void* o, uint32_t* s, int32_t* m) {
    return fromUnicodeSized(P, i, n, o, s, m);
  }
  static QxResult toSized(const void* i, uint32_t* n, void* o, uint32_t* s, int32_t* m) {
    return toUnicodeSized(P, i, n, o, s, m);
  }
  static constexpr XlitInterface plain = {{0, 0, 0, 0}, fromPlain, toPlain, 0, xlit_Utf16ToUcs2};
  static constexpr XlitSizedInterface sized = {{0, 0, 0, 0}, fromSized, toSized, 0, xlit_Utf16ToUcs2Sized};

  static QxResult get(uint32_t version, void** table) {
    // The CE 5 edition compares only the low 8 bits of the version.
    const uint32_t v = qx::kCe5 ? (version & 0xFF) : version;
    if (!table) return 0;
    if (v == kSizedVersion) *table = const_cast<XlitSizedInterface*>(&sized);
    else *table = const_cast<XlitInterface*>(&plain);
    return 0;
  }
};

// Single-byte pages: every byte decodes through the table; characters
// encode through the sorted pairs.
Decoded decodeSingle(const uint16_t* table, uint8_t b);
Encoded encodeSingle(const SingleBytePair* pairs, uint32_t count, char16_t c);

}  // namespace xlit
