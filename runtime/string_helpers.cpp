// The 8-bit string helpers of the CE 6 edition.
#include "runtime/qx_string.h"

#if !QX_EDITION_CE5

#include <cstdint>

namespace {

int lower(char c) {
  // Going through unsigned char keeps bytes from 0x80 up positive, so they sort after ASCII; only
  // A to Z are folded.
  auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

}  // namespace

extern "C" {

int QX_strnicmp(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = lower(a[i]);
    int cb = lower(b[i]);
    if (ca != cb) return ca - cb;
    // Both strings end here together, so the loop must not read on, whatever `n` is.
    if (ca == 0) return 0;
  }
  return 0;
}

int QX_stricmp(const char* a, const char* b) { return QX_strnicmp(a, b, SIZE_MAX); }

char* QX_itoa(int value, char* dest, int radix) {
  if (radix < 2 || radix > 36) {
    dest[0] = 0;
    return dest;
  }
  char* p = dest;
  uint32_t magnitude = static_cast<uint32_t>(value);
  // Only radix 10 writes a sign; other radixes show the 32-bit pattern, so -1 in radix 16 gives
  // "ffffffff".
  if (value < 0 && radix == 10) {
    *p++ = '-';
    // Negating as unsigned also works for the lowest int, whose magnitude does not fit in an int.
    magnitude = 0u - magnitude;
  }
  char* digits = p;
  do {
    uint32_t d = magnitude % uint32_t(radix);
    *p++ = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    magnitude /= uint32_t(radix);
  } while (magnitude != 0);
  *p = 0;
  // Digits came out lowest first; reversing starts after any sign.
  for (char* q = p - 1; digits < q; ++digits, --q) {
    char t = *digits;
    *digits = *q;
    *q = t;
  }
  return dest;
}

int QX_atoi(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + uint32_t(*text - '0');
  return static_cast<int>(negative ? 0u - value : value);
}

}  // extern "C"

#endif  // !QX_EDITION_CE5
