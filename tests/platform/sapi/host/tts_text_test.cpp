// Text fragments with their states for plain text and for markup, and the
// markup refused with where and why.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_debug.h"
#include "platform/sapi/host/tts_text.h"

namespace {

using sapi::host::SpeakText;

// One fragment a line: action@offset "text" and what of its state differs
// from the default.
std::string render(const SpeakText& t) {
  // eAction indexes this array directly, so the names must stand in the numeric order of the
  // actions, from speak at 0 to tag at 6.
  static const char* kActions[] = {"speak", "silence", "pron", "bookmark", "spell", "section", "tag"};
  std::string out;
  for (const SPVTEXTFRAG* f = t.fragments(); f; f = f->pNext) {
    const SPVSTATE& s = f->State;
    // A fragment is a pointer and a length into a longer text, with no terminator of its own, so
    // the length has to be given here.
    out += std::string(kActions[s.eAction]) + "@" + std::to_string(f->ulTextSrcOffset) + " \"" +
           plat::utf16ToUtf8(std::u16string(f->pTextStart, f->ulTextLen)) + "\"";
    // A level equal to the default leaves no trace in the output. That is how the case with level
    // 300 shows its limit: "d" is expected with no vol at all, which means 100.
    if (s.Volume != 100) out += " vol" + std::to_string(s.Volume);
    if (s.RateAdj) out += " rate" + std::to_string(s.RateAdj);
    if (s.PitchAdj.MiddleAdj) out += " pitch" + std::to_string(s.PitchAdj.MiddleAdj);
    if (s.EmphAdj) out += " emph";
    if (s.SilenceMSecs) out += " " + std::to_string(s.SilenceMSecs) + "ms";
    // The phone ids end with a zero, so they are counted up to it; "h eh l ow" gives phones4.
    if (s.pPhoneIds) {
      size_t n = 0;
      while (s.pPhoneIds[n]) ++n;
      out += " phones" + std::to_string(n);
    }
    if (s.ePartOfSpeech) out += " pos" + std::to_string(s.ePartOfSpeech);
    // The state holds the language as a number while the markup writes it in hexadecimal: langid
    // 809 is 0x809, printed as lang2057.
    if (s.LangID != 0x409) out += " lang" + std::to_string(s.LangID);
    if (s.Context.pCategory) {
      out += " as:" + plat::utf16ToUtf8(s.Context.pCategory);
      if (s.Context.pBefore) out.append("<").append(plat::utf16ToUtf8(s.Context.pBefore));
    }
    out += "\n";
  }
  return out;
}

// Plain text is not parsed, so tags and entities come through as typed. An empty text has no
// fragments, and the list is then a null pointer.
TEST(SpeakTextPlain, IsOneSpeakFragmentOfTheWholeText) {
  const auto t = sapi::host::plainText(u"Hello <b>world</b> &amp;", 0x409);
  EXPECT_EQ(render(*t), "speak@0 \"Hello <b>world</b> &amp;\"\n");
  EXPECT_EQ(t->fragments()->pTextStart, t->text().data()) << "it points into the application's text";
  EXPECT_EQ(sapi::host::plainText(u"", 0x409)->fragments(), nullptr);
}

struct Case {
  const char16_t* markup;
  std::string fragments;
};

// Offsets count char16_t units of the markup as written, tags included: "Hello " and <emph> take
// six each, so "world" stands at 12. A bookmark's offset is that of its attribute value, 39 for
// "42 start". An empty <volume/> holds until its enclosing element ends, so "b" gets 20 and " c "
// is back at the default. A relative rate of -10 within -3 comes out as -10, not -13.
TEST(SpeakTextMarkup, GivesEachRunOfTextItsStateAndEachTagItsFragment) {
  const Case cases[] = {
      {u"Hello <emph>world</emph>", "speak@0 \"Hello \"\nspeak@12 \"world\" emph\n"},
      {u"<volume level=\"50\">a <volume level='20'/>b</volume> c <volume level=\"300\">d</volume>",
       "speak@19 \"a \" vol50\nspeak@41 \"b\" vol20\nspeak@51 \" c \"\nspeak@74 \"d\"\n"},
      {u"<rate absspeed=\"-3\">x<rate speed=\"-10\">y</rate></rate><pitch middle=\"4\">z</pitch>",
       "speak@20 \"x\" rate-3\nspeak@39 \"y\" rate-10\nspeak@72 \"z\" pitch4\n"},
      {u"a<silence msec=\"300\"/>b<bookmark mark=\"42 start\"/>",
       "speak@0 \"a\"\nsilence@1 \"\" 300ms\nspeak@22 \"b\"\nbookmark@39 \"42 start\"\n"},
      {u"<spell>ABC</spell> <pron sym=\"h eh l ow\">hello</pron><pron sym=\"b ay\"/>",
       "spell@7 \"ABC\"\npron@41 \"hello\" phones4\npron@53 \"\" phones2\n"},
      {u"<context id=\"number_digit\" before=\"x\">1234</context><partofspeech part=\"noun\">record</partofspeech>",
       "speak@38 \"1234\" as:number_digit<x\nspeak@78 \"record\" pos4096\n"},
      {u"<QOLM CSPP=\"db1\">abc</QOLM> <x a='>'/>",
       "tag@0 \"<QOLM CSPP=\"db1\">\"\nspeak@17 \"abc\"\ntag@20 \"</QOLM>\"\ntag@28 \"<x a='>'/>\"\n"},
      {u"AT&amp;T &lt;b&gt; &#65;&#x42;", "speak@0 \"AT&T <b> AB\"\n"},
      {u"<?xml version=\"1.0\"?>\n<sapi><p>one</p><!-- not <this> --><s>two</s></sapi>\n",
       "section@28 \"\"\nspeak@31 \"one\"\nsection@57 \"\"\nspeak@60 \"two\"\n"},
      {u"<lang langid=\"809\">colour</lang> <voice required=\"Name=x\">x</voice>",
       "speak@19 \"colour\" lang2057\nspeak@58 \"x\"\n"},
      {u"<bookmark mark=\"a&amp;b\"/>", "bookmark@16 \"a&b\"\n"},
      {u"   \n ", ""},
  };
  for (const Case& c : cases) {
    sapi::host::MarkupError e;
    const auto t = sapi::host::parseMarkup(c.markup, 0x409, &e);
    // This has to be an assertion, since the next line dereferences t; the parser's own message
    // tells why a case failed.
    ASSERT_TRUE(t) << plat::utf16ToUtf8(c.markup) << ": " << e.message;
    EXPECT_EQ(render(*t), c.fragments) << plat::utf16ToUtf8(c.markup);
  }
}

TEST(SpeakTextMarkup, PointsIntoTheApplicationsTextWhereItStandsAsWritten) {
  sapi::host::MarkupError e;
  const auto t = sapi::host::parseMarkup(u"one <emph>two</emph> a&amp;b", 0x409, &e);
  // The count is asserted first because the lines below index fragments 1 and 2.
  ASSERT_EQ(t->count(), 3u);
  EXPECT_EQ((*t)[1].pTextStart, t->text().data() + 10);
  EXPECT_NE((*t)[2].pTextStart, t->text().data() + 20) << "a decoded copy";
  EXPECT_EQ((*t)[2].ulTextSrcOffset, 20u);
}

struct Bad {
  const char16_t* markup;
  int line, column;
  std::string message;
};

// Faults in a tag as a whole are placed at its '<', and faults in an attribute at its value: level
// "loud" begins at column 16. An unknown phone is also placed at the start of the value, not at
// the phone. In the last case the open quote takes in the '>', so the tag never ends.
TEST(SpeakTextMarkup, RefusesMarkupThatIsNotWellFormed) {
  const Bad cases[] = {
      {u"a < b", 1, 3, "a '<' that starts no tag (write &lt;)"},
      {u"<emph>a</volume>", 1, 8, "</volume> without <volume>"},
      {u"a\n  <emph", 2, 3, "a tag that does not end"},
      {u"<volume>a</volume>", 1, 1, "<volume> needs level"},
      {u"<volume level=\"loud\">a</volume>", 1, 16, "<volume>: level \"loud\" is not a number"},
      {u"<volume lvl=\"3\">", 1, 14, "<volume> takes no attribute lvl"},
      {u"<rate absspeed=\"1\" speed=\"2\">", 1, 1, "<rate> needs absspeed or speed"},
      {u"<volume level=50>", 1, 15, "<volume>: the value of level is not in quotes"},
      {u"<pron sym=\"h zz\">a</pron>", 1, 12, "<pron>: unknown phone \"zz\""},
      {u"<lang langid=\"407\"><pron sym=\"h\"/></lang>", 1, 20, "<pron>: no phone set for language 1031"},
      {u"<partofspeech part=\"adverb\">", 1, 21, "<partofspeech>: an unknown part"},
      {u"tom &amp jerry", 1, 5, "an entity without its ';'"},
      {u"&nbsp;", 1, 1, "unknown entity &nbsp;"},
      {u"&#xD800;", 1, 1, "a character reference that names no character"},
      {u"<!-- never closed", 1, 1, "a comment that does not end"},
      {u"<!DOCTYPE x>", 1, 1, "declarations are not taken"},
      {u"<bookmark/>", 1, 1, "<bookmark> needs mark"},
      {u"<unknown a=\"b>", 1, 1, "a tag that does not end"},
  };
  for (const Bad& c : cases) {
    // A fresh error for each case keeps an earlier message or position from passing for this
    // one's.
    sapi::host::MarkupError e;
    EXPECT_FALSE(sapi::host::parseMarkup(c.markup, 0x409, &e)) << plat::utf16ToUtf8(c.markup);
    EXPECT_EQ(e.message, c.message) << plat::utf16ToUtf8(c.markup);
    EXPECT_EQ(e.line, c.line) << plat::utf16ToUtf8(c.markup);
    EXPECT_EQ(e.column, c.column) << plat::utf16ToUtf8(c.markup);
  }
}

}  // namespace
