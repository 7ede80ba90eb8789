/*
 * Formats printf-style text from a 16-bit format string into a growing string. formatWideV walks
 * the format once, gathers the flags, width and precision of a conversion into a Spec, fetches the
 * argument by its length modifier, and hands it to emitNumber or emitField for sign, prefix and
 * padding. Arguments are taken in the order the format names them, a star's width or precision
 * before the value itself. formatWide only wraps the argument list.
 */
#include "platform/plat_wideformat.h"

#include <cstdint>

namespace plat {

namespace {

// The options of one conversion. A negative precision means none was given, which differs from 0:
// %.0d of 0 prints no digits.
struct Spec {
  bool left = false, zero = false, plus = false, space = false, alt = false;
  int width = 0;
  int precision = -1;
};

void pad(std::u16string& out, size_t len, const Spec& s, char16_t fill) {
  // Adds nothing once len reaches the width, so a width never cuts text.
  for (size_t i = len; i < size_t(s.width > 0 ? s.width : 0); ++i) out.push_back(fill);
}

void emitField(std::u16string& out, const std::u16string& body, const Spec& s) {
  if (s.left) {
    out += body;
    pad(out, body.size(), s, u' ');
  } else {
    pad(out, body.size(), s, u' ');
    out += body;
  }
}

// Builds the digits by prepending, least significant first. The sign comes apart from the
// magnitude, so that the lowest 64-bit value can be printed too.
void emitNumber(std::u16string& out, uint64_t magnitude, bool negative, unsigned base, bool upper,
                const Spec& s, bool isSigned) {
  std::u16string digits;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // The loop below yields no digit for zero, so it gets one here unless a precision of 0 asks for
  // none.
  if (magnitude == 0 && s.precision != 0) digits.push_back(u'0');
  while (magnitude) {
    digits.insert(digits.begin(), char16_t(set[magnitude % base]));
    magnitude /= base;
  }
  while (s.precision >= 0 && digits.size() < size_t(s.precision)) digits.insert(digits.begin(), u'0');
  std::u16string prefix;
  if (isSigned) {
    if (negative) prefix = u"-";
    else if (s.plus) prefix = u"+";
    else if (s.space) prefix = u" ";
  }
  if (s.alt && base == 16 && !digits.empty() && digits != u"0") prefix += upper ? u"0X" : u"0x";
  // Octal needs just one leading 0, which the precision may already have supplied: %#o and %#.3o
  // of 8 both give 010.
  if (s.alt && base == 8 && (digits.empty() || digits[0] != u'0')) prefix += u"0";
  // The zeros go between prefix and digits, and the prefix counts towards the width: %06d of -42
  // gives -00042. Left alignment or a precision turns this off.
  if (s.zero && !s.left && s.precision < 0) {
    size_t len = prefix.size() + digits.size();
    while (len < size_t(s.width > 0 ? s.width : 0)) {
      digits.insert(digits.begin(), u'0');
      ++len;
    }
  }
  emitField(out, prefix + digits, s);
}

}  // namespace

std::u16string formatWideV(const char16_t* f, va_list ap) {
  std::u16string out;
  if (!f) return out;
  while (*f) {
    if (*f != u'%') {
      out.push_back(*f++);
      continue;
    }
    ++f;
    if (*f == u'%') {
      out.push_back(u'%');
      ++f;
      continue;
    }
    Spec s;
    // A 0 here is a flag; after another digit it belongs to the width, so %010d means zero filling
    // to width 10.
    for (;; ++f) {
      if (*f == u'-') s.left = true;
      else if (*f == u'0') s.zero = true;
      else if (*f == u'+') s.plus = true;
      else if (*f == u' ') s.space = true;
      else if (*f == u'#') s.alt = true;
      else break;
    }
    if (*f == u'*') {
      s.width = va_arg(ap, int);
      // A negative width argument means left alignment: -8 acts as the flag - with width 8.
      if (s.width < 0) {
        s.left = true;
        s.width = -s.width;
      }
      ++f;
    } else {
      while (*f >= u'0' && *f <= u'9') s.width = s.width * 10 + (*f++ - u'0');
    }
    if (*f == u'.') {
      ++f;
      s.precision = 0;
      if (*f == u'*') {
        // A negative argument stays negative and so counts as no precision.
        s.precision = va_arg(ap, int);
        ++f;
      } else {
        while (*f >= u'0' && *f <= u'9') s.precision = s.precision * 10 + (*f++ - u'0');
      }
    }
    int length = 0;  // 0 int, 1 long, 2 long long, 3 size_t, -1 short
    if (*f == u'h') {
      length = -1;
      ++f;
    } else if (*f == u'l') {
      length = 1;
      ++f;
      if (*f == u'l') {
        length = 2;
        ++f;
      }
    } else if (*f == u'z') {
      length = 3;
      ++f;
    }
    char16_t conv = *f;
    // The format ended inside a conversion; the unfinished part is dropped and the text so far is
    // returned.
    if (!conv) break;
    ++f;
    switch (conv) {
      case u'd':
      case u'i': {
        // A short arrives promoted to int, so it is fetched as int and then narrowed: %hd of 65537
        // prints 1.
        int64_t v;
        if (length == 1) v = va_arg(ap, long);
        else if (length == 2) v = va_arg(ap, long long);
        else if (length == 3) v = int64_t(va_arg(ap, size_t));
        else if (length == -1) v = short(va_arg(ap, int));
        else v = va_arg(ap, int);
        // Subtracting in unsigned arithmetic also works for the lowest value, whose magnitude does
        // not fit in int64_t.
        uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        emitNumber(out, mag, v < 0, 10, false, s, true);
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        uint64_t v;
        if (length == 1) v = va_arg(ap, unsigned long);
        else if (length == 2) v = va_arg(ap, unsigned long long);
        else if (length == 3) v = va_arg(ap, size_t);
        else if (length == -1) v = (unsigned short)(va_arg(ap, unsigned));
        else v = va_arg(ap, unsigned);
        unsigned base = conv == u'u' ? 10 : conv == u'o' ? 8 : 16;
        emitNumber(out, v, false, base, conv == u'X', s, false);
        break;
      }
      case u'p': {
        // The alternate form puts 0x before the address; emitNumber leaves it off for zero, so %p
        // of a null pointer prints 0.
        Spec ps = s;
        ps.alt = true;
        emitNumber(out, uint64_t(uintptr_t(va_arg(ap, void*))), false, 16, false, ps, false);
        break;
      }
      case u'c': {
        std::u16string body(1, char16_t(va_arg(ap, int)));
        emitField(out, body, s);
        break;
      }
      case u's': {
        const char16_t* str = va_arg(ap, const char16_t*);
        std::u16string body = str ? std::u16string(str) : std::u16string(u"(null)");
        // The precision counts 16-bit units and also shortens the text for a null string: %.3s
        // then gives (nu.
        if (s.precision >= 0 && body.size() > size_t(s.precision)) body.resize(size_t(s.precision));
        emitField(out, body, s);
        break;
      }
      case u'S': {
        const char* str = va_arg(ap, const char*);
        std::u16string body;
        if (!str) str = "(null)";
        // Each byte becomes one unit of the same value, with no multi-byte decoding. The cast
        // keeps bytes above 0x7F from being sign-extended.
        for (; *str; ++str) body.push_back(char16_t(static_cast<unsigned char>(*str)));
        if (s.precision >= 0 && body.size() > size_t(s.precision)) body.resize(size_t(s.precision));
        emitField(out, body, s);
        break;
      }
      default:
        // An unknown conversion is copied as it stands.
        out.push_back(u'%');
        out.push_back(conv);
        break;
    }
  }
  return out;
}

std::u16string formatWide(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = formatWideV(format, ap);
  va_end(ap);
  return s;
}

}  // namespace plat
