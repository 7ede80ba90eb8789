// The two position maps (gaps of application text in the working text,
// engine bytes of each working character), the phone-set table and its
// conversions, and the heap strings and lists.
#include <gtest/gtest.h>

#include "runtime/qx_edition.h"
#include "sapi/synthesizer/engine/heap_string.h"
#include "sapi/synthesizer/engine/index_tracking.h"
#include "sapi/synthesizer/engine/phone_conv.h"
#include "sapi/synthesizer/engine/tts_xlit.h"
#include "tests/sapi/synthesizer/engine/engine_fixture.h"
#include "tools/fixtures/phone_conv_writer.h"

namespace {

using MapsTest = qtest::EngineTest;

// AddGap takes the application offset, the working position and the length. The first gap covers
// working positions 0 to 4, the second 8 to 10.
TEST_F(MapsTest, GapsMapWorkingPositionsToTheApplicationsOffsets) {
  tts::CIndexTracking empty(heap);
  uint32_t source = 0;
  EXPECT_EQ(empty.Map(0, &source), qx::result(0x8000200F));
  tts::CIndexTracking t(heap);
  t.AddGap(10, 0, 5);
  t.AddGap(20, 8, 3);
  struct Case {
    uint32_t p;
    QxResult result;
    uint32_t source;
  };
  // 2 gives 10 + 2 = 12 and 9 gives 20 + 1 = 21. Position 6 lies between the gaps and has no
  // source; 20 is past both and gives the end of the last, 20 + 3 = 23.
  for (const Case& c : {Case{2, 0, 12}, Case{6, qx::result(0x8000200F), 0}, Case{9, 0, 21}, Case{20, 0, 23}}) {
    source = 0;
    EXPECT_EQ(t.Map(c.p, &source), c.result) << c.p;
    EXPECT_EQ(source, c.source) << c.p;
  }
}

// The ideograph has no 1252 byte, so "c" is output position 2 but text index 3. The search stops
// at the character without output, so positions 2 and 3 both give index 2.
TEST_F(MapsTest, ACharacterWithoutOutputMatchesEveryLaterPosition) {
  tts::CTtsXlit x;
  ASSERT_EQ(x.Open(broker, heap, {}, "ENU"), 0u);
  ASSERT_TRUE(x.ready());
  const std::u16string text = u"ab\u4e00cd";
  std::vector<uint8_t> out(2 * text.size() + 1);
  x.Convert(text.c_str(), uint32_t(text.size()), out.data(), uint32_t(out.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data())), "abcd");
  for (uint32_t p : {0u, 1u, 2u, 3u}) {
    uint32_t index = 99;
    x.FindPosition(p, &index);
    EXPECT_EQ(index, p < 2 ? p : 2u) << p;
  }
  tts::CTtsXlit none;
  // Open succeeds even when the broker has no transliterator for the language, so ready() must be
  // asked as well.
  ASSERT_EQ(none.Open(broker, heap, {}, "DEU"), 0u);
  EXPECT_FALSE(none.ready());
}

struct ConvCase {
  // Without the closing 0, which the check adds before converting.
  std::vector<SPPHONEID> ids;
  QxResult result;
  std::string phonemes;
};

