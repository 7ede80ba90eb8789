/*
 * Checks the conversions between code pages and UTF-16 that each page offers through its
 * GetInterface function. Version 1 gives the plain table, which takes NUL-terminated text and one
 * size that is capacity on entry and result length on return. The sized version gives a table that
 * counts input and output separately and can leave an unfinished character for later. The encode
 * and decode helpers run the plain table and return status, text and map, which the code page
 * tests compare with literal values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/qx_edition.h"
#include "sapi/synthesizer/xlit/xlit.h"

namespace {

using GetFn = QxResult (*)(uint32_t, void**);

// EXPECT is used because ASSERT cannot appear in a function that returns a value.
const XlitInterface* plain(GetFn get) {
  void* t = nullptr;
  EXPECT_EQ(get(1, &t), 0u);
  return static_cast<const XlitInterface*>(t);
}

// The two tables have functions with different parameters, so the cast must match the version that
// was requested.
const XlitSizedInterface* sized(GetFn get) {
  void* t = nullptr;
  EXPECT_EQ(get(xlit::kSizedVersion, &t), 0u);
  return static_cast<const XlitSizedInterface*>(t);
}

struct Encoded {
  QxResult result;
  std::string bytes;
  std::vector<int32_t> map;
};

// Sizes are in bytes. The map has two entries for each input character, and the prefilled 99 makes
// an entry that was never written stand out. The text must encode to fewer than 64 bytes, NUL
// included.
Encoded encode(GetFn get, const std::u16string& text) {
  std::vector<uint8_t> out(64, 0xEE);
  std::vector<int32_t> map(2 * text.size(), 99);
  uint32_t size = uint32_t(out.size());
  Encoded e;
  e.result = plain(get)->FromUnicode(text.c_str(), &size, out.data(), map.data());
  // The returned size counts the NUL, which is cut off here; the test for zero keeps the
  // subtraction from wrapping.
  e.bytes.assign(reinterpret_cast<const char*>(out.data()), size ? size - 1 : 0);
  e.map = map;
  return e;
}

struct Decoded {
  QxResult result;
  std::u16string text;
  std::vector<int32_t> map;
};

// The map has one entry per input byte, but a two-byte unit uses only one, so entries at its end
// can keep their 99. Input stops at the first NUL, as only the pointer is passed.
Decoded decode(GetFn get, const std::string& bytes) {
  std::vector<char16_t> out(64, 0xEEEE);
  std::vector<int32_t> map(bytes.size(), 99);
  uint32_t size = uint32_t(out.size() * 2);
  Decoded d;
  d.result = plain(get)->ToUnicode(reinterpret_cast<const uint8_t*>(bytes.c_str()), &size, out.data(), map.data());
  // The size is in bytes, two for each character: 6 means two characters and the NUL.
  d.text.assign(out.data(), size / 2 ? size / 2 - 1 : 0);
  d.map = map;
  return d;
}

// One character both ways, as the code page tables give them.
struct RoundTrip {
  const char* page;
  GetFn get;
  char16_t unicode;
  const char* bytes;
};

TEST(XlitTest, CodePageExamples) {
  const RoundTrip cases[] = {
      {"1250", xlit_1250_GetInterface, 0x0105, "\xB9"},      // a with ogonek
      {"1250", xlit_1250_GetInterface, 0x00B4, "\xB4"},
      {"1252", xlit_1252_GetInterface, 0x20AC, "\x80"},
      {"1252", xlit_1252_GetInterface, 0x0081, "\x81"},      // undefined byte: its C1 control, and back
      {"1252", xlit_1252_GetInterface, 0x00E9, "\xE9"},
#if !QX_EDITION_CE5
      {"1254", xlit_1254_GetInterface, 0x011F, "\xF0"},      // g with breve
      {"1254", xlit_1254_GetInterface, 0x0130, "\xDD"},
#endif
      {"2022", xlit_2022_GetInterface, 0x3042, "\x82\xA0"},
      {"2022", xlit_2022_GetInterface, 0x4E9C, "\x88\x9F"},
      {"2022", xlit_2022_GetInterface, 0x301C, "\x81\x60"},
      {"2022", xlit_2022_GetInterface, 0x2016, "\x81\x61"},
      {"2022", xlit_2022_GetInterface, 0x2212, "\x81\x7C"},
      {"2022", xlit_2022_GetInterface, 0x00A2, "\x81\x91"},
      {"2022", xlit_2022_GetInterface, 0x00A3, "\x81\x92"},
      {"2022", xlit_2022_GetInterface, 0x00AC, "\x81\xCA"},
      {"2022", xlit_2022_GetInterface, u'\\', "\\"},
      {"2022", xlit_2022_GetInterface, u'~', "~"},
  };
  // Both directions must agree exactly. Characters that share a byte sequence with another, or
  // convert one way only, belong in ExtraAndMissingEncodings.
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.bytes);
    const Encoded e = encode(c.get, std::u16string(1, c.unicode));
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.bytes, c.bytes);
    const Decoded d = decode(c.get, c.bytes);
    EXPECT_EQ(d.result, 0u);
    EXPECT_EQ(d.text, std::u16string(1, c.unicode));
  }
}

TEST(XlitTest, ExtraAndMissingEncodings) {
  struct OneWay {
    GetFn get;
    char16_t unicode;
    const char* bytes;  // empty: no output
  };
  // Several characters can share one encoding: U+20A0 and U+0080 both give 0x80 in 1252, which
  // decodes to U+20AC, and U+2225 gives 0x8161, which decodes to U+2016.
  const OneWay cases[] = {
      {xlit_1252_GetInterface, 0x20A0, "\x80"},
      {xlit_1252_GetInterface, 0x0080, "\x80"},
      {xlit_1252_GetInterface, 0x008E, "\x8E"},
      {xlit_1250_GetInterface, 0x0081, ""},  // the C1 control of an undefined byte does not encode
#if !QX_EDITION_CE5
      {xlit_1254_GetInterface, 0x0081, ""},
#endif
      {xlit_2022_GetInterface, 0xFF71, "\xB1"},  // half-width katakana
      {xlit_2022_GetInterface, 0x2225, "\x81\x61"},
      {xlit_2022_GetInterface, 0xFFE5, "\x81\x8F"},
      {xlit_2022_GetInterface, 0x2500, "\x84\x9F"},  // box drawing encodes
      {xlit_2022_GetInterface, 0xFF3C, ""},
      {xlit_2022_GetInterface, 0xFEFF, ""},
      {xlit_2022_GetInterface, 0xFF02, ""},
      {xlit_2022_GetInterface, 0x007F, ""},
  };
  for (const OneWay& c : cases) {
    SCOPED_TRACE(int(c.unicode));
    const Encoded e = encode(c.get, std::u16string(1, c.unicode));
    EXPECT_EQ(e.bytes, c.bytes);
    // A character without an encoding leaves no bytes, and its map entry is -1 instead of an
    // offset.
    if (!*c.bytes) {
      EXPECT_EQ(e.map[0], -1);
    }
  }
  // 0x80 decodes to the euro sign only.
  EXPECT_EQ(decode(xlit_1252_GetInterface, "\x80").text, u"\u20AC");
  // The opposite direction fails: U+0081 has no encoding in 1250, as its row above shows.
  EXPECT_EQ(decode(xlit_1250_GetInterface, "\x81").text, u"\u0081");
}

// Dropping a character still yields the rest of the text. The status word names the page and, for
// 2022, also the direction, and its top bit is clear, unlike the overflow codes such as
// 0x83206009.
TEST(XlitTest, StatusWordsOfUnmappedCharacters) {
  EXPECT_EQ(encode(xlit_1250_GetInterface, u"a\u4E00").result, 0x0325E004u);
  EXPECT_EQ(encode(xlit_1252_GetInterface, u"a\u4E00").result, 0x03206004u);
  EXPECT_EQ(encode(xlit_2022_GetInterface, u"a\u00E9").result, 0x03232004u);
  EXPECT_EQ(decode(xlit_2022_GetInterface, "a\xB1").result, 0x03236004u);
#if !QX_EDITION_CE5
  EXPECT_EQ(encode(xlit_1254_GetInterface, u"\u4E00").result, 0x03282004u);
#endif
}

TEST(XlitTest, ShiftJisUnitsThatDoNotDecode) {
  // 0xB1 alone is a one-byte unit that does not decode; the box-drawing row
  // does not decode either; each byte that fails gets -1, and decoding goes
  // on at the next byte (here a lead byte before the terminator).
  const Decoded d = decode(xlit_2022_GetInterface, "A\xB1\x84\x9F");
  EXPECT_EQ(d.text, u"A");
  EXPECT_EQ(d.result, 0x03236004u);
  // After 0x84 fails, 0x9F is tried on its own and fails too. Skipping both bytes as one unit
  // would have left only two -1 entries.
  EXPECT_EQ(d.map, (std::vector<int32_t>{0, -1, -1, -1}));
  // A lead byte before the terminator is one byte that fails.
  EXPECT_EQ(decode(xlit_2022_GetInterface, "a\x82").text, u"a");
  // Two-byte units give one entry each.
  const Decoded k = decode(xlit_2022_GetInterface, "\x82\xA0x\x88\x9F");
  EXPECT_EQ(k.text, u"\u3042x\u4E9C");
  // Five bytes make three units, so only the first three entries are compared. The values count
  // characters, not bytes: "x" is 1.
  EXPECT_EQ((std::vector<int32_t>(k.map.begin(), k.map.begin() + 3)), (std::vector<int32_t>{0, 1, 2}));
  // 0x815F is the backslash.
  EXPECT_EQ(decode(xlit_2022_GetInterface, "\x81\x5F").text, u"\\");
}

TEST(XlitTest, EncodingMapGivesEveryCharactersOutputOffset) {
  const Encoded e = encode(xlit_2022_GetInterface, u"a\u3042\u00E9b");
  // The literal is split because "b" is a hex digit and would otherwise become part of the \xA0
  // escape.
  EXPECT_EQ(e.bytes, "a\x82\xA0" "b");
  // Both entries of a character hold the same value. The hiragana fills output bytes 1 and 2, so
  // "b" is at 3, and the dropped character gives -1 twice.
  EXPECT_EQ(e.map, (std::vector<int32_t>{0, 0, 1, 1, -1, -1, 3, 3}));
}

TEST(XlitTest, PlainOutputTooSmallIsClearedAndAsksForTheSize) {
  const XlitInterface* t = plain(xlit_1252_GetInterface);
  uint8_t out[3] = {'x', 'x', 'x'};
  uint32_t size = 3;  // the result's length: no room for the NUL
  // On overflow the size becomes the full need, 3 characters and the NUL, and the output is made
  // an empty string, so no partial text is left to be mistaken for a result.
  EXPECT_EQ(t->FromUnicode(u"abc", &size, out, nullptr), qx::result(0x83206009));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(out[0], 0);
  uint8_t room[4];
  size = sizeof room;
  EXPECT_EQ(t->FromUnicode(u"abc", &size, room, nullptr), 0u);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(reinterpret_cast<char*>(room), "abc");

  char16_t wide[3];
  size = sizeof wide;  // room for two characters and the NUL
  EXPECT_EQ(plain(xlit_1250_GetInterface)->ToUnicode(reinterpret_cast<const uint8_t*>("ab"), &size, wide, nullptr), 0u);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(wide), u"ab");
  // The same 6 bytes are now one character short: "abc" and its NUL need 8.
  size = sizeof wide;
  EXPECT_EQ(plain(xlit_1250_GetInterface)->ToUnicode(reinterpret_cast<const uint8_t*>("abc"), &size, wide, nullptr),
            qx::result(0x83262009));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(wide[0], 0);
}

TEST(XlitTest, SizedVariantCountsInputAndOutput) {
  const XlitSizedInterface* t = sized(xlit_2022_GetInterface);
  const uint8_t sjis[] = {'a', 0x82, 0xA0, 0x82};  // the last lead byte's trail is yet to come
  char16_t out[8];
  uint32_t in = sizeof sjis, outBytes = sizeof out;
  int32_t map[4];
  EXPECT_EQ(t->ToUnicode(sjis, &in, out, &outBytes, map), 0u);
  // The final lead byte is not counted as consumed, so a caller can present it again together with
  // its trail byte. The output holds two characters and no NUL, 4 bytes.
  EXPECT_EQ(in, 3u);
  EXPECT_EQ(outBytes, 4u);
  EXPECT_EQ(out[1], 0x3042);
  // Overflow: the needed size and the whole input.
  in = sizeof sjis;
  outBytes = 2;
  EXPECT_EQ(t->ToUnicode(sjis, &in, out, &outBytes, nullptr), qx::result(0x83202009));
  EXPECT_EQ(outBytes, 4u);
  // On this failure the count is not what was consumed, so a caller must retry with the whole
  // input and not advance by it.
  EXPECT_EQ(in, uint32_t(sizeof sjis));
  const char16_t text[] = u"ab";
  uint8_t bytes[4];
  in = 4;
  // The input count of 4 leaves out the literal's NUL, and the output count of 2 has none either.
  outBytes = sizeof bytes;
  EXPECT_EQ(sized(xlit_1252_GetInterface)->FromUnicode(text, &in, bytes, &outBytes, nullptr), 0u);
  EXPECT_EQ(outBytes, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 2), "ab");
}

TEST(XlitTest, Utf16ToUcs2DropsSurrogatePairs) {
  const char16_t text[] = u"a\U0001F600b";
  char16_t out[8];
  int32_t map[8];
  uint32_t size = sizeof out;
  EXPECT_EQ(xlit_Utf16ToUcs2(text, &size, out, map), 0x0324A004u);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(out), u"ab");
  // There is one entry per input unit, and both halves of the pair get -1. The value for "b" is 3,
  // its index in the input, although it is second in the output.
  EXPECT_EQ((std::vector<int32_t>(map, map + 4)), (std::vector<int32_t>{0, -1, -1, 3}));
  size = 0;
  EXPECT_EQ(xlit_Utf16ToUcs2(text, &size, nullptr, nullptr), 0x0324A004u);  // a size query
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(xlit_Utf16ToUcs2(nullptr, &size, out, nullptr), qx::result(0x8324A007));
  // A high surrogate that ends a sized input waits for its pair.
  uint32_t in = 4, outBytes = sizeof out;
  EXPECT_EQ(xlit_Utf16ToUcs2Sized(text, &in, out, &outBytes, nullptr), 0u);
  // Only "a" is consumed, 2 of the 4 bytes, and the result is 0 because nothing has been dropped
  // yet.
  EXPECT_EQ(in, 2u);
  EXPECT_EQ(outBytes, 2u);
  // A high surrogate before the terminator drops only itself.
  const char16_t lone[] = {u'x', 0xD800, 0};
  size = sizeof out;
  // The plain variant sees the terminator and knows that no second half can follow, so it drops
  // the surrogate and reports it instead of waiting.
  EXPECT_EQ(xlit_Utf16ToUcs2(lone, &size, out, nullptr), 0x0324A004u);
  EXPECT_EQ(std::u16string(out), u"x");
}

TEST(XlitTest, VersionChoosesTheVariant) {
  void* t = nullptr;
  EXPECT_EQ(xlit_1252_GetInterface(4, &t), 0u);
  EXPECT_EQ(static_cast<const XlitSizedInterface*>(t)->Utf16ToUcs2, xlit_Utf16ToUcs2Sized);
  EXPECT_EQ(static_cast<const XlitSizedInterface*>(t)->reserved[2], 0u);
  // Version 0 is accepted and gives the plain table, just as version 1 does.
  EXPECT_EQ(xlit_1252_GetInterface(0, &t), 0u);
  EXPECT_EQ(static_cast<const XlitInterface*>(t)->Utf16ToUcs2, xlit_Utf16ToUcs2);
  // The CE 5 edition compares the low 8 bits only.
  EXPECT_EQ(xlit_2022_GetInterface(0x104, &t), 0u);
  // With only the low 8 bits compared, 0x104 becomes 4 and selects the sized table in the CE 5
  // edition; elsewhere it gives the plain one.
  EXPECT_EQ(static_cast<const XlitInterface*>(t)->Utf16ToUcs2 == xlit_Utf16ToUcs2, !qx::kCe5);
  EXPECT_NE(std::string(xlit_1252_GetVersionMarker()).find("#TTSVE_VER\n"), std::string::npos);
  EXPECT_NE(std::string(xlit_1252_GetVersionMarker()).find("xlit_1252, 1.02"), std::string::npos);
}

}  // namespace
