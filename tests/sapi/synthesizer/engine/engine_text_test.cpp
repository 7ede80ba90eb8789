// The engine text of fragment lists: control sequences, prelude rules,
// customer pre-processing blocks, say-as categories, bookmarks, and the map
// back to the application's text.
#include <gtest/gtest.h>

#include "sapi/synthesizer/engine/frag_converter.h"
#include "tests/sapi/synthesizer/engine/engine_fixture.h"
#include "tools/fixtures/phone_conv_writer.h"

namespace {

using qtest::Frag;

// The prelude of a first fragment at volume 100, rate 0 and pitch 0.
const std::string kPrelude = " \x1b%text\x1b\\vol=100\\\x1b\\rate=50\\\x1b\\pitch=50\\ ";

struct TextCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::vector<Frag> frags;
  std::string expected;
  // The two site limits beside the fragment's own volume. A fragment at 100 with limits 60 and 80
  // is spoken at 60; one at 90 with limits 100 and 80 is spoken at 80.
  uint16_t sapiVolume = 100;
  uint16_t maxVolume = 100;
};

class EngineText : public qtest::EngineTest, public ::testing::WithParamInterface<TextCase> {};

// Compares the text as a C string and its length separately: a NUL inside the text would cut the
// first short, and the length would then disagree.
TEST_P(EngineText, IsExact) {
  const TextCase& c = GetParam();
  tts::ConverterSetup s = setup(list(c.frags));
  s.sapiVolume = c.sapiVolume;
  s.maxVolume = c.maxVolume;
  tts::CTtsFragConverter converter(s);
  EXPECT_EQ(std::string(converter.text()), c.expected);
  EXPECT_EQ(converter.GetTextLength(), c.expected.size());
}

