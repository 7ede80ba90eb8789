/*
 * Checks the conversions between UTF-16 and the ANSI and UTF-8 code pages, through the string
 * helpers and through the calls that fill a caller's buffer, where a result of 0 goes with a
 * reason in the last error.
 */
#include "platform/plat_codepage.h"

#include <gtest/gtest.h>

#include "platform/plat_lasterror.h"

namespace {

TEST(CodePageTest, AnsiIsWindows1252AndRoundTripsEveryByte) {
  EXPECT_EQ(plat::ansiToWide("\x80\x9F\xE9"), u"\u20AC\u0178\u00E9");
  EXPECT_EQ(plat::ansiToWide("\x81\x8D"), u"\u0081\u008D");  // undefined bytes keep their value
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  EXPECT_EQ(plat::wideToAnsi(plat::ansiToWide(all)), all);
}

TEST(CodePageTest, UnmappableCharactersBecomeTheDefault) {
  char out[8] = {};
  bool usedDefault = false;
  int n = plat::wideToMultiByte(plat::kCodePageAnsi, u"a\u4E2Db", -1, out, 8, '?', &usedDefault);
  EXPECT_EQ(n, 4);  // with the terminator
  EXPECT_STREQ(out, "a?b");
  EXPECT_TRUE(usedDefault);
}

TEST(CodePageTest, CountsAndBufferSizes) {
  // A length of -1 takes the text up to its terminator and counts that too, giving 4; an explicit
  // 3 counts just the three characters. With a null buffer of size 0 the call only reports the
  // size needed.
  EXPECT_EQ(plat::multiByteToWide(plat::kCodePageAnsi, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(plat::multiByteToWide(plat::kCodePageAnsi, "abc", 3, nullptr, 0), 3);
  char16_t small[2];
  EXPECT_EQ(plat::multiByteToWide(plat::kCodePageAnsi, "abc", -1, small, 2), 0);
  EXPECT_EQ(plat::lastError(), plat::error::kInsufficientBuffer);
  EXPECT_EQ(plat::multiByteToWide(932, "abc", -1, nullptr, 0), 0);
  EXPECT_EQ(plat::lastError(), plat::error::kInvalidParameter);
}

TEST(CodePageTest, Utf8) {
  EXPECT_EQ(plat::utf8ToWide("\xE2\x82\xAC\xF0\x9F\x98\x80"), u"\u20AC\U0001F600");
  EXPECT_EQ(plat::utf8ToWide("a\xC3"), u"a\uFFFD");          // cut short
  EXPECT_EQ(plat::utf8ToWide("\xC0\xAF\x80"), u"\uFFFD\uFFFD\uFFFD");  // overlong and stray
  char out[8] = {};
  // U+00E9 becomes the two bytes C3 A9, and the terminator makes 3.
  EXPECT_EQ(plat::wideToMultiByte(plat::kCodePageUtf8, u"\u00E9", -1, out, 8), 3);
  EXPECT_STREQ(out, "\xC3\xA9");
}

}  // namespace
