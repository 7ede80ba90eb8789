#include <gtest/gtest.h>

#include "sapi/synthesizer/ttseg/ttseg_markup.h"
#include "tests/sapi/synthesizer/ttseg/ttseg_speak_fixture.h"

namespace {

class TtsegMarkupTest : public qtest::SpeakVoicesTest {
 protected:
  // Speaks an SSML document (handed over as UTF-16, as the server's engine
  // object hands over SAPI's raw text) and notes a parameter at the start
  // of every sentence.
  QxResult speakMarkup(const std::u16string& doc, const char* noted = "voice") {
    adapter.text.assign(reinterpret_cast<const char*>(doc.data()), doc.size() * 2);
    adapter.read = 0;
    adapter.clearOutput();
    notes.clear();
    adapter.onPiece = [this, noted] {
      if (adapter.codes.back() == 32 || adapter.codes.back() == 160)
        notes.push_back(std::string(noted) == "pp" ? std::string(self()->pp.key) : current(noted));
      return 0u;
    };
    return ttseg_SpeakEx(instance, nullptr, "application/synthesis+ssml", SafeHandle{});
  }
  std::vector<std::string> notes;
  using Texts = std::vector<std::string>;
};
QOLM_SPEAK_SUITE(TtsegMarkupTest);

TEST_P(TtsegMarkupTest, TextMarksAndNestedVoices) {
  openSpeaking();
  ASSERT_EQ(speakMarkup(u"<?xml version=\"1.0\"?><speak xml:lang=\"en-US\">Hello <mark name=\"a\"/>world."
                        u"<voice gender=\"female\"> Second &amp; sentence.<voice name=\"carl\"><s>Inner</s></voice>"
                        u" Outer.</voice> Back again.</speak>"),
            0u);
  EXPECT_EQ(notes, (Texts{"bert", "anna", "carl", "anna", "bert"}));
  const auto bookmarks = adapter.ofType(kTtsegMarkerBookmark);
  ASSERT_EQ(bookmarks.size(), 1u);
  EXPECT_EQ(bookmarks[0].value, 1u);
  EXPECT_GT(adapter.peak(), 1000);
  EXPECT_EQ(adapter.dones, 1);
  // The markup type was for this speak only.
  EXPECT_EQ(self()->markup, nullptr);
  EXPECT_STREQ(self()->markupKey, "Standard");
  EXPECT_EQ(current("voice"), "bert");
}

TEST_P(TtsegMarkupTest, VoicesByAge) {
  openSpeaking();
  // 12 is an adolescent's age and 61 an elderly one's (the voice in force:
  // kept), 30 an adult's.
  ASSERT_EQ(speakMarkup(u"<speak><voice age=\"12\">Hi.</voice> <voice age=\"61\">Yo.</voice>"
                        u"<voice age=\"30\">Hey.</voice></speak>"),
            0u);
  EXPECT_EQ(notes, (Texts{"carl", "bert", "anna"}));
}

TEST_P(TtsegMarkupTest, LanguagesByIdentifier) {
  openSpeaking();
  struct Case {
    const char16_t* lang;
    const char* language;
  };
  // Five letters match a whole code or an element of a code list; two
  // letters the first two of a code.
  const Case cases[] = {{u"de-DE", "German"}, {u"de", "German"}, {u"en-GB", "English"}, {u"de-AT", "English"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_EQ(speakMarkup(u"<speak>One.<lang xml:lang=\"" + std::u16string(c.lang) + u"\">Zwei drei.</lang></speak>",
                          "language"),
              0u);
    EXPECT_EQ(notes, (Texts{"English", c.language}));
    EXPECT_EQ(current("language"), "English");
  }
}

TEST_P(TtsegMarkupTest, ChineseEncodingsChooseTheirDocumentTypes) {
  openSpeaking("Chinese");
  // An encoding of the simplified family, however it is written.
  for (const char16_t* encoding : {u"GB-2312", u"gb_2312", u"Big5"}) {
    SCOPED_TRACE(std::string(encoding, encoding + 3));
    ASSERT_EQ(speakMarkup(u"<?xml version=\"1.0\" encoding=\"" + std::u16string(encoding) +
                              u"\"?><speak>Ni hao.</speak>",
                          "pp"),
              0u);
    EXPECT_EQ(notes, (Texts{encoding[0] == 'B' ? "pp/text_win950/mnc" : "pp/text_win936/mnc"}));
    EXPECT_STREQ(self()->pp.key, "pp/text/mnc");
  }
}

TEST_P(TtsegMarkupTest, ControlCharactersInTheTextAreNoSequences) {
  openSpeaking();
  ASSERT_EQ(speakMarkup(u"<speak>One &#27;\\Mrk=9\\ two.</speak>"), 0u);
  EXPECT_TRUE(adapter.ofType(kTtsegMarkerBookmark).empty());
  EXPECT_EQ(adapter.dones, 1);
}

}  // namespace