TEST_F(MapsTest, PhoneIdsBecomeEnginePhonemesByTheLongestKnownKey) {
  // Keys hold up to two ids. 5, 7, 6 must give "bc": taking "a" for the 5 first would leave a 7
  // that starts no key.
  const std::vector<uint8_t> abc = fixtures::writePhoneConvTable(2, 4, {{{5}, "a"}, {{5, 7}, "b"}, {{6}, "c"}});
  const std::vector<uint8_t> onlyPair = fixtures::writePhoneConvTable(2, 4, {{{5, 7}, "b"}});
  tts::PhoneConvTable t1, t2;
  ASSERT_TRUE(tts::readPhoneConvTable(abc.data(), abc.size(), &t1));
  ASSERT_TRUE(tts::readPhoneConvTable(onlyPair.data(), onlyPair.size(), &t2));
  // On success the caller owns the output and frees it on the same heap; on failure the pointer
  // stays null. The size counts the closing NULs, so the expected strings are built with explicit
  // lengths.
  const auto check = [&](const tts::PhoneConvTable* t, const ConvCase& c, int kind) {
    std::vector<SPPHONEID> ids = c.ids;
    ids.push_back(0);
    char* out = nullptr;
    uint32_t size = 0;
    int got = 0;
    EXPECT_EQ(tts::ConvertPhonemes(heap, t, ids.data(), &out, &size, &got), c.result);
    if (c.result == 0) {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(std::string(out, size), c.phonemes);
      EXPECT_EQ(got, kind);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    if (out) heap_Free(heap, out);
  };
  check(&t1, {{5, 7, 6}, 0, std::string("bc\0\0", 4)}, tts::kPhonemesByTable);
  check(&t1, {{5, 6}, 0, std::string("ac\0\0", 4)}, tts::kPhonemesByTable);
  check(&t1, {{}, 0, std::string("\0\0", 2)}, tts::kPhonemesByTable);
  check(&t1, {{7}, qx::result(0x80002014), ""}, 0);
  // 5 starts a key here but completes none, which gives a different error from an id that starts
  // no key, like the 7 above.
  check(&t2, {{5}, qx::result(0x80002100), ""}, 0);
  check(nullptr, {{5}, qx::result(0x80002014), ""}, 0);
  // Without a table the first id picks the kind: 0xE2B8 pass two, closed by two NULs, and 0xE2B9
  // pass one, closed by one. The ids after it must be of the form 0xE2xx, so 0x0041 is refused.
  check(nullptr, {{0xE2B8, 0xE241, 0xE242}, 0, std::string("AB\0\0", 4)}, tts::kPhonemesPassTwo);
  check(nullptr, {{0xE2B9, 0xE241}, 0, std::string("A\0", 2)}, tts::kPhonemesPassOne);
  check(nullptr, {{0xE2B8, 0x0041}, qx::result(0x80002100), ""}, 0);
  check(nullptr, {{0x9000}, qx::result(0x80002100), ""}, 0);

  uint32_t entry = 0;
  EXPECT_EQ(tts::ReversePhoneLookup(&t1, "c", &entry), 0u);
  EXPECT_EQ(t1.id(entry, 0), 6);
  EXPECT_EQ(tts::ReversePhoneLookup(&t1, "x", &entry), qx::result(0x80002014));
  EXPECT_EQ(tts::ReversePhoneLookup(nullptr, "c", &entry), QxResult(-1));
}

TEST_F(MapsTest, ATableWhoseCountsDoNotFitItsBytesIsRefused) {
  std::vector<uint8_t> good = fixtures::writePhoneConvTable(1, 4, {{{5}, "a"}, {{6}, "b"}});
  tts::PhoneConvTable t;
  EXPECT_TRUE(tts::readPhoneConvTable(good.data(), good.size(), &t));
  EXPECT_FALSE(tts::readPhoneConvTable(good.data(), good.size() - 1, &t)) << "short";
  EXPECT_FALSE(tts::readPhoneConvTable(good.data(), 15, &t)) << "no header";
  std::vector<uint8_t> huge = good;
  huge[6] = 0xFF;  // a count of millions
  EXPECT_FALSE(tts::readPhoneConvTable(huge.data(), huge.size(), &t));
  std::vector<uint8_t> open = good;
  // After the 16-byte header come two bytes of id, then the four-byte field, so filling bytes 18
  // to 21 leaves it no room for a NUL.
  for (size_t i = 16 + 2; i < 16 + 6; ++i) open[i] = 'x';  // the first phoneme field without its NUL
  EXPECT_FALSE(tts::readPhoneConvTable(open.data(), open.size(), &t));
  // The first read filled this table, so a refused read must clear it and not leave the earlier
  // entries behind.
  EXPECT_EQ(t.entries, nullptr);
}

TEST_F(MapsTest, HeapStringsGrowCompareAndCopy) {
  tts::CWHeapStr a(heap);
  EXPECT_EQ(a.Length(), 0u);
  EXPECT_TRUE(a.Equals(nullptr)) << "no text compares as empty";
  a.Set(u"Ab");
  // Only the appended part is lowered; the "A" from Set keeps its case.
  a.AppendLower(u"CD");
  a.AppendChar(u'!');
  a.AppendNarrow("\xE9");
  EXPECT_EQ(std::u16string(a.c_str()), u"Abcd!\u00e9");
  a.Append(nullptr);
  a.Append(u"", 0);
  tts::CWHeapStr b(a);
  EXPECT_TRUE(b.Equals(a));
  b = b;
  tts::CWHeapStr c;
  c = a;
  EXPECT_EQ(c.heap(), heap) << "a string without heap takes the other's";
  c.SetChar(u'x');
  EXPECT_TRUE(c.NotEquals(a.c_str()));
  // Makes the next heap request fail, which is the one Reserve needs in order to grow.
  failNextAllocation(1);
  c.Reserve(1000);
  EXPECT_EQ(std::u16string(c.c_str()), u"x") << "a failed growth leaves the string";
}

}  // namespace
