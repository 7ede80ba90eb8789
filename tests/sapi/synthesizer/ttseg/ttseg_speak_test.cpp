/*
 * Runs complete speaks through the fixture's adapter and checks what comes back: the output codes,
 * samples and markers, then the state and parameters left on the instance. The speak helper
 * rewinds the input and clears the recorded output before it calls the engine, but it leaves the
 * adapter's hooks in place, so a hook set for one speak also runs in the next. The hooks run
 * inside the speak, which is how tests break it, change parameters or sample its state halfway.
 * The parameterised tests run over both voices, so they check bounds rather than exact sample
 * counts.
 */
#include <gtest/gtest.h>

#include "tests/sapi/synthesizer/ttseg/ttseg_speak_fixture.h"

namespace {

using qtest::Adapter;

class TtsegSpeakTest : public qtest::SpeakVoicesTest {};
QOLM_SPEAK_SUITE(TtsegSpeakTest);

// Three sentences and nine words, each sentence with a different end mark. The counts expected
// below follow from this text.
constexpr char kThree[] = "Hello there. This is a test! How are you?";

TEST_P(TtsegSpeakTest, SentencesBecomeAudioWithMarkersAtRisingSamples) {
  openSpeaking();
  ASSERT_EQ(speak(kThree), 0u);
  EXPECT_EQ(current("frequency"), "22");
  // Speech of a few seconds at 22050 Hz, not silence.
  EXPECT_GT(adapter.pcm.size(), 22050u / 2);
  EXPECT_LT(adapter.pcm.size(), 22050u * 10);
  EXPECT_GT(adapter.peak(), 1000);
  // The first call asks for buffers; every sentence has a first and a last
  // piece; one end.
  ASSERT_FALSE(adapter.codes.empty());
  EXPECT_EQ(adapter.codes.front(), 1);
  EXPECT_EQ(adapter.codes.back(), 2);
  EXPECT_EQ(adapter.dones, 1);
  // Counts the output calls whose code is one of those given.
  const auto count = [&](std::initializer_list<uint16_t> codes) {
    return std::count_if(adapter.codes.begin(), adapter.codes.end(),
                         [&](uint16_t c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); });
  };
  // 160 is 32 + 128, a piece that is both the first and the last of its sentence. It therefore
  // belongs in both counts, and each count comes to three however the audio is cut into buffers.
  EXPECT_EQ(count({32, 160}), 3);
  EXPECT_EQ(count({128, 160}), 3);

  const auto sentences = adapter.ofType(kTtsegMarkerSentence);
  ASSERT_EQ(sentences.size(), 3u);
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerSentence),
            (std::vector<std::string>{"Hello there.", "This is a test!", "How are you?"}));
  EXPECT_EQ(sentences[0].outPos, 0u);
  EXPECT_LT(sentences[0].outPos, sentences[1].outPos);
  EXPECT_LT(sentences[1].outPos, sentences[2].outPos);
  EXPECT_LT(sentences[2].outPos, adapter.pcm.size());
  const auto words = adapter.textsOf(kTtsegMarkerWord);
  EXPECT_EQ(words, (std::vector<std::string>{"Hello", "there.", "This", "is", "a", "test!", "How", "are", "you?"}));
  uint32_t last = 0;
  for (const TtsegOutMarker& m : adapter.markers) {
    // Several markers may share a sample, so positions may repeat but not fall back. A marker may
    // also stand at the very end of the audio, where its position equals the sample count.
    EXPECT_GE(m.outPos, last);
    EXPECT_LE(m.outPos, adapter.pcm.size());
    last = m.outPos;
  }
  // Phonemes with the core's codes.
  const auto phonemes = adapter.ofType(kTtsegMarkerPhoneme);
  EXPECT_GT(phonemes.size(), 10u);
  EXPECT_TRUE(std::any_of(phonemes.begin(), phonemes.end(), [](const TtsegOutMarker& m) { return m.value == 104; }))
      << "an h";
  EXPECT_TRUE(qtest::LogLines::has("TTSEG Speak : End"));
}

TEST_P(TtsegSpeakTest, BlankAndEmptyInput) {
  openSpeaking();
  // Blanks: no audio, the sentence marker still passed on, one end.
  ASSERT_EQ(speak("  \n\t  "), 0u);
  EXPECT_TRUE(adapter.pcm.empty());
  // The fixture clears the markers before the call, so this marker comes from the blank text
  // itself.
  EXPECT_EQ(adapter.ofType(kTtsegMarkerSentence).size(), 1u);
  EXPECT_EQ(adapter.dones, 1);
  EXPECT_TRUE(qtest::LogLines::has("Empty Message is found"));
  // Nothing at all: the end of the input, and no end sent.
  EXPECT_EQ(speak(""), 0x03002003u);
  EXPECT_EQ(adapter.dones, 0);
  // The instance is idle again.
  EXPECT_EQ(speak("Again."), 0u);
}