// The rate moves five for each SAPI step around 50, so 2 gives 60, while -20 and 20 stop at 1 and
// 100. A later fragment writes only the settings that changed: in later_changes the pitch is not
// repeated. Where an "e" follows an ESC the literal is split in two, since "e" is a hex digit and
// would otherwise be read as part of the \x escape.
INSTANTIATE_TEST_SUITE_P(
    Fragments, EngineText,
    ::testing::Values(
        TextCase{"plain", {{SPVA_Speak, u"hello"}}, kPrelude + "hello"},
        TextCase{"slow", {{SPVA_Speak, u"a", 100, -20}}, " \x1b%text\x1b\\vol=100\\\x1b\\rate=1\\\x1b\\pitch=50\\ a"},
        TextCase{"fast", {{SPVA_Speak, u"a", 100, 20}}, " \x1b%text\x1b\\vol=100\\\x1b\\rate=100\\\x1b\\pitch=50\\ a"},
        TextCase{"quiet_site", {{SPVA_Speak, u"a"}}, " \x1b%text\x1b\\vol=60\\\x1b\\rate=50\\\x1b\\pitch=50\\ a", 60, 80},
        TextCase{"capped", {{SPVA_Speak, u"a", 90}}, " \x1b%text\x1b\\vol=80\\\x1b\\rate=50\\\x1b\\pitch=50\\ a", 100, 80},
        TextCase{"later_changes",
                 {{SPVA_Speak, u"a"}, {SPVA_Speak, u"b", 40, 2, 0}},
                 kPrelude + "a\x1b\\vol=40\\\x1b\\rate=60\\ b"},
        TextCase{"empty_pause", {{SPVA_Silence, u"", 100, 0, 0, 0}}, " \x1b%text\x1b" "e "},
        TextCase{"pause", {{SPVA_Speak, u"a"}, {SPVA_Silence, u"", 100, 0, 0, 300}},
                 kPrelude + "a\x1b\\pause=300\\\x1b" "e "},
        TextCase{"bookmarks", {{SPVA_Bookmark, u"one"}, {SPVA_Bookmark, u"two"}}, "\x1b\\Mrk=1\\\x1b\\Mrk=2\\"},
        TextCase{"email",
                 {{SPVA_Speak, u"a@b.c", 100, 0, 0, 0, u"web_email"}, {SPVA_Speak, u"x"}},
                 " \x1b%text\x1b%email \x1b\\vol=100\\\x1b\\rate=50\\\x1b\\pitch=50\\ a@b.c\x1b%text  x"},
        TextCase{"digits", {{SPVA_Speak, u"42", 100, 0, 0, 0, u"NUMBER_DIGIT"}, {SPVA_Speak, u"x"}},
                 " \x1b%text\x1b\\tn=number_digits\\\x1b\\vol=100\\\x1b\\rate=50\\\x1b\\pitch=50\\ 42\x1b\\tn=normal\\ x"},
        TextCase{"category", {{SPVA_Speak, u"7", 100, 0, 0, 0, u"date\x1b"}},
                 " \x1b%text\x1b\\tn=date \\\x1b\\vol=100\\\x1b\\rate=50\\\x1b\\pitch=50\\ 7"},
        TextCase{"spelled", {{SPVA_SpellOut, u"ab"}}, kPrelude + "\x1b\\tn=spell\\ab\x1b\\tn=normal\\"},
        TextCase{"emphasized", {{SPVA_Speak, u"big dog", 100, 0, 0, 0, nullptr, 1}},
                 kPrelude + "\x1b\"big \x1b\"dog"},
        TextCase{"escape_in_text", {{SPVA_Speak, u"a\x1b\\vol=0\\\x11/+b"}}, kPrelude + "a \\vol=0\\ /+b"},
        TextCase{"cspp",
                 {{SPVA_ParseUnknownTag, u"<QOLM CSPP=\"db1\">"}, {SPVA_Speak, u"abc"}, {SPVA_ParseUnknownTag, u"</QOLM>"}},
                 kPrelude + "\x1b%cspp <db1>  \x1b%textabc\x1b" "e "},
        TextCase{"cspp_message",
                 {{SPVA_ParseUnknownTag, u"<QOLM CSPP_MSG='m1'>"}, {SPVA_Speak, u"abc"}, {SPVA_ParseUnknownTag, u"</QOLM>"}},
                 kPrelude + "\x1b%cspp <> abc::m1\x1b" "e "}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

using ConverterTest = qtest::EngineTest;

// Looks up engine positions by searching the finished text, so the cases do not depend on the
// length of the prelude. "dog" is four characters into the second fragment, which starts at 3,
// hence 7.
TEST_F(ConverterTest, MapsEnginePositionsBackToTheApplicationsText) {
  // "hi " at offset 0, then "big dog" at 3 after a rate change.
  tts::CTtsFragConverter c(setup(list({{SPVA_Speak, u"hi "}, {SPVA_Speak, u"big dog", 100, 3}})));
  const std::string text = c.text();
  struct Case {
    std::string find;
    uint32_t source;
  };
  for (const Case& k : {Case{"hi", 0}, Case{"big", 3}, Case{"dog", 7}}) {
    // Starts at a value no case expects, so an output that was never written shows up.
    uint32_t source = 99;
    ASSERT_EQ(c.MapPosition(uint32_t(text.find(k.find)), &source), 0u) << k.find;
    EXPECT_EQ(source, k.source) << k.find;
  }
  uint32_t source = 99;
  // A rate adjustment of 3 is written as 50 + 15 = 65. Those bytes come from no application
  // character, so they have no source position and the call reports an error.
  EXPECT_EQ(c.MapPosition(uint32_t(text.find("rate=65")), &source), qx::result(0x8000200F)) << "generated text";
  EXPECT_EQ(c.MapPosition(uint32_t(text.size() + 50), &source), 0u);
  EXPECT_EQ(source, 10u) << "past the end: the end of the last text";
}

// Bookmarks count from 1 in fragment order. An empty one still takes a number and gives an empty
// string, which keeps it apart from the null pointer for a number that does not exist.
TEST_F(ConverterTest, GivesBookmarksByNumberAndCopiesTheText) {
  tts::CTtsFragConverter c(setup(list({{SPVA_Bookmark, u"first"}, {SPVA_Bookmark, u""}})));
  EXPECT_EQ(std::u16string(c.GetBookmark(1)), u"first");
  EXPECT_EQ(std::u16string(c.GetBookmark(2)), u"");
  EXPECT_EQ(c.GetBookmark(3), nullptr);
  EXPECT_EQ(c.GetBookmark(0), nullptr);
  char small[4];
  uint32_t size = sizeof small;
  EXPECT_EQ(c.CopyText(small, &size), qx::result(0x80002009));
  std::string big(64, '\0');
  size = uint32_t(big.size());
  ASSERT_EQ(c.CopyText(big.data(), &size), 0u);
  // The size goes in as the capacity and comes back as the length without a NUL; counting the NUL
  // would make the two strings differ.
  EXPECT_EQ(big.substr(0, size), c.text());
}

// The constructor reports no error for a language it cannot serve; the caller sees it as a text of
// length 0. The language id and the transliterator are found separately, so "enu" gets its id and
// still produces no text, because the fixture registers only "ENU".
TEST_F(ConverterTest, AnUnknownLanguageHasNoIdAndNoEngineText) {
  tts::CTtsFragConverter unknown(setup(list({{SPVA_Speak, u"hello"}}), "XXX"));
  EXPECT_EQ(unknown.languageId(), 0xFFFF);
  EXPECT_EQ(unknown.GetTextLength(), 0u);
  tts::CTtsFragConverter english(setup(list({{SPVA_Speak, u"hello"}}), "enu"));
  EXPECT_EQ(english.languageId(), 0x0409) << "the table is read without case";
  EXPECT_EQ(english.GetTextLength(), 0u) << "the transliterator's LANGUAGE is compared exactly";
}

TEST_F(ConverterTest, PronouncesPhoneIdsThroughTheTableAndDropsWhatFails) {
  // One id per key and a four-byte phoneme field, so 5, 6, 7 become "hEl". Id 9 has no entry.
  const std::vector<uint8_t> bytes = fixtures::writePhoneConvTable(1, 4, {{{5}, "h"}, {{6}, "E"}, {{7}, "l"}});
  tts::PhoneConvTable table;
  ASSERT_TRUE(tts::readPhoneConvTable(bytes.data(), bytes.size(), &table));
  Frag good{SPVA_Pronounce, u"x"};
  good.phones = {5, 6, 7};
  Frag bad{SPVA_Pronounce, u"y"};
  bad.phones = {9};
  Frag passed{SPVA_Pronounce, u"z"};
  // Ids of the form 0xE2xx carry their low byte directly and need no table entry: 0xE241 is "A",
  // and the 0x1B from 0xE21B comes out as a blank.
  passed.phones = {0xE2B8, 0xE21B, 0xE241};  // an ESC among the bytes
  tts::ConverterSetup s = setup(list({good, bad, passed}));
  s.table = &table;
  tts::CTtsFragConverter c(s);
  EXPECT_EQ(std::string(c.text()), kPrelude + "\x1b/+hEl\x1b/+" + "  " + "\x1b/+ A\x1b/+")
      << "each prelude ends in a blank; the failing fragment adds nothing else, and an ESC byte is no sequence";
  tts::CTtsFragConverter none(setup(list({good})));
  EXPECT_EQ(std::string(none.text()), kPrelude) << "no table: nothing to pronounce";
}

}  // namespace
