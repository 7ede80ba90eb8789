// The text-to-speech host driving the mock voice: set-up from the token,
// a speak call's fragments, audio and events, the actions scheduled on the
// site, a failing write, and events the site refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/atl/atl_comptr.h"
#include "platform/plat_debug.h"
#include "platform/sapi/host/tts_host.h"
#include "tests/platform/sapi/sapi_fixture.h"

namespace {

using sapi::host::TtsHost;

// Has the text-to-speech host speak through a mock voice and compares the voice's log with the
// audio and events the host kept. SetUp opens the voice for every test, which leaves two entries
// in the log, so tests read from entry 2 to see only the speaking. Text goes in as parsed markup
// or plain text. Actions and faults have to be set on the host before speak, and they take effect
// at byte offsets or write counts.
class TtsHostTest : public qtest::SapiTest {
 protected:
  void SetUp() override {
    SapiTest::SetUp();
    std::string why;
    ASSERT_EQ(host.open(qtest::kMockVoiceToken, &why), S_OK) << why;
    voice = mock::MockTtsEngine::of(host.engine());
  }
  // Parses in the voice's language, so the host must be open. On a parse error it records a
  // failure and returns null.
  std::unique_ptr<sapi::host::SpeakText> markup(const char16_t* text) {
    sapi::host::MarkupError e;
    auto t = sapi::host::parseMarkup(text, host.language(), &e);
    EXPECT_TRUE(t) << e.message;
    return t;
  }
  std::string log(size_t from = 0) {
    std::string out;
    for (size_t i = from; i < voice->log.size(); ++i) out += voice->log[i] + "\n";
    return out;
  }
  // Writes each event as id@byte offset:lParam/wParam, followed by its text in quotes if it has
  // one.
  std::string events() {
    std::string out;
    for (const auto& e : host.events()) {
      out += std::to_string(e.event.eEventId) + "@" + std::to_string(e.event.ullAudioStreamOffset) + ":" +
             std::to_string(e.event.lParam) + "/" + std::to_string(e.event.wParam);
      if (!e.text.empty()) out.append("\"").append(plat::utf16ToUtf8(e.text)).append("\"");
      out += " ";
    }
    return out;
  }

  TtsHost host;
  mock::MockTtsEngine* voice = nullptr;
};

TEST_F(TtsHostTest, SetsTheVoiceUpFromItsToken) {
  EXPECT_EQ(log(), "SetObjectToken\nGetOutputFormat\n");
  EXPECT_EQ(voice->voiceName, "mockvoice");
  EXPECT_EQ(host.format().nSamplesPerSec, mock::kVoiceRate);
  EXPECT_EQ(host.language(), 0x409);
}

TEST_F(TtsHostTest, SpeaksTheFragmentsAndKeepsAudioAndEvents) {
  const auto text = markup(u"Press <emph>one</emph><silence msec=\"10\"/><bookmark mark=\"7 done\"/>");
  ASSERT_EQ(host.speak(*text, SPF_NLP_SPEAK_PUNC), S_OK);
  // The number after @ is the character offset in the markup source, tags included. "Press " takes
  // 6 and its emph tag 6 more, so "one" is at 12. The bookmark's 58 points at the mark's text, not
  // at its tag.
  EXPECT_EQ(log(2), "Speak flags=64\nfrag 0 @0 \"Press \"\nfrag 0 @12 \"one\"\nfrag 1 @22 \"\"\nfrag 3 @58 \"7 done\"\n");
  // Nine spoken characters, the space included, and 220 samples for the silence, at two bytes a
  // sample.
  const uint64_t words = (6 + 3) * mock::kSamplesPerChar * 2, silence = 220 * 2;
  ASSERT_EQ(host.speaks().size(), 1u);
  EXPECT_EQ(host.speaks()[0].bytes, words + silence);
  EXPECT_EQ(host.audio().size(), words + silence);
  // Word events carry source position and length, as 12/3 for "one". That word starts at byte
  // 1200, after the six characters of "Press ".
  EXPECT_EQ(events(), "7@0:0/0 5@0:0/5 5@1200:12/3 4@" + std::to_string(words + silence) + ":0/0\"7 done\" ");
  EXPECT_TRUE(host.protocolErrors().empty());
}

TEST_F(TtsHostTest, AnswersThePollsWithTheActionsScheduled) {
  const auto text = markup(u"one <p/>two <p/>three <p/>four");
  host.scheduleActions({0, SPVES_RATE | SPVES_VOLUME, -4, 30, 0});
  host.scheduleActions({1000, SPVES_SKIP, 0, 100, 2});
  host.scheduleActions({2000, SPVES_ABORT, 0, 100, 0});
  ASSERT_EQ(host.speak(*text), S_OK);
  // At 200 bytes a character, "two " ends at 1600, past 1000, so the skip follows it. "three "
  // ends at 2800, past 2000, so the abort comes before "four".
  EXPECT_EQ(log(2),
            "Speak flags=0\nrate -4\nvolume 30\nfrag 0 @0 \"one \"\nfrag 5 @4 \"\"\nfrag 0 @8 \"two \"\n"
            "skip 2\nfrag 5 @12 \"\"\nfrag 0 @16 \"three \"\nabort\n");
  EXPECT_EQ(host.speaks()[0].completedSkips, (std::vector<int32_t>{2}));
  // A new call starts with none of them pending; the schedule runs again.
  host.clearActions();
  ASSERT_EQ(host.speak(*text), S_OK);
  // Audio piles up over calls, so the second starts where the first ended.
  EXPECT_EQ(host.speaks()[1].firstByte, host.speaks()[0].bytes);
  // Looks for an abort after the second Speak entry, since the first call's is still in the log.
  EXPECT_EQ(log().find("abort", log().find("Speak flags=0", log().find("abort"))), std::string::npos);
}

TEST_F(TtsHostTest, AFailingWriteEndsTheCall) {
  host.faults().failWriteAt = 2;
  const auto text = markup(u"one <emph>two</emph> three");
  EXPECT_EQ(host.speak(*text), E_FAIL);
  // The failed write is counted too, but only the four characters of "one " reached the audio.
  EXPECT_EQ(host.speaks()[0].writes, 2u);
  EXPECT_EQ(host.audio().size(), 4 * mock::kSamplesPerChar * 2);
}

TEST_F(TtsHostTest, RefusesEventsAfterTheAudioWritten) {
  voice->eventsAhead = 2;
  const auto text = sapi::host::plainText(u"hi", 0x409);
  // Refused events do not end the call; they are dropped and noted as protocol errors.
  ASSERT_EQ(host.speak(*text), S_OK);
  EXPECT_TRUE(host.events().empty());
  ASSERT_EQ(host.protocolErrors().size(), 2u);
  EXPECT_EQ(host.protocolErrors()[0], "AddEvents of event 7 at 2 with 0 bytes written");
}

}  // namespace
