/*
 * Checks the scanner that recognises one escape sequence at a given offset of a text and returns
 * its kind, byte length, number and argument. One test covers sequences that can be decided at
 * once, the other those whose end has not arrived yet, which are flagged incomplete.
 */
#include <gtest/gtest.h>

#include "platform/ttscore/core_text.h"

namespace {

using ttscore::scanSequence;
using ttscore::Sequence;

TEST(CoreTextTest, Sequences) {
  struct Case {
    std::string text;
    Sequence::Kind kind;
    size_t length;
    uint32_t number;
    std::string argument;
  };
  // Lengths count bytes from the ESC: "\vol=80\" with its ESC is 9, and the x after it stays text.
  // One blank after the "%" and "e" forms belongs to the sequence, so "%text x" gives 7 and
  // "%textx" 6. Of two ESCs only the first is consumed, because the second may begin a sequence
  // itself.
  const Case cases[] = {
      {"\x1b\\vol=80\\x", Sequence::kVolume, 9, 80, "80"},
      {"\x1b\\rate=100\\", Sequence::kRate, 11, 100, "100"},
      {"\x1b\\pitch=1\\", Sequence::kPitch, 10, 1, "1"},
      {"\x1b\\pause=500\\", Sequence::kPause, 12, 500, "500"},
      {"\x1b\\Mrk=12\\", Sequence::kBookmark, 9, 12, "12"},
      {"\x1b\\tn=spell\\", Sequence::kReadAs, 11, 0, "spell"},
      {"\x1b\\doc=EMail\\", Sequence::kDocument, 12, 0, "EMail"},
      {"\x1b\\voice=anna\\", Sequence::kVoice, 13, 0, "anna"},
      {"\x1b\\other=1\\", Sequence::kUnknown, 10, 0, ""},  // well formed: dropped whole
      {"\x1b" "e rest", Sequence::kEndBlock, 3, 0, ""},
      {"\x1b%email x", Sequence::kEmail, 8, 0, ""},
      {"\x1b%text x", Sequence::kTextMode, 7, 0, ""},
      {"\x1b%textx", Sequence::kTextMode, 6, 0, ""},
      {"\x1b%cspp <db1> x", Sequence::kCspp, 13, 0, "db1"},
      {"\x1b/+h@l\x1b/+ x", Sequence::kPhonemes, 9, 0, "h@l"},
      {"\x1b\"word", Sequence::kEmphasis, 2, 0, ""},
      // Not well formed: the ESC and one byte, so the rest reads as text.
      {"\x1b\\vol=x\\", Sequence::kUnknown, 2, 0, ""},
      {"\x1b\\vol\\", Sequence::kUnknown, 2, 0, ""},
      {"\x1bq", Sequence::kUnknown, 2, 0, ""},
      {"\x1b\x1b", Sequence::kUnknown, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Sequence s = scanSequence(c.text, 0);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.number, c.number);
    EXPECT_EQ(std::string(s.argument), c.argument);
    EXPECT_FALSE(s.incomplete);
  }
}

TEST(CoreTextTest, SequencesCutShortWaitForMoreText) {
  // Even ESC with "e" has to wait, since the byte after it is still unknown.
  for (std::string text : {"\x1b", "\x1b\\vol=8", "\x1b%em", "\x1b%cspp <db", "\x1b/+h@", "\x1b" "e"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(scanSequence(text, 0).incomplete);
  }
  // Too long to be a sequence: no waiting.
  EXPECT_FALSE(scanSequence("\x1b\\vol=" + std::string(200, '1'), 0).incomplete);
}

}  // namespace
