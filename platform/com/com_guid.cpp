/*
 * Converts ids to and from their 38-character braced text and finds the class id behind a ProgID.
 * guidText writes the layout that parseGuid reads back, and the global functions wrap these two,
 * turning a failure into 0 or an HRESULT. CLSIDFromProgID takes its text from the registry and
 * passes it through the same parser.
 */
#include "platform/com/com_guid.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_registry.h"

namespace com {

namespace {

constexpr size_t kTextUnits = 38;  // without the terminator

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The value of `digits` hex units at text[at], or false.
bool field(std::u16string_view text, size_t at, int digits, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = hexDigit(text[at + size_t(i)]);
    if (d < 0) return false;
    v = v * 16 + uint32_t(d);
  }
  *out = v;
  return true;
}

// Writes the highest digit first and pads with zeros: 0x1F in 4 digits gives "001F". Bits above
// the requested digits are dropped.
void appendHex(std::u16string& out, uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) out.push_back(char16_t(kDigits[(value >> (4 * i)) & 0xF]));
}

}  // namespace

std::u16string guidText(const GUID& id) {
  std::u16string out = u"{";
  appendHex(out, id.d1, 8);
  out += u'-';
  appendHex(out, id.d2, 4);
  out += u'-';
  appendHex(out, id.d3, 4);
  out += u'-';
  for (int i = 0; i < 8; ++i) {
    // The dash before the third byte splits the eight into groups of two and six.
    if (i == 2) out += u'-';
    appendHex(out, id.d4[i], 2);
  }
  out += u'}';
  return out;
}

bool parseGuid(std::u16string_view text, GUID* out) {
  // The length test comes first because the fixed positions after it, and the reads in field, have
  // no bounds check of their own.
  if (text.size() != kTextUnits || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
      text[19] != u'-' || text[24] != u'-')
    return false;
  GUID g{};
  // field writes 32 bits, so the 16-bit members go through these; four hex digits never exceed
  // 0xFFFF, and the narrowing loses nothing.
  uint32_t v2 = 0, v3 = 0;
  if (!field(text, 1, 8, &g.d1) || !field(text, 10, 4, &v2) || !field(text, 15, 4, &v3)) return false;
  g.d2 = uint16_t(v2);
  g.d3 = uint16_t(v3);
  for (int i = 0; i < 8; ++i) {
    uint32_t b = 0;
    // Bytes 0 and 1 start at 20 and 22; byte 2 starts at 25, past the dash at 24, and byte 7 at
    // 35, just before the brace at 37.
    if (!field(text, size_t(i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2)), 2, &b)) return false;
    g.d4[i] = uint8_t(b);
  }
  *out = g;
  return true;
}

}  // namespace com

int StringFromGUID2(const GUID& id, char16_t* buffer, int count) {
  if (!buffer || count < int(com::kTextUnits) + 1) return 0;
  const std::u16string text = com::guidText(id);
  text.copy(buffer, text.size());
  // copy writes no terminator, so it is added here.
  buffer[text.size()] = 0;
  return int(text.size()) + 1;
}

HRESULT CLSIDFromString(const char16_t* text, CLSID* out) {
  if (!out) return E_INVALIDARG;
  return text && com::parseGuid(text, out) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(const char16_t* text, IID* out) {
  if (!out) return E_INVALIDARG;
  return text && com::parseGuid(text, out) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* out) {
  if (!progId || !*progId || !out) return E_INVALIDARG;
  plat::RegKey key = nullptr;
  if (plat::regOpenKey(plat::kHkeyClassesRoot, (std::u16string(progId) + u"\\CLSID").c_str(), &key) != 0)
    return REGDB_E_CLASSNOTREG;
  std::u16string text;
  const uint32_t r = plat::regGetString(key, nullptr, &text);
  // Closed before the result is examined, so none of the returns below leaves the key open.
  plat::regCloseKey(key);
  if (r == plat::error::kFileNotFound) return REGDB_E_CLASSNOTREG;
  return r == 0 && com::parseGuid(text, out) ? S_OK : REGDB_E_READREGDB;
}
