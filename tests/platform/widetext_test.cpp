/*
 * Checks number parsing, bounded formatting and copying, and comparison for 16-bit text. The
 * parser is judged by both its value and its end pointer, the buffer functions by both their
 * result and what they leave in the buffer.
 */
#include "platform/plat_widetext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WideTextTest, ParsesLongsAsThePlatformDoes) {
  struct Case {
    const char16_t* text;
    int base;
    int32_t value;
    size_t used;  // units up to the end pointer
  };
  // Values beyond 32 bits are clamped, yet all their digits are consumed. Base 0 goes by the
  // prefix, so "017" is octal 15. Without a digit, or with base 1 or 37, the end pointer stays at
  // the start, even after blanks or a sign.
  const Case cases[] = {
      {u"409", 16, 0x409, 3},
      {u"  \t-12z", 10, -12, 6},
      {u"0x1F", 16, 31, 4},
      {u"0X1f", 0, 31, 4},
      {u"017", 0, 15, 3},
      {u"17", 0, 17, 2},
      {u"0x", 16, 0, 1},  // the 0 alone
      {u"+7", 10, 7, 2},
      {u"2147483647", 10, INT32_MAX, 10},
      {u"2147483648", 10, INT32_MAX, 10},
      {u"-2147483648", 10, INT32_MIN, 11},
      {u"-99999999999999999999", 10, INT32_MIN, 21},
      {u"zz", 36, 35 * 36 + 35, 2},
      {u"", 10, 0, 0},
      {u"  -", 10, 0, 0},
      {u"12", 1, 0, 0},
      {u"12", 37, 0, 0},
  };
  for (const Case& c : cases) {
    const char16_t* end = nullptr;
    EXPECT_EQ(plat::wideToLong(c.text, &end, c.base), c.value) << plat::wideLength(c.text);
    EXPECT_EQ(size_t(end - c.text), c.used);
  }
  EXPECT_EQ(plat::wideToLong(u"5", nullptr, 10), 5);
}

TEST(WideTextTest, FormatsAndCopiesWithinTheBuffer) {
  char16_t buffer[8];
  EXPECT_EQ(plat::formatWideInto(buffer, 8, u"%s%d", u"log", 12), 5);
  EXPECT_EQ(std::u16string(buffer), u"log12");
  // The full text needs 17 units; the result is -1, but seven units and a terminator are still
  // written.
  EXPECT_EQ(plat::formatWideInto(buffer, 8, u"SAPI Grammar %04lu", 3ul), -1);
  EXPECT_EQ(std::u16string(buffer), u"SAPI Gr");
  EXPECT_EQ(plat::formatWideInto(buffer, 6, u"%d", 12345), 5);  // exactly fits
  EXPECT_FALSE(plat::wideCopy(buffer, 3, u"abc"));
  EXPECT_EQ(std::u16string(buffer), u"ab");
  EXPECT_TRUE(plat::wideCopy(buffer, 4, u"abc"));
  // Size 0 leaves no room even for the terminator.
  EXPECT_FALSE(plat::wideCopy(buffer, 0, u"abc"));
}

TEST(WideTextTest, Compares) {
  EXPECT_EQ(plat::wideLength(u"abc"), 3u);
  EXPECT_EQ(plat::wideCompare(u"abc", u"abc"), 0);
  EXPECT_LT(plat::wideCompare(u"ab", u"abc"), 0);
  EXPECT_GT(plat::wideCompare(u"b", u"a"), 0);
  EXPECT_NE(plat::wideCompare(u"ENU", u"enu"), 0);
  EXPECT_EQ(plat::wideCompareNoCase(u"ENU", u"enu"), 0);
  EXPECT_NE(plat::wideCompareNoCase(u"\u00C4", u"\u00E4"), 0);  // ASCII letters only
}

}  // namespace
