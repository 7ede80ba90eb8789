/*
 * Checks printf-like formatting into UTF-16 and the conversion to UTF-8, which also makes the
 * results comparable with plain literals.
 */
#include "platform/plat_wideformat.h"

#include <gtest/gtest.h>

#include "platform/plat_debug.h"

namespace {

std::string f8(const std::u16string& s) { return plat::utf16ToUtf8(s); }

TEST(WideFormat, Conversions) {
  EXPECT_EQ(f8(plat::formatWide(u"%d|%5d|%-5d|%05d|%+d", -12, 34, 56, 78, 9)), "-12|   34|56   |00078|+9");
  EXPECT_EQ(f8(plat::formatWide(u"%*lu %s", 7, 100ul, u"")), "    100 ");
  EXPECT_EQ(f8(plat::formatWide(u"%*lx|%lX|%#x|%o", 7, 0x5000l, 0xABCDEFl, 255u, 8u)), "   5000|ABCDEF|0xff|10");
  EXPECT_EQ(f8(plat::formatWide(u"%ld %lld %zu", -5000000000l, 1ll << 40, size_t(7))), "-5000000000 1099511627776 7");
  // %s takes 16-bit text and %S 8-bit text; a precision cuts, a width pads.
  EXPECT_EQ(f8(plat::formatWide(u"[%s][%S][%c][%.2s][%6s]", u"wide", "narrow", int(u'x'), u"abc", u"ab")),
            "[wide][narrow][x][ab][    ab]");
  EXPECT_EQ(f8(plat::formatWide(u"%s %S 100%%", static_cast<const char16_t*>(nullptr),
                                static_cast<const char*>(nullptr))),
            "(null) (null) 100%");
  // %hd keeps the low 16 bits, 70000 - 65536 = 4464, and an unknown conversion is copied as it
  // stands.
  EXPECT_EQ(f8(plat::formatWide(u"%hd %.3d %q", 70000, 5)), "4464 005 %q");
}

TEST(WideFormat, Utf16ToUtf8) {
  EXPECT_EQ(plat::utf16ToUtf8(u"\u00e9\u20ac\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Half a surrogate pair has no character, so U+FFFD replaces it.
  std::u16string lone(1, char16_t(0xD800));
  EXPECT_EQ(plat::utf16ToUtf8(lone), "\xEF\xBF\xBD");
}

}  // namespace
