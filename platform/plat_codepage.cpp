/*
 * Converts in two stages: the whole source is first decoded or encoded into a temporary string,
 * and only then measured against or copied to the caller's buffer. A size query and a real
 * conversion therefore do the same work and agree on the count, and a buffer that is too small is
 * left unwritten. The whole-string helpers use the same converters but skip the argument checks
 * and the last error.
 */
#include "platform/plat_codepage.h"


#include "platform/plat_debug.h"
#include "platform/plat_lasterror.h"

namespace plat {

namespace {

// Windows-1252 bytes 0x80-0x9F; the undefined ones keep their own value.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t decode1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : char16_t(b); }

bool encode1252(char16_t u, char* out) {
  // These ranges have the same value in both encodings; only 0x80-0x9F needs the table, searched
  // backwards here. For example U+20AC is entry 0 and gives byte 0x80, while U+0100 is not found
  // and fails.
  if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
    *out = char(u);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kHigh1252[i] == u) {
      *out = char(0x80 + i);
      return true;
    }
  }
  return false;
}

void decodeUtf8(std::string_view s, std::u16string& out) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = s[i];
    uint32_t c;
    int more;
    if (b < 0x80) {
      c = b;
      more = 0;
    } else if (b >= 0xC2 && b < 0xE0) {
      c = b & 0x1F;
      more = 1;
    } else if (b >= 0xE0 && b < 0xF0) {
      c = b & 0x0F;
      more = 2;
    } else if (b >= 0xF0 && b < 0xF5) {
      c = b & 0x07;
      more = 3;
    } else {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    size_t j = i + 1;
    // Stops at the first byte that is not a continuation, leaving j on it. That byte is then
    // decoded afresh: E2 82 41 gives one U+FFFD followed by 'A'.
    for (int k = 0; k < more; ++k, ++j) {
      if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) break;
      c = (c << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    bool complete = j == i + 1 + size_t(more);
    bool overlong = (more == 2 && c < 0x800) || (more == 3 && c < 0x10000);
    if (!complete || overlong || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out += u'\xFFFD';
      i = j;
      continue;
    }
    if (c >= 0x10000) {
      // Split into a surrogate pair: U+1F600 leaves 0xF600, whose high part 0x3D gives 0xD83D and
      // low ten bits 0x200 give 0xDE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
    i = j;
  }
}

bool decode(uint32_t codePage, std::string_view s, std::u16string& out) {
  if (codePage == kCodePageUtf8) {
    decodeUtf8(s, out);
    return true;
  }
  if (codePage != kCodePageAnsi && codePage != kCodePage1252) return false;
  for (unsigned char b : s) out += decode1252(b);
  return true;
}

bool encode(uint32_t codePage, std::u16string_view s, std::string& out, char defaultChar, bool* usedDefault) {
  // UTF-8 can express every character, so defaultChar and usedDefault play no part on this path.
  if (codePage == kCodePageUtf8) {
    out = utf16ToUtf8(std::u16string(s));
    return true;
  }
  if (codePage != kCodePageAnsi && codePage != kCodePage1252) return false;
  // Works per 16-bit unit, so a character stored as a surrogate pair yields two default
  // characters.
  for (char16_t u : s) {
    char c;
    if (!encode1252(u, &c)) {
      c = defaultChar;
      if (usedDefault) *usedDefault = true;
    }
    out += c;
  }
  return true;
}

// The platform's length rules: a negative length runs through the terminator.
template <typename Ch>
std::basic_string_view<Ch> sourceView(const Ch* src, int length) {
  if (length >= 0) return {src, size_t(length)};
  // The added 1 takes in the terminator, so "abc" with length -1 converts and counts 4 units. With
  // an explicit length, no terminator is added to the output.
  return {src, std::char_traits<Ch>::length(src) + 1};
}

template <typename Ch>
int deliver(const std::basic_string<Ch>& converted, Ch* dst, int dstLength) {
  // Must come before the size check, since a zero length is a query and dst may then be null.
  if (dstLength == 0) return int(converted.size());
  if (converted.size() > size_t(dstLength)) {
    setLastError(error::kInsufficientBuffer);
    return 0;
  }
  std::char_traits<Ch>::copy(dst, converted.data(), converted.size());
  return int(converted.size());
}

}  // namespace

int multiByteToWide(uint32_t codePage, const char* src, int srcLength, char16_t* dst, int dstLength) {
  if (!src || dstLength < 0 || (dstLength > 0 && !dst) || srcLength == 0) {
    setLastError(error::kInvalidParameter);
    return 0;
  }
  std::u16string out;
  if (!decode(codePage, sourceView(src, srcLength), out)) {
    setLastError(error::kInvalidParameter);
    return 0;
  }
  return deliver(out, dst, dstLength);
}

int wideToMultiByte(uint32_t codePage, const char16_t* src, int srcLength, char* dst, int dstLength, char defaultChar,
                    bool* usedDefault) {
  // Cleared before the argument checks, so the caller's flag is defined even when the call fails.
  if (usedDefault) *usedDefault = false;
  if (!src || dstLength < 0 || (dstLength > 0 && !dst) || srcLength == 0) {
    setLastError(error::kInvalidParameter);
    return 0;
  }
  std::string out;
  if (!encode(codePage, sourceView(src, srcLength), out, defaultChar, usedDefault)) {
    setLastError(error::kInvalidParameter);
    return 0;
  }
  return deliver(out, dst, dstLength);
}

std::u16string ansiToWide(std::string_view text) {
  std::u16string out;
  decode(kCodePageAnsi, text, out);
  return out;
}

std::string wideToAnsi(std::u16string_view text) {
  std::string out;
  encode(kCodePageAnsi, text, out, '?', nullptr);
  return out;
}

std::u16string utf8ToWide(std::string_view text) {
  std::u16string out;
  decodeUtf8(text, out);
  return out;
}

}  // namespace plat
