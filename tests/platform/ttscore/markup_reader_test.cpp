/*
 * Checks the reader that turns a marked-up document, handed over as raw bytes, into a queue of
 * text and change events. Marks, breaks and say-as become escape sequences inside the text, while
 * language, voice and document type become events of their own and split the text around them. The
 * helpers flatten the events into strings, so that a whole document is compared at once.
 */
#include <gtest/gtest.h>

#include "platform/ttscore/markup_reader.h"

namespace {

using ttscore::MarkupEvent;

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

// The events in short: text in quotes, changes as <kind>:<value>:<text>.
std::vector<std::string> shown(const std::deque<MarkupEvent>& events) {
  std::vector<std::string> out;
  for (const MarkupEvent& e : events) {
    out.push_back(e.kind == MarkupEvent::kText
                      ? std::string("'").append(narrow(e.text)).append("'")
                      : std::to_string(e.change) + ":" + std::to_string(e.value) + ":" + narrow(e.text));
  }
  return out;
}

// Passes the UTF-16 units on as bytes in memory order, two for each unit.
std::string wide(const std::u16string& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

TEST(MarkupReaderTest, TextAndChangesInDocumentOrder) {
  // Marks are numbered in order of appearance, so "x" becomes 1 and "y" 2. Closing a voice that
  // had attributes gives 23, but a voice without attributes gives no event at either end.
  const std::u16string doc =
      u"<?xml version=\"1.0\" encoding='GB2312'?><!-- a <comment> --><speak xml:lang=\"en-US\">"
      u"Tom &amp; Jerry &lt;3 &#65;&#x42;<mark name=\"x\"/> said <break time=\"2s\"/>hi."
      u"<voice gender=\"female\"><s>She</s><voice name=\"carl\">He</voice></voice>"
      u"<voice/><voice>none</voice><doctype name=\"EMail\"/>"
      u"<say-as interpret-as=\"characters\">AB</say-as><break strength=\"weak\"/><mark name=\"y\"/>"
      u"<lang xml:lang=\"de\">Hallo</lang><voice age=\"70\">Old</voice><voice variant=\"2\">V</voice>"
      u"<voice gender=\"neutral\">N</voice></speak>";
  const auto events = shown(ttscore::readMarkup(wide(doc)));
  const std::vector<std::string> expected = {
      "38:0:GB2312",
      "1:0:en-US",
      "'Tom & Jerry <3 AB\x1b\\Mrk=1\\ said \x1b\\pause=2000\\hi.'",
      "19:2:",
      "'\n\nShe\n\n'",
      "22:0:carl",
      "'He'",
      "23:0:",
      "23:0:",
      "'none'",
      "2:0:EMail",
      "'\x1b\\tn=spell\\AB\x1b\\tn=normal\\\x1b\\pause=200\\\x1b\\Mrk=2\\'",
      "1:0:de",
      "'Hallo'",
      "20:70:",
      "'Old'",
      "23:0:",
      "21:2:",
      "'V'",
      "23:0:",
      "19:3:",
      "'N'",
      "23:0:",
  };
  EXPECT_EQ(events, expected);
}

TEST(MarkupReaderTest, InputFormsAndWhatTheTextCannotCarry) {
  // 8-bit input; control characters (an ESC among them) become blanks; an
  // unclosed tag ends the text.
  EXPECT_EQ(shown(ttscore::readMarkup("<speak>a\x1b\\Mrk=1\\&#27;b<oops")),
            (std::vector<std::string>{"'a \\Mrk=1\\ b'"}));
  // UTF-16 with a byte-order mark; long text in pieces of 2000 units.
  const std::u16string bom = u"\xFEFF" + std::u16string(4500, u'x');
  // The byte-order mark is not counted as text: 4500 units give 2000, 2000 and 500.
  const auto events = ttscore::readMarkup(wide(bom));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].text.size(), 2000u);
  EXPECT_EQ(events[2].text.size(), 500u);
  EXPECT_TRUE(ttscore::readMarkup("").empty());
  EXPECT_TRUE(ttscore::readMarkup("<speak>  </speak>").empty());
}

}  // namespace