TEST_P(TtsegSpeakTest, ASentenceWithNothingToSayIsSkipped) {
  openSpeaking();
  ASSERT_EQ(speak("First one.\n\n\x1b\\Mrk=1\\\n\nSecond one."), 0u);
  EXPECT_TRUE(qtest::LogLines::has("Empty Message is found"));
  // The middle part is only a bookmark between blank lines. It adds no words, but its sentence
  // marker and its bookmark still arrive, which makes three sentence markers for two spoken
  // sentences.
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerSentence).size(), 3u);
  EXPECT_EQ(adapter.ofType(kTtsegMarkerBookmark).size(), 1u);
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerWord).back(), "one.");
  EXPECT_EQ(adapter.dones, 1);
}

TEST_P(TtsegSpeakTest, BreakAfterTheFirstSentence) {
  openSpeaking();
  // The adapter stores the code before it calls the hook, so codes.back() is the piece being
  // delivered. Waiting for 128 or 160 puts the break at the end of a sentence, after its audio has
  // been handed over in full.
  adapter.onPiece = [this] {
    if (adapter.codes.back() == 128 || adapter.codes.back() == 160) {
      EXPECT_EQ(ttseg_Break(instance), 0u);
    }
    return 0u;
  };
  ASSERT_EQ(speak(kThree), 0u);
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerSentence), (std::vector<std::string>{"Hello there."}));
  EXPECT_EQ(adapter.dones, 1);
  EXPECT_EQ(adapter.codes.back(), 2);
  EXPECT_TRUE(qtest::LogLines::has("Speaking is interrupted"));
  EXPECT_EQ(stateOf(self()), ttseg::kIdle);
  // Only the tone voice uses the recording voice font, so the journal is checked for that voice
  // alone. One vf.say means the second sentence never reached the font.
  if (!espeak()) {
    EXPECT_TRUE(ttsegtest::journal().has("vf.reset", "0"));
    EXPECT_EQ(ttsegtest::journal().countPrefix("vf.say#"), 1u);
  }
}

TEST_P(TtsegSpeakTest, AnAdapterThatAsksToStopEndsTheSpeakOnce) {
  openSpeaking();
  // Unlike a break, which lets the speak return 0, a failing answer from the output callback
  // becomes the result of the speak. The end is still sent, and only once.
  adapter.onPiece = [] { return QxResult(0xFFFC9BF2); };  // an abort
  EXPECT_EQ(speak(kThree), 0xFFFC9BF2u);
  EXPECT_EQ(adapter.ofType(kTtsegMarkerSentence).size(), 1u);
  EXPECT_EQ(adapter.dones, 1);
  EXPECT_TRUE(qtest::LogLines::has("Synthesis error (7154)"));
}

TEST_P(TtsegSpeakTest, VolumeAndRateChangesAreHeardWhileSpeaking) {
  openSpeaking();
  // The output buffers hold 4000 samples, so at most 8000 have arrived by the third output call.
  // The text must last more than twice that for a change made there to cover the whole second
  // half.
  const std::string text = "one two three four five, six seven eight nine ten, eleven twelve thirteen.";
  ASSERT_EQ(speak(text), 0u);
  const size_t normal = adapter.pcm.size();
  // Reads the samples at the time of the call, so it measures the latest speak.
  const auto peakOfSecondHalf = [this] {
    int p = 0;
    for (size_t i = adapter.pcm.size() / 2; i < adapter.pcm.size(); ++i) p = std::max(p, std::abs(int(adapter.pcm[i])));
    return p;
  };
  EXPECT_GT(peakOfSecondHalf(), 1000);
  // Silence from the second piece on.
  adapter.onPiece = [this] {
    // The first output call only asks for buffers, so the third code belongs to the second piece.
    // Testing for equality makes the change once.
    if (adapter.codes.size() == 3) {
      EXPECT_EQ(set({number(kTtsegVolume, 0)}), 0u);
    }
    return 0u;
  };
  ASSERT_EQ(speak(text), 0u);
  EXPECT_EQ(peakOfSecondHalf(), 0);
  EXPECT_GT(adapter.peak(), 1000);  // the start was heard
  // Faster from the second piece on: shorter.
  ASSERT_EQ(set({number(kTtsegVolume, 80)}), 0u);
  adapter.onPiece = [this] {
    if (adapter.codes.size() == 3) {
      EXPECT_EQ(set({number(kTtsegRate, 100)}), 0u);
    }
    return 0u;
  };
  ASSERT_EQ(speak(text), 0u);
  // The first pieces still run at the old rate, yet the whole must come out more than a fifth
  // shorter.
  EXPECT_LT(adapter.pcm.size(), normal * 8 / 10);
  EXPECT_EQ(current("rate"), "100");
}

