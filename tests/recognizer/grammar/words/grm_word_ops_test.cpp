// Free-standing words, taking words and references out of rules, and the
// word helpers.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/store/grm_listing.h"
#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

using GrmWordOpsTest = OpenGrammarTest;

// GrmTranscribeWord asks the lexicon at once and hands back a word the caller owns: it has its
// record already, carries no pending flag and does not enter g->words, so GrmFreeWord is what
// releases it.
TEST_F(GrmWordOpsTest, TranscribedWordsStayOutOfTheVocabulary) {
  lexicon.table[TableLexicon::text(u"hello")] = {{2, "HL"}};
  GrmWord* w = nullptr;
  ASSERT_EQ(GrmTranscribeWord(g, u"hello", &w), 0u);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->value, kGrmAnyValue);
  ASSERT_EQ(w->recordCount, 1u);
  EXPECT_EQ(std::string(static_cast<const char*>(w->records[0].data), w->records[0].size), "HL");
  EXPECT_EQ(w->flags & (kGrmWordPending | kGrmWordAskLexicon), 0u);
  EXPECT_EQ(g->wordCount, 0u);
  const size_t before = liveBlocks();
  EXPECT_EQ(GrmFreeWord(g, w), 0u);
  if (kHeapIsTracked) {
    EXPECT_EQ(liveBlocks(), before - 4);  // record data, records, text, word
  }

  // A text the lexicon does not know: the failure, and no word.
  w = reinterpret_cast<GrmWord*>(&w);
  EXPECT_EQ(GrmTranscribeWord(g, u"nowhere", &w), 0x8210f40cu);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(lastMessage(), "Error getting phonetic transcription for word (nowhere).");
  EXPECT_EQ(GrmTranscribeWord(nullptr, u"x", &w), grm::kGrmNullGrammar);
  EXPECT_EQ(GrmFreeWord(nullptr, nullptr), grm::kGrmNullGrammar);
}

// A word whose count falls to 0 with its node leaves the vocabulary; one
// that GrmAddWordArc counted once more stays.
TEST_F(GrmWordOpsTest, WordsAndReferencesComeOutOfARule) {
  GrmRule *r = nullptr, *s = nullptr;
  ASSERT_EQ(GrmCreateRule(g, u"<r>", &r), 0u);
  ASSERT_EQ(GrmCreateRule(g, u"<s>", &s), 0u);
  GrmPronRecord bRecord{2, 0, 1, const_cast<char*>("b")};
  GrmWord *a = nullptr, *b = nullptr;
  GrmNode* n = nullptr;
  ASSERT_EQ(GrmAddWord(g, u"a", nullptr, 0, 0, 2, &a), 0u);
  ASSERT_EQ(GrmAddWord(g, u"b", &bRecord, 1, 0, 2, &b), 0u);
  ASSERT_EQ(GrmAddWordArc(g, r, a, kGrmNodeInitial | kGrmNodeFinal, &n), 0u);
  // GrmRuleAddNode adds no count of its own, so b goes in with the single count from GrmAddWord,
  // while a above now has two. That is why removing each from the rule ends differently.
  ASSERT_EQ(GrmRuleAddNode(g, r, reinterpret_cast<GrmItem*>(b), kGrmNodeInitial | kGrmNodeFinal, &n), 0u);
  ASSERT_EQ(GrmAddRuleRefArc(g, r, s, kGrmNodeInitial | kGrmNodeFinal, &n), 0u);
  // Removal matches text, value and records together; a second try finds no such word, and neither
  // does value 3 for a word that has value 2.
  EXPECT_EQ(GrmRuleRemoveWord(g, r, u"b", 2, &bRecord), 0u);
  EXPECT_EQ(g->wordCount, 1u);  // nothing holds "b" any more: freed
  EXPECT_EQ(GrmRuleRemoveWord(g, r, u"b", 2, &bRecord), 0x8211f460u);
  EXPECT_EQ(GrmRuleRemoveWord(g, r, u"a", 3, nullptr), 0x8211f460u);  // another value
  EXPECT_EQ(GrmRuleRemoveWord(g, r, u"a", 2, nullptr), 0u);
  EXPECT_EQ(g->wordCount, 1u);  // the count it was made with stays
  EXPECT_EQ(a->refCount, 1u);
  // Removing the reference gives back the count it took on s.
  EXPECT_EQ(GrmRuleRemoveRuleRef(g, r, u"<s>"), 0u);
  EXPECT_EQ(s->refCount, 0u);
  EXPECT_EQ(GrmRuleRemoveRuleRef(g, r, u"<s>"), 0x8211f460u);
  EXPECT_EQ(r->nodeCount, 0u);
  EXPECT_EQ(GrmRuleRemoveWord(nullptr, r, u"a", 0, nullptr), grm::kGrmNullGrammar);
}

