#include <gtest/gtest.h>

#include "platform/ttscore/sentence_splitter.h"

namespace {

using ttscore::Sentence;
using ttscore::SentenceSplitter;

// Every sentence of a text, cut with the text handed over in pieces of
// `piece` bytes, as a pre-processor reading through a small buffer does.
std::vector<Sentence> cutAll(const std::string& text, SentenceSplitter& s, size_t piece) {
  std::vector<Sentence> out;
  std::string buffer;
  size_t read = 0, base = 0;
  for (int guard = 0; guard < 10000; ++guard) {
    const bool atEnd = read >= text.size();
    Sentence c = s.cut(buffer, uint32_t(base), atEnd);
    if (c.kind == Sentence::kNone && c.consumed == 0) {
      if (atEnd) return out;
      buffer += text.substr(read, piece);
      read += piece;
      continue;
    }
    buffer.erase(0, c.consumed);
    base += c.consumed;
    if (c.kind != Sentence::kNone) out.push_back(c);
  }
  ADD_FAILURE() << "no end";
  return out;
}

std::vector<std::string> spans(const std::string& text, const Sentence& s, uint32_t type) {
  std::vector<std::string> out;
  for (const TtsegOutMarker& m : s.markers) {
    if (m.type == type) out.push_back(text.substr(m.textPos, m.textLen));
  }
  return out;
}

TEST(SentenceSplitterTest, SentencesWordsAndPositionsWhateverThePieces) {
  const std::string text = "  Hello there, you. \x1b\\Mrk=1\\Fine \"thanks!\" \n\nNo end";
  for (size_t piece : {1u, 3u, 7u, 1000u}) {
    SCOPED_TRACE(piece);
    SentenceSplitter s;
    s.setMarkerMode(0xFFFF);
    const auto all = cutAll(text, s, piece);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, "Hello there, you.");
    EXPECT_EQ(spans(text, all[0], 1), (std::vector<std::string>{"Hello there, you."}));
    EXPECT_EQ(spans(text, all[0], 2), (std::vector<std::string>{"Hello", "there,", "you."}));
    EXPECT_EQ(spans(text, all[0], 512), (std::vector<std::string>{"", ""}));  // phrases at "Hello" and "you."
    EXPECT_EQ(all[0].markers[3].outPos, 6u);  // "there," in the sentence text
    EXPECT_EQ(all[0].markers[3].outLen, 6u);
    // A bookmark before the second sentence's first word.
    EXPECT_EQ(all[1].text, "Fine \"thanks!\"");
    EXPECT_EQ(spans(text, all[1], 8), (std::vector<std::string>{"\x1b\\Mrk=1\\"}));
    EXPECT_EQ(all[1].markers[1].value, 1u);
    EXPECT_EQ(all[1].markers[1].outPos, 0u);
    // The end of the text ends the last one.
    EXPECT_EQ(all[2].text, "No end");
  }
}

TEST(SentenceSplitterTest, TheMarkerModeChoosesTheMarkers) {
  SentenceSplitter s;
  s.setMarkerMode(1 | 8);
  const auto all = cutAll("One \x1b\\Mrk=2\\two.", s, 100);
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].markers.size(), 2u);
  EXPECT_EQ(all[0].markers[0].type, 1u);
  EXPECT_EQ(all[0].markers[1].type, 8u);
}

TEST(SentenceSplitterTest, ProsodyCarriesIntoEverySentence) {
  SentenceSplitter s;
  const auto all = cutAll("\x1b\\rate=80\\One. \x1b\\tn=spell\\AB. \x1b\\tn=normal\\\x1b\\rate=50\\Two.", s, 100);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text, "\x1b\\rate=80\\ One.");
  EXPECT_EQ(all[1].text, "\x1b\\rate=80\\ \x1b\\tn=spell\\ AB.");
  EXPECT_EQ(all[2].text, "\x1b\\rate=80\\\x1b\\tn=spell\\ \x1b\\tn=normal\\ \x1b\\rate=50\\ Two.");
  // A fresh text starts from the normal prosody.
  s.reset();
  EXPECT_EQ(cutAll("Three.", s, 100)[0].text, "Three.");
}

TEST(SentenceSplitterTest, SwitchesInTheText) {
  const std::string text = "\x1b\\voice=anna\\Hi. Bye \x1b\\voice=bert\\now. \x1b\\doc=EMail\\ rest";
  SentenceSplitter s;
  s.setMarkerMode(1);
  const auto all = cutAll(text, s, 100);
  ASSERT_EQ(all.size(), 5u);
  // At a sentence's start a voice switch is a marker, with its name in the pool.
  ASSERT_EQ(all[0].markers.size(), 2u);
  EXPECT_EQ(all[0].markers[1].type, 0x8002u);
  EXPECT_EQ(all[0].pool, std::string("anna\0", 5));
  // After text it ends the sentence, and starts the next.
  EXPECT_EQ(all[1].text, "Bye");
  EXPECT_EQ(all[2].text, "now.");
  EXPECT_EQ(all[2].markers[1].type, 0x8002u);
  // A document-type switch is a sentence of its own, naming the type.
  EXPECT_EQ(all[3].kind, Sentence::kDocumentSwitch);
  EXPECT_EQ(all[3].text, "EMail");
  EXPECT_EQ(all[3].markers[0].value, 2u);
  EXPECT_EQ(text.substr(all[3].markers[0].textPos, all[3].markers[0].textLen), "\x1b\\doc=EMail\\");
  EXPECT_EQ(all[4].text, "rest");
}

TEST(SentenceSplitterTest, BlanksAndLimits) {
  SentenceSplitter s;
  // A text of blanks gives one empty sentence over them; more blanks after
  // a sentence give none.
  auto all = cutAll(" \t\n ", s, 2);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].text, "");
  EXPECT_EQ(all[0].markers[0].textLen, 4u);
  s.reset();
  EXPECT_EQ(cutAll("Hi.   \n", s, 100).size(), 1u);
  s.reset();
  // Dropped sequences alone say nothing either.
  all = cutAll("\x1b%text \x1b" "e ", s, 100);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].text, "");
  // A sentence without an end stops growing at the limit, at a word.
  s.reset();
  std::string words;
  for (int i = 0; i < 1500; ++i) words += "word ";
  all = cutAll(words, s, 4096);
  ASSERT_GT(all.size(), 1u);
  EXPECT_LE(all[0].text.size(), ttscore::kLongestSentence + 5);
}

}  // namespace
