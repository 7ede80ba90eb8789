/*
 * Transcribes the same two sentences twice, first with the adapter's usual buffers and then with
 * tiny ones, and requires the same phoneme text however many pieces it takes. The transcribe
 * helper rewinds the input and clears the earlier output, so each run is judged alone.
 */
#include <gtest/gtest.h>

#include "tests/sapi/synthesizer/ttseg/ttseg_speak_fixture.h"

namespace {

class TtsegTranscribeTest : public qtest::SpeakVoicesTest {
 protected:
  QxResult transcribe(const std::string& text) {
    adapter.text = text;
    adapter.read = 0;
    adapter.phonemes.clear();
    adapter.phonemeMarkers.clear();
    adapter.transcriptionCodes.clear();
    return ttseg_Transcribe(instance);
  }
  long count(std::initializer_list<uint16_t> codes) const {
    const auto& c = adapter.transcriptionCodes;
    return std::count_if(c.begin(), c.end(),
                         [&](uint16_t x) { return std::find(codes.begin(), codes.end(), x) != codes.end(); });
  }
};
QOLM_SPEAK_SUITE(TtsegTranscribeTest);

TEST_P(TtsegTranscribeTest, PhonemesAndMarkersInPiecesThatFit) {
  openSpeaking();
  ASSERT_EQ(transcribe("Hello world. Bye now."), 0u);
  const std::string whole = adapter.phonemes;
  if (!espeak()) {
    // Sentences are joined without a separator, since the adapter simply appends the pieces.
    EXPECT_EQ(whole, "HELLO WORLDBYE NOW");
  }
  EXPECT_FALSE(whole.empty());
  EXPECT_EQ(adapter.transcriptionCodes.front(), 1);
  EXPECT_EQ(adapter.transcriptionCodes.back(), 2);
  EXPECT_EQ(count({2}), 1);
  EXPECT_EQ(count({128, 160}), 2);  // one last piece per sentence
  std::vector<TtsegOutMarker> words;
  for (const TtsegOutMarker& m : adapter.phonemeMarkers) {
    if (m.type == kTtsegMarkerWord) words.push_back(m);
  }
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(adapter.text.substr(words[1].textPos, words[1].textLen), "world.");
  if (!espeak()) {
    // Positions count characters of the transcription here, not samples: "HELLO " takes six, so
    // WORLD starts at 6 and is five long.
    EXPECT_EQ(words[1].outPos, 6u);
    EXPECT_EQ(words[1].outLen, 5u);
  }
  EXPECT_EQ(stateOf(self()), ttseg::kIdle);

  // Buffers of four bytes and two markers: the same text, in more pieces.
  adapter.textBuffer.assign(4, 0);
  adapter.phonemeMarkerBuffer.assign(2, TtsegOutMarker{});
  ASSERT_EQ(transcribe("Hello world. Bye now."), 0u);
  EXPECT_EQ(adapter.phonemes, whole);
  // With four bytes a piece, the 11 characters of HELLO WORLD need three pieces and the 7 of BYE
  // NOW need two, so five is the least possible.
  EXPECT_GE(count({32, 64, 128, 160}), 5);
  EXPECT_EQ(count({128, 160}), 2);
  EXPECT_EQ(adapter.phonemeMarkers.size(), words.size() + 2);
  EXPECT_TRUE(qtest::LogLines::has("Send TTS_OUT_DONE message for Transcribe"));
}

}  // namespace