TEST_F(GrmWordOpsTest, PronunciationSetsAndEntryLists) {
  // The first and last records form the set that is compared; the middle one, whose first field is
  // 1, does not count. So two given records match the word in either order, but giving the middle
  // one as well breaks the match, and so does an empty list.
  const GrmPronRecord held[] = {{2, 0, 2, const_cast<char*>("p1")}, {1, 0, 2, const_cast<char*>("x\0")},
                                {4, 0, 2, const_cast<char*>("p2")}};
  GrmWord* w = nullptr;
  ASSERT_EQ(GrmAddWord(g, u"w", held, 3, 0, 7, &w), 0u);
  const GrmPronRecord p1 = held[0], p2 = held[2], other{2, 0, 2, const_cast<char*>("p3")};
  const struct {
    std::vector<GrmPronRecord> given;
    uint32_t same;
  } sets[] = {
      {{p1, p2}, 1}, {{p2, p1}, 1}, {{p1}, 0}, {{p1, p2, other}, 0}, {{p1, p2, held[1]}, 0}, {{}, 0},
  };
  for (const auto& c : sets) {
    uint32_t flag = 9;
    EXPECT_EQ(GrmWordHasPronunciations(w, c.given.data(), uint32_t(c.given.size()), &flag), 0u);
    EXPECT_EQ(flag, c.same) << c.given.size();
  }
  // An entry must agree in both value and text. The first shares only the value 7 and the second
  // only the text w, so cutting the list to two loses the match.
  const GrmWordEntry entries[] = {{7, u"v"}, {6, u"w"}, {7, u"w"}};
  uint32_t flag = 9;
  EXPECT_EQ(GrmWordInEntries(w, entries, 3, &flag), 0u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(GrmWordInEntries(w, entries, 2, &flag), 0u);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(GrmWordHasPronunciations(nullptr, nullptr, 0, &flag), grm::kGrmNullGrammar);
}

TEST_F(GrmWordOpsTest, PointerIndexHexTextAndPlaceholders) {
  int a = 0, b = 0, c = 0;
  // The duplicate shows that the lowest index is returned: 1, not 2.
  const void* array[] = {&a, &b, &b};
  EXPECT_EQ(GrmIndexOfPointer(array, 3, &b), 1);
  EXPECT_EQ(GrmIndexOfPointer(array, 3, &c), -1);
  EXPECT_EQ(GrmIndexOfPointer(nullptr, 0, &c), -1);

  uint32_t size = 0;
  EXPECT_EQ(GrmWriteHex(u"A\u00e9\uffff", nullptr, &size), 0u);
  // Three UTF-16 units at four digits each, plus the terminator: 3 * 4 + 1.
  EXPECT_EQ(size, 13u);
  char out[13];
  // One byte short: the call fails but sets size to the 13 bytes needed, which lets the next call
  // pass size unchanged.
  size = 12;
  EXPECT_EQ(GrmWriteHex(u"A\u00e9\uffff", out, &size), grm::kGrmBufferTooSmall);
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(GrmWriteHex(u"A\u00e9\uffff", out, &size), 0u);
  EXPECT_STREQ(out, "004100E9FFFF");
  size = 1;
  EXPECT_EQ(GrmWriteHex(u"", out, &size), 0u);
  EXPECT_STREQ(out, "");

  for (QxResult (*op)(void) : {GrmPlaceholder1, GrmPlaceholder2, GrmPlaceholder3, GrmPlaceholder4, GrmPlaceholder5,
                               GrmPlaceholder6, GrmPlaceholder7, GrmPlaceholder8, GrmPlaceholder9})
    EXPECT_EQ(op(), qx::result(0x80002001));
}

}  // namespace
}  // namespace qtest
