/*
 * Measures, compares, copies and formats terminated 16-bit strings and parses numbers from them.
 * Both comparisons share one loop and differ in the fold applied to each unit; formatWideInto
 * builds the whole text with formatWideV and then fits it into the buffer through wideCopy.
 */
#include "platform/plat_widetext.h"

#include <cstdarg>
#include <string>

#include "platform/plat_wideformat.h"

namespace plat {

namespace {

char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

template <class Fold>
int compareUnits(const char16_t* a, const char16_t* b, Fold fold) {
  for (;; ++a, ++b) {
    const int x = fold(*a), y = fold(*b);
    // If the units are equal, a zero means that both strings ended together.
    if (x != y || x == 0) return x - y;
  }
}

// 99 lies above the highest base, 36, so a unit that is no digit ends the number in every base.
int digitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

size_t wideLength(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

int wideCompare(const char16_t* a, const char16_t* b) {
  return compareUnits(a, b, [](char16_t c) { return c; });
}

int wideCompareNoCase(const char16_t* a, const char16_t* b) { return compareUnits(a, b, foldAscii); }

bool wideCopy(char16_t* buffer, size_t count, const char16_t* text) {
  if (count == 0) return false;
  size_t i = 0;
  // Stops one unit early to leave room for the terminator: with a count of 4, abcd becomes abc and
  // the answer is false.
  for (; i + 1 < count && text[i]; ++i) buffer[i] = text[i];
  buffer[i] = 0;
  return text[i] == 0;
}

int formatWideInto(char16_t* buffer, size_t count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const std::u16string text = formatWideV(format, args);
  va_end(args);
  return wideCopy(buffer, count, text.c_str()) ? int(text.size()) : -1;
}

int32_t wideToLong(const char16_t* text, const char16_t** end, int base) {
  const char16_t* p = text;
  if (end) *end = text;
  if (base < 0 || base == 1 || base > 36) return 0;
  while (isSpace(*p)) ++p;
  const bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  // The prefix counts only if a hexadecimal digit follows. Otherwise 0xg in base 16 reads as 0,
  // with the end at the x.
  const bool hexPrefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && digitValue(p[2]) < 16;
  if ((base == 0 || base == 16) && hexPrefix) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = *p == u'0' ? 8 : 10;
  }
  // Accumulated as a magnitude up to just past the limit of the sign.
  const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
  uint64_t magnitude = 0;
  const char16_t* digits = p;
  for (; digitValue(*p) < base; ++p) {
    magnitude = magnitude * unsigned(base) + unsigned(digitValue(*p));
    // Holding the value at limit + 1 keeps the next multiplication within 64 bits however many
    // digits follow, and still marks it as out of range.
    if (magnitude > limit) magnitude = limit + 1;
  }
  if (p == digits) return 0;
  if (end) *end = p;
  if (magnitude > limit) return negative ? INT32_MIN : INT32_MAX;
  return negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
}

}  // namespace plat
