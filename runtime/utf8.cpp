// UTF-8 conversions. Decoding takes the length of a sequence from its lead
// byte alone and does not check continuation bytes (utf8_CheckValid does);
// a zero byte inside a sequence always ends the text, so no function reads
// past the terminator of a cut-short sequence.
#include "runtime/qx_utf8.h"

namespace {

using Byte = unsigned char;

// Decodes the sequence at s. Answers the bytes it took, or 0 when the text
// ends inside the sequence (or at s itself).
uint32_t decode(const Byte* s, uint32_t* unit) {
  Byte lead = s[0];
  if (lead == 0) return 0;
  if (lead < 0x80) {
    *unit = lead;
    return 1;
  }
  if (s[1] == 0) return 0;
  if (lead < 0xE0) {
    *unit = (uint32_t(lead & 0x1F) << 6) | (s[1] & 0x3F);
    return 2;
  }
  if (s[2] == 0) return 0;
  *unit = (uint32_t(lead & 0x0F) << 12) | (uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
  return 3;
}

template <typename Unit>
uint32_t convert(const char* utf8, Unit* dest) {
  const auto* s = reinterpret_cast<const Byte*>(utf8);
  uint32_t written = 0;
  uint32_t unit = 0;
  while (uint32_t n = decode(s, &unit)) {
    dest[written++] = static_cast<Unit>(unit);
    s += n;
  }
  dest[written++] = 0;
  return written;
}

uint32_t encodedLength(char16_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

}  // namespace

extern "C" {

uint32_t utf8_Utf8To16bit(const char* utf8, char16_t* dest) { return convert(utf8, dest); }

uint32_t Utf8_Utf8NbrOfSymbols(const char* utf8) {
  const auto* s = reinterpret_cast<const Byte*>(utf8);
  uint32_t count = 1;
  uint32_t unit = 0;
  while (uint32_t n = decode(s, &unit)) {
    ++count;
    s += n;
  }
  return count;
}

uint32_t utf8_16bitToUtf8(const char16_t* text, char* dest) {
  auto* d = reinterpret_cast<Byte*>(dest);
  uint32_t written = 0;
  for (; *text; ++text) {
    char16_t u = *text;
    switch (encodedLength(u)) {
      case 1:
        d[written++] = Byte(u);
        break;
      case 2:
        d[written++] = Byte(0xC0 | (u >> 6));
        d[written++] = Byte(0x80 | (u & 0x3F));
        break;
      default:
        d[written++] = Byte(0xE0 | (u >> 12));
        d[written++] = Byte(0x80 | ((u >> 6) & 0x3F));
        d[written++] = Byte(0x80 | (u & 0x3F));
        break;
    }
  }
  d[written++] = 0;
  return written;
}

uint32_t utf8_16BitNbrOfUtf8Chars(const char16_t* text) {
  uint32_t count = 1;
  for (; *text; ++text) count += encodedLength(*text);
  return count;
}

int utf8_CheckValid(const char* utf8) {
  for (const auto* s = reinterpret_cast<const Byte*>(utf8); *s;) {
    Byte lead = *s;
    if (lead < 0x80) {
      ++s;
    } else if ((lead & 0xE0) == 0xC0) {
      if (!(s[1] & 0x80)) return 0;
      s += 2;
    } else {
      // The second byte is tested before the third, so a zero there stops
      // the check before it looks beyond the terminator.
      if (lead < 0xE0 || !(s[1] & 0x80) || !(s[2] & 0x80)) return 0;
      s += 3;
    }
  }
  return 1;
}

uint32_t utf8_Utf8CharTo16bit(const char* seq, char16_t* unit) {
  const auto* s = reinterpret_cast<const Byte*>(seq);
  uint32_t value = 0;
  if (uint32_t n = decode(s, &value)) {
    *unit = static_cast<char16_t>(value);
    return n;
  }
  *unit = 0;
  if (s[0] == 0) return 1;  // the terminator is a one-byte character
  return s[1] == 0 ? 1 : 2;
}

#if !QX_EDITION_CE5
uint32_t utf8_utf8stoqx_u16(const char* utf8, char16_t* dest) { return convert(utf8, dest); }

uint32_t utf8_utf8stoqx_u32(const char* utf8, uint32_t* dest) { return convert(utf8, dest); }
#endif

}  // extern "C"
