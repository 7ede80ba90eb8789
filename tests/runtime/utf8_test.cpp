/*
 * Tests conversion between UTF-8 and 16-bit units, and the functions that count the output
 * beforehand. toUnits and toUtf8 show the order of calls: ask for the count, terminator included,
 * allocate that much, then convert. Decoding is lenient about malformed bytes while
 * utf8_CheckValid is strict, so cut-short and ill-formed sequences are given to both.
 */
#include "runtime/qx_utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string toUnits(const std::string& utf8) {
  // Filled with 0xFFFF, so a terminator that was not written shows up in the check of the last
  // unit.
  std::u16string out(Utf8_Utf8NbrOfSymbols(utf8.c_str()), u'\xFFFF');
  uint32_t n = utf8_Utf8To16bit(utf8.c_str(), out.data());
  EXPECT_EQ(n, out.size());
  EXPECT_EQ(out.back(), 0);
  out.pop_back();
  return out;
}

std::string toUtf8(const std::u16string& text) {
  std::string out(utf8_16BitNbrOfUtf8Chars(text.c_str()), '\xFF');
  uint32_t n = utf8_16bitToUtf8(text.c_str(), out.data());
  EXPECT_EQ(n, out.size());
  EXPECT_EQ(out.back(), 0);
  out.pop_back();
  return out;
}

struct Pair {
  const char* utf8;
  std::u16string units;
};

TEST(Utf8, ConvertsBothWaysWithMatchingCounts) {
  // 0xC3 0xA9 decodes as (0x03 << 6) | 0x29 = 0xE9. U+07FF and U+0800 sit on either side of the
  // step from two bytes to three.
  const Pair cases[] = {
      {"", u""},
      {"A", u"A"},
      {"\x41\xC3\xA9", u"A\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xDF\xBF\xE0\xA0\x80", u"\u07FF\u0800"},
      {"\xED\xA0\xBD", std::u16string(1, char16_t(0xD83D))},  // a surrogate unit on its own
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUnits(c.utf8), c.units) << c.utf8;
    EXPECT_EQ(toUtf8(c.units), c.utf8) << c.utf8;
  }
  EXPECT_EQ(Utf8_Utf8NbrOfSymbols("\x41\xC3\xA9"), 3u);
  EXPECT_EQ(utf8_16BitNbrOfUtf8Chars(u"\u20AC"), 4u);
}

TEST(Utf8, DecodingTakesTheLengthFromTheLeadByteOnly) {
  // A stray continuation byte as lead starts a two-byte sequence, and a lead
  // of 0xF0 or above a three-byte one; continuation bytes are not checked.
  EXPECT_EQ(toUnits("\x80\x41"), std::u16string(1, char16_t(0x01)));
  // The low six bits of 0x41 are 1 and those of 0x42 are 2, so the unit is (1 << 6) | 2 = 0x42;
  // the lead adds nothing.
  EXPECT_EQ(toUnits("\xF0\x41\x42"), std::u16string(1, char16_t(0x42)));
}

TEST(Utf8, CutShortSequenceEndsTheTextAtItsTerminator) {
  // Bytes after the terminator must never be read: the buffers carry a
  // trailing byte that would decode to something if they were.
  const char twoByte[] = {'A', '\xC3', 0, '\xA9', 0};
  const char threeByte[] = {'\xE2', '\x82', 0, '\xAC', 0};
  EXPECT_EQ(Utf8_Utf8NbrOfSymbols(twoByte), 2u);
  EXPECT_EQ(toUnits(twoByte), u"A");
  EXPECT_EQ(Utf8_Utf8NbrOfSymbols(threeByte), 1u);
  EXPECT_EQ(toUnits(threeByte), u"");
  EXPECT_EQ(utf8_CheckValid(twoByte), 0);
  EXPECT_EQ(utf8_CheckValid(threeByte), 0);

  char16_t unit = u'x';
  // The terminator follows the lead at once, so one byte is taken and the next step lands on the
  // terminator. The three-byte case below takes two for the same reason.
  EXPECT_EQ(utf8_Utf8CharTo16bit(twoByte + 1, &unit), 1u);
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(utf8_Utf8CharTo16bit(threeByte, &unit), 2u);
  EXPECT_EQ(unit, 0);
}

TEST(Utf8, CharDecoderAnswersTheBytesTaken) {
  char16_t unit = 0;
  EXPECT_EQ(utf8_Utf8CharTo16bit("z", &unit), 1u);
  EXPECT_EQ(unit, u'z');
  EXPECT_EQ(utf8_Utf8CharTo16bit("\xC3\xA9rest", &unit), 2u);
  EXPECT_EQ(unit, 0xE9);
  EXPECT_EQ(utf8_Utf8CharTo16bit("\xE2\x82\xAC", &unit), 3u);
  EXPECT_EQ(unit, 0x20AC);
  // Even the terminator counts as one byte taken, so a loop over the text has to stop on a unit of
  // 0, not on a count of 0.
  EXPECT_EQ(utf8_Utf8CharTo16bit("", &unit), 1u);
  EXPECT_EQ(unit, 0);
}

TEST(Utf8, CheckValid) {
  const std::pair<const char*, int> cases[] = {
      {"", 1},           {"plain", 1},      {"\x41\xC3\xA9", 1}, {"\xE2\x82\xAC", 1},
      {"\x80", 0},       {"\xC3", 0},       {"\xC3\x41", 0},     {"\xE2\x82\x41", 0},
      {"\xE2\x41\x82", 0}, {"\xBF\xBF", 0},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(utf8_CheckValid(text), valid) << text;
}

#if !QX_EDITION_CE5
TEST(Utf8, WideConversionsOfTheCe6Edition) {
  char16_t units[3] = {};
  EXPECT_EQ(utf8_utf8stoqx_u16("\x41\xC3\xA9", units), 3u);
  EXPECT_EQ(std::u16string(units), u"A\u00E9");

  uint32_t wide[4] = {9, 9, 9, 9};
  EXPECT_EQ(utf8_utf8stoqx_u32("\x41\xC3\xA9", wide), 3u);
  EXPECT_EQ(wide[0], 0x41u);
  EXPECT_EQ(wide[1], 0xE9u);
  EXPECT_EQ(wide[2], 0u);
  // Two characters and the terminator fill three places; the untouched 9 shows that nothing is
  // written past them.
  EXPECT_EQ(wide[3], 9u);
}
#endif

}  // namespace
