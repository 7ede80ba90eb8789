#include <gtest/gtest.h>

#include "sapi/synthesizer/ttseg/ttseg_speak.h"
#include "tests/sapi/synthesizer/ttseg/ttseg_speak_fixture.h"

namespace {

class TtsegPositionTest : public qtest::SpeakVoicesTest {
 protected:
  QxResult from(uint32_t direction, uint32_t unit, uint32_t count) {
    adapter.clearOutput();
    return ttseg_SpeakFromPosition(instance, direction, unit, count);
  }
  using Texts = std::vector<std::string>;
};
QOLM_SPEAK_SUITE(TtsegPositionTest);

TEST_P(TtsegPositionTest, BySentences) {
  openSpeaking();
  ASSERT_EQ(speak("One. Two. Three. Four. Five."), 0u);
  EXPECT_EQ(from(kTtsegBackward, kTtsegBySentence, 5), qx::result(0x8120200F));
  EXPECT_TRUE(qtest::LogLines::has("Out of range (5) to jump"));
  EXPECT_TRUE(adapter.codes.empty());
  EXPECT_EQ(stateOf(self()), ttseg::kIdle);

  ASSERT_EQ(from(kTtsegBackward, kTtsegBySentence, 2), 0u);
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerSentence), (Texts{"Three.", "Four.", "Five."}));
  ASSERT_FALSE(adapter.ofType(kTtsegMarkerSentence).empty());
  EXPECT_EQ(adapter.ofType(kTtsegMarkerSentence)[0].outPos, 0u);  // samples of this run
  EXPECT_GT(adapter.peak(), 1000);
  EXPECT_EQ(adapter.dones, 1);
  // The replay counted every sentence again: forward past the end is
  // silence and one end; absolute 4 speaks the last two.
  ASSERT_EQ(from(kTtsegForward, kTtsegBySentence, 1), 0u);
  EXPECT_TRUE(adapter.pcm.empty());
  EXPECT_EQ(adapter.codes, (std::vector<uint16_t>{2}));
  ASSERT_EQ(from(kTtsegAbsolute, kTtsegBySentence, 4), 0u);
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerSentence), (Texts{"Four.", "Five."}));
  // A new speak starts counting afresh.
  ASSERT_EQ(speak("Only one."), 0u);
  EXPECT_EQ(from(kTtsegBackward, kTtsegBySentence, 1), qx::result(0x8120200F));
}

TEST_P(TtsegPositionTest, ByBookmarks) {
  openSpeaking();
  ASSERT_EQ(speak("One two. Three \x1b\\Mrk=1\\four five. Six."), 0u);
  ASSERT_EQ(from(kTtsegAbsolute, kTtsegByBookmark, 1), 0u);
  // The bookmark is in the second sentence: its first word is not heard.
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerWord), (Texts{"four", "five.", "Six."}));
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerSentence), (Texts{"Six."}));
  EXPECT_GT(adapter.peak(), 1000);
  EXPECT_EQ(adapter.dones, 1);
  // A bookmark that does not occur: only the end.
  ASSERT_EQ(from(kTtsegAbsolute, kTtsegByBookmark, 7), 0u);
  EXPECT_EQ(adapter.codes, (std::vector<uint16_t>{2}));
}

TEST_P(TtsegPositionTest, ByPhraseMarkers) {
  openSpeaking("English", 0xFFFF);
  ASSERT_EQ(speak("A b, c d. E f, g h."), 0u);
  EXPECT_EQ(adapter.ofType(512).size(), 4u);
  ASSERT_EQ(from(kTtsegBackward, kTtsegBy512, 1), 0u);
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerSentence), (Texts{"E f, g h."}));
  // Backward past the first marker starts again from the start.
  ASSERT_EQ(from(kTtsegBackward, kTtsegBy512, 40), 0u);
  EXPECT_EQ(adapter.textsOf(kTtsegMarkerSentence), (Texts{"A b, c d.", "E f, g h."}));
}

// The skip markers of one sentence whose markers come to the filter in
// batches: a bookmark in the second batch still gives the resume point, and
// every batch's phrase markers are counted.
class TtsegSkipMarkerTest : public qtest::TtsegTest {};

TEST_F(TtsegSkipMarkerTest, BatchesOfAHundred) {
  openClass();
  ASSERT_EQ(open({text(kTtsegLanguage, "English")}), 0u);
  ttseg::Object* o = self();
  MessageObject* m = nullptr;
  ASSERT_EQ(msg_ObjOpen(0, heap, &m), 0u);
  constexpr uint32_t kRecords = 150;
  ASSERT_EQ(msg_AllocBlock(m, 18, kRecords), 0u);
  MessageBlock* block = nullptr;
  uint16_t capacity = 0;
  ASSERT_EQ(msg_GetpBlock(m, 18, &block, &capacity), 0u);
  auto* list = static_cast<TtsegOutMarker*>(block->data);
  list[0] = TtsegOutMarker{1, 0, 300, 0, 300, 0};
  for (uint32_t i = 1; i < kRecords; ++i) list[i] = TtsegOutMarker{i % 10 == 0 ? 512u : 2u, 2 * i, 1, 2 * i, 1, 0};
  list[130] = TtsegOutMarker{8, 258, 10, 258, 0, 3};  // shares its position with the next word
  list[131].outPos = 258;
  block->used = kRecords;
  o->sentence = m;
  o->skip = ttseg::SpeakFromPositionState{};
  o->skip.active = 1;
  o->skip.unit = kTtsegByBookmark;
  o->skip.count = 3;
  o->skip.targetSentence = 1;

  ttseg_ApplySkipMarkers(o);
  EXPECT_EQ(o->skip.active, 0u);
  EXPECT_EQ(o->skip.sentences, 1u);
  EXPECT_EQ(o->skip.markers512, 13u);
  ASSERT_EQ(msg_GetpBlock(m, 18, &block, &capacity), 0u);
  ASSERT_EQ(block->used, kRecords + 2);
  list = static_cast<TtsegOutMarker*>(block->data);
  EXPECT_EQ(list[1].type, 16u);
  EXPECT_EQ(list[1].value, 32u | 0x10000u);  // opens, at the sentence's start
  EXPECT_EQ(list[1].outPos, 0u);
  EXPECT_EQ(list[131].type, 8u);
  EXPECT_EQ(list[132].outPos, 258u);  // the word at the bookmark's position
  EXPECT_EQ(list[133].type, 16u);     // closes after both
  EXPECT_EQ(list[133].value, 32u);
  o->sentence = nullptr;
  EXPECT_EQ(msg_ObjClose(m), 0u);
}

}  // namespace
