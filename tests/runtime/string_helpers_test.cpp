/*
 * Tests the runtime's case-blind compares and its conversions between integers and text; with
 * QX_EDITION_CE5 set, none of it is compiled.
 */
#include "runtime/qx_string.h"

#include <gtest/gtest.h>

#if !QX_EDITION_CE5

#include <climits>
#include <string>

namespace {

TEST(StringHelpers, CaseInsensitiveCompare) {
  EXPECT_EQ(QX_stricmp("Hello", "hELLO"), 0);
  EXPECT_LT(QX_stricmp("ABC", "abd"), 0);
  // The result is the difference of the first unlike characters after lowering, here 1. In the
  // next check the terminator counts as 0 against 'c'.
  EXPECT_EQ(QX_stricmp("abd", "ABC"), 'd' - 'c');
  EXPECT_EQ(QX_stricmp("ab", "abc"), -'c');
  EXPECT_EQ(QX_strnicmp("ABC", "abd", 2), 0);
  EXPECT_LT(QX_strnicmp("ABC", "abd", 3), 0);
  EXPECT_EQ(QX_strnicmp("x", "y", 0), 0);
  EXPECT_EQ(QX_strnicmp("Ab", "aB", 10), 0);  // stops at the terminators
}

TEST(StringHelpers, Itoa) {
  struct Case {
    int value;
    int radix;
    const char* text;
  };
  const Case cases[] = {
      {0, 10, "0"},       {255, 16, "ff"},          {-12, 10, "-12"},          {5, 2, "101"},
      {35, 36, "z"},      {INT_MIN, 10, "-2147483648"}, {-1, 16, "ffffffff"}, {7, 1, ""},
      {7, 37, ""},
  };
  for (const auto& c : cases) {
    // Radix 2 can need 32 digits and a terminator, 33 in all.
    char buf[40];
    EXPECT_EQ(QX_itoa(c.value, buf, c.radix), buf);
    EXPECT_STREQ(buf, c.text) << c.value << " radix " << c.radix;
  }
}

TEST(StringHelpers, Atoi) {
  const std::pair<const char*, int> cases[] = {
      {"  -42x", -42}, {"\t+17", 17}, {"123", 123}, {"", 0}, {"x1", 0}, {"- 5", 0}, {"4294967297", 1},
  };
  // 4294967297 is 2^32 + 1, so the value wraps to 1.
  for (const auto& [text, value] : cases) EXPECT_EQ(QX_atoi(text), value) << text;
}

}  // namespace

#endif  // !QX_EDITION_CE5