TEST_P(TtsegSpeakTest, DocumentTypeSwitchesKeepTextPositions) {
  openSpeaking();
  // The second switch names the type already in force, so the third sentence also covers a switch
  // that changes nothing.
  const std::string text = "First one. \x1b\\doc=EMail\\ Second one. \x1b\\doc=EMail\\Third one.";
  std::vector<std::string> keys;
  adapter.onPiece = [&] {
    if (adapter.codes.back() == 32 || adapter.codes.back() == 160) keys.push_back(self()->pp.key);
    return 0u;
  };
  ASSERT_EQ(speak(text), 0u);
  // The texts are cut from the whole input, escape sequences included. Positions counted from the
  // last switch instead of from the start would give the wrong substrings.
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerSentence),
            (std::vector<std::string>{"First one.", "Second one.", "Third one."}));
  EXPECT_EQ(keys, (std::vector<std::string>{"pp/text/enu", "pp/email/enu", "pp/email/enu"}));
  EXPECT_EQ(adapter.dones, 1);
  // The switch was for this speak only.
  EXPECT_STREQ(self()->pp.key, "pp/text/enu");
  EXPECT_EQ(current("typeofdoc"), "Text");
}

TEST_P(TtsegSpeakTest, VoiceSwitchesInTheText) {
  openSpeaking();
  std::vector<std::string> voices;
  adapter.onPiece = [&] {
    if (adapter.codes.back() == 32 || adapter.codes.back() == 160) voices.push_back(current("voice"));
    return 0u;
  };
  ASSERT_EQ(speak("Hello. \x1b\\voice=anna\\Hi there. \x1b\\voice=bert\\ Bye."), 0u);
  // The first entry is bert although no voice was asked for: the language alone selects the voice
  // of highest priority, here 60.
  EXPECT_EQ(voices, (std::vector<std::string>{"bert", "anna", "bert"}));
  EXPECT_EQ(adapter.ofType(0x8002).size(), 0u);  // the glue takes them out
  EXPECT_EQ(current("voice"), "bert");
  // A name that is too long ends the speak.
  EXPECT_EQ(speak("Hello. \x1b\\voice=" + std::string(51, 'v') + "\\Hi."), qx::result(0x81202007));
  // The error still closes the output with one end.
  EXPECT_EQ(adapter.dones, 1);
}

TEST_P(TtsegSpeakTest, ContentTypes) {
  openSpeaking();
  std::string seen;
  // Samples the parameter while the engine reads its input. If the input is never asked for, seen
  // stays empty, which is what the refused text/html case expects.
  adapter.onInput = [&] { seen = current("inputtypeofchar"); };
  const std::string lang = "English";
  struct Case {
    const char* type;
    QxResult result;
    const char* charset;
  };
  const Case cases[] = {{"text/plain; charset=1252", 0, "1252"},
                        {"text/plain", 0, "Standard"},
                        {"default", 0, "Standard"},
                        {"text/html", qx::result(0x81202012), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    seen.clear();
    adapter.text = "Hello.";
    adapter.read = 0;
    adapter.clearOutput();
    EXPECT_EQ(ttseg_SpeakEx(instance, nullptr, c.type, SafeHandle{}), c.result);
    EXPECT_EQ(seen, c.charset);
    // The character set of the content type holds for that one call, whether it was accepted or
    // refused.
    EXPECT_EQ(current("inputtypeofchar"), "Standard");
  }
}

class TtsegSpeakStateTest : public qtest::TtsegTest {};

TEST_F(TtsegSpeakStateTest, SpeakingNeedsALanguageAndAnIdleInstance) {
  openClass();
  ASSERT_EQ(open(), 0u);
  EXPECT_EQ(ttseg_Speak(instance), qx::result(0x81202002));
  EXPECT_EQ(ttseg_Transcribe(instance), qx::result(0x81202002));
  EXPECT_EQ(ttseg_SpeakFromPosition(instance, 0, 0, 0), qx::result(0x81202002));
  EXPECT_TRUE(qtest::LogLines::has("No language is initialized"));
  ASSERT_EQ(set({text(kTtsegLanguage, "English")}), 0u);
  // Moving the section to the speaking state by hand imitates a speak in progress, so the refusal
  // can be tested without a second thread.
  ASSERT_EQ(srvspi_SecExToState(self()->section, nullptr, 0, ttseg::kSpeaking, nullptr), 0u);
  EXPECT_EQ(ttseg_Speak(instance), qx::result(0x81202011));
  ASSERT_EQ(srvspi_SecExToState(self()->section, nullptr, 0, ttseg::kIdle, nullptr), 0u);
  const TtsegInterface* t = nullptr;
  ASSERT_EQ(ttseg_GetInterface(0, &t), 0u);
  EXPECT_EQ(t->Speak, ttseg_Speak);
  EXPECT_EQ(t->SpeakEx, ttseg_SpeakEx);
  EXPECT_EQ(t->Transcribe, ttseg_Transcribe);
  EXPECT_EQ(t->SpeakFromPosition, ttseg_SpeakFromPosition);
}

}  // namespace
