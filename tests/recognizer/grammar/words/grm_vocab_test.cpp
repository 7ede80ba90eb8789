// The sorted vocabulary: sharing, the '?' warning, listing and deleting.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

// Adds words to an open grammar and checks how the vocabulary array g->words is kept: which adds
// share an entry, where new entries land, and when one may be removed. The add helper expects
// success and returns the stored word, while order turns the array into text such as "yes/2u", so
// an ordering check is one comparison. Tests that expect a failed add call GrmAddWord directly.
class GrmVocabTest : public OpenGrammarTest {
 protected:
  GrmWord* add(const char16_t* text, uint32_t value, uint32_t flags = 0, const GrmPronRecord* recs = nullptr,
               uint32_t n = 0) {
    GrmWord* w = nullptr;
    EXPECT_EQ(GrmAddWord(g, text, recs, n, flags, value, &w), 0u);
    return w;
  }
  std::vector<std::string> order() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < g->wordCount; ++i)
      out.push_back(narrow(g->words[i]->text) + "/" + std::to_string(g->words[i]->value) +
                    (g->words[i]->flags & kGrmWordUnique ? "u" : ""));
    return out;
  }
};

TEST_F(GrmVocabTest, WordsAreSharedAndSorted) {
  char ab[] = "ab", cd[] = "cd";
  const GrmPronRecord one[] = {{1, 0, 2, ab}};
  const GrmPronRecord other[] = {{1, 0, 2, cd}};
  GrmWord* a = add(u"yes", 2);
  EXPECT_EQ(a->flags, kGrmWordAskLexicon);
  EXPECT_EQ(add(u"yes", 2), a);
  EXPECT_EQ(a->refCount, 2u);
  GrmWord* u = add(u"yes", 2, kGrmWordUnique);
  EXPECT_NE(u, a);
  add(u"no", 7);
  add(u"yes", 1);
  add(u"yes", 9);
  // Text sorts first, then shared words before unique ones, then value: the unique yes with value
  // 2 comes after the shared yes with value 9.
  EXPECT_EQ(order(), (std::vector<std::string>{"no/7", "yes/1", "yes/2", "yes/9", "yes/2u"}));
  // With records a word is shared only when its records are the same set.
  GrmWord* r1 = add(u"rec", 0, 0, one, 1);
  EXPECT_EQ(r1->flags, 0u);
  EXPECT_EQ(add(u"rec", 0, 0, one, 1), r1);
  GrmWord* r2 = add(u"rec", 0, 0, other, 1);
  EXPECT_NE(r2, r1);
  EXPECT_EQ(r2->records[0].data != cd, true);  // copied
  GrmWord** found = nullptr;
  uint32_t count = 0;
  // A lookup without records matches shared and unique words alike. The array returned is freed by
  // the caller; the words in it still belong to the grammar.
  ASSERT_EQ(GrmFindWords(g, u"yes", 2, nullptr, 0, &found, &count), 0u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(found[0], a);
  EXPECT_EQ(found[1], u);
  heap_Free(heap, found);
  ASSERT_EQ(GrmFindWords(g, u"rec", 0, other, 1, &found, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(found[0], r2);
  heap_Free(heap, found);
  EXPECT_EQ(GrmFindWords(g, u"yes", 3, nullptr, 0, &found, &count), 0x8210b401u);
}

TEST_F(GrmVocabTest, QuestionMarkWarns) {
  GrmWord* w = add(u"maybe?", 1);
  EXPECT_EQ(narrow(w->text), "maybe?");
  EXPECT_EQ(lastMessage(), "Warning:  '?' is no longer used for optional.\n");
  // The callback's answer decides: a nonzero one makes the add fail with that same code.
  callbackAnswer = 0x82101111;
  EXPECT_EQ(GrmAddWord(g, u"perhaps?", nullptr, 0, 0, 1, &w), 0x82101111u);
}

TEST_F(GrmVocabTest, OutOfMemoryKeepsNoWord) {
  char ab[] = "ab";
  const GrmPronRecord recs[] = {{4, 0, 2, ab}};
  const size_t before = liveBlocks();
  // Each round fails one of the first four allocations; word count, revision and live blocks must
  // all be back where they were, so the next round starts from the same state.
  for (int nth = 1; nth <= 4; ++nth) {
    plat::faults::failAllocation(nth);
    GrmWord* w = nullptr;
    EXPECT_EQ(GrmAddWord(g, u"w", recs, 1, 0, 1, &w), qx::result(0x8210a00a));
    plat::faults::reset();
    EXPECT_EQ(g->wordCount, 0u);
    EXPECT_EQ(GrmGetVocabularyRevision(g), 0u);
    EXPECT_EQ(liveBlocks(), before);
  }
  add(u"w", 1, 0, recs, 1);
  EXPECT_EQ(GrmGetVocabularyRevision(g), 1u);
}

TEST_F(GrmVocabTest, GetWordsSizeProtocol) {
  add(u"b", 2);
  add(u"a", 1);
  uint32_t size = 0, count = 0;
  ASSERT_EQ(GrmGetWords(g, nullptr, &size, &count), 0u);
  EXPECT_EQ(count, 2u);
  // Two entries followed by their texts: each text is one UTF-16 unit and a terminator, 4 bytes,
  // so the second text starts 4 bytes after the entries.
  EXPECT_EQ(size, 2 * sizeof(GrmWordEntry) + 8);
  std::vector<uint8_t> buffer(size);
  ASSERT_EQ(GrmGetWords(g, buffer.data(), &size, &count), 0u);
  auto* e = reinterpret_cast<GrmWordEntry*>(buffer.data());
  EXPECT_EQ(e[0].value, 1u);
  EXPECT_EQ(narrow(e[0].text), "a");
  EXPECT_EQ(e[1].value, 2u);
  EXPECT_EQ(narrow(e[1].text), "b");
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(e[1].text), buffer.data() + 2 * sizeof(GrmWordEntry) + 4);
  // One byte short: the call fails and reports the full size, yet the first entry has already been
  // written, so a failed call does not leave the buffer untouched.
  std::vector<uint8_t> small(buffer.size() - 1, 0);
  uint32_t smallSize = uint32_t(small.size());
  EXPECT_EQ(GrmGetWords(g, small.data(), &smallSize, &count), qx::result(0x8210a009));
  EXPECT_EQ(smallSize, size);
  EXPECT_EQ(narrow(reinterpret_cast<GrmWordEntry*>(small.data())[0].text), "a");
}

TEST_F(GrmVocabTest, DeleteByTextAndValue) {
  for (uint32_t v : {1u, 2u, 3u}) add(u"x", v);
  add(u"y", 1);
  add(u"x", 5, kGrmWordUnique);
  EXPECT_EQ(GrmDeleteWord(g, u"x", 2), 0u);
  EXPECT_EQ(order(), (std::vector<std::string>{"x/1", "x/3", "x/5u", "y/1"}));
  EXPECT_EQ(GrmDeleteWord(g, u"x", kGrmAnyValue), 0u);
  EXPECT_EQ(order(), (std::vector<std::string>{"y/1"}));
  // A nonzero use count blocks deletion even though no network holds the word.
  g->contextUseCount = 1;
  EXPECT_EQ(GrmDeleteWord(g, u"y", 1), 0x8210b405u);
  g->contextUseCount = 0;
  EXPECT_EQ(GrmDeleteWord(g, u"y", 1), 0u);
  EXPECT_EQ(g->words, nullptr);
}

TEST_F(GrmVocabTest, DeleteRefusesAWordThatANetworkCarries) {
  GrmWord* w = add(u"held", 1);
  GrmRule* r = nullptr;
  ASSERT_EQ(GrmCreateRule(g, u"<r>", &r), 0u);
  GrmNode* n = nullptr;
  ASSERT_EQ(GrmAddWordArc(g, r, w, kGrmNodeInitial, &n), 0u);
  EXPECT_EQ(GrmDeleteWord(g, u"held", kGrmAnyValue), 0x8210b405u);
  EXPECT_EQ(g->wordCount, 1u);
  // The grammar network is scanned too.
  GrmItem* removed = nullptr;
  // Taking the word out of the rule leaves the grammar network as its only carrier, so the next
  // refusal can come only from that scan.
  ASSERT_EQ(GrmRuleRemoveItem(g, r, reinterpret_cast<GrmItem*>(w), &removed), 0u);
  g->network = static_cast<GrmNode**>(heap_Alloc(heap, sizeof(GrmNode*)));
  g->network[0] = grm::newNode(g, reinterpret_cast<GrmItem*>(w), kGrmNodeInitial);
  g->networkCount = 1;
  EXPECT_EQ(GrmDeleteWord(g, u"held", 1), 0x8210b405u);
  grm::freeNode(g, g->network[0]);
  g->networkCount = 0;
  EXPECT_EQ(GrmDeleteWord(g, u"held", 1), 0u);
  EXPECT_EQ(g->wordCount, 0u);
}

}  // namespace
}  // namespace qtest
