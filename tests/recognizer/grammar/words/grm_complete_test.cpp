// Phonetic completion through a lexicon of the test's own, pronunciation
// entries, and reading and changing pronunciations.
#include <deque>

#include "recognizer/grammar/words/grm_words.h"
#include "recognizer/lexicon/chain/lex_chain.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

// The two zero bytes that end the list are appended one by one, because a string built from a
// plain literal would stop at the first of them. The result is 9 bytes, 7 of text and the 2 zeros.
const std::string kPhonemes = std::string("h e l o") + '\0' + '\0';

class GrmCompleteTest : public OpenGrammarTest {
 protected:
  // An empty list and no list are different input, so withRecords decides whether a pointer or
  // null is passed. The words are added as pending, which is what makes the next completion look
  // at them.
  GrmWord* add(const char16_t* text, std::vector<GrmPronRecord> recs = {}, bool withRecords = false) {
    GrmWord* w = nullptr;
    EXPECT_EQ(GrmAddWord(g, text, withRecords ? recs.data() : nullptr, uint32_t(recs.size()), kGrmWordPending, 1, &w),
              0u);
    return w;
  }
  // A record over bytes the fixture keeps.
  GrmPronRecord rec(uint32_t kind, const std::string& bytes) {
    kept.push_back(bytes);
    return {kind, 0, uint32_t(bytes.size()), kept.back().data()};
  }
  // Records point into these strings without owning them. A deque does not move its elements when
  // one is appended, so earlier records stay valid; a vector could move short strings together
  // with their bytes.
  std::deque<std::string> kept;
  static std::string bytes(const GrmPronRecord& r) { return std::string(static_cast<const char*>(r.data), r.size); }
};

TEST_F(GrmCompleteTest, WordWithoutRecordsIsLookedUpByText) {
  const std::string ph("ph\0\0", 4);  // a phoneme list as the lexicon completes it
  // The lexicon answers hello with a finished record and with a phoneme list, and the list has an
  // entry of its own. One word thus takes two steps: hello gives SU and the list, and the list
  // then gives PH.
  lexicon.table[TableLexicon::text(u"hello")] = {{2, "SU"}, {1, ph}};
  lexicon.table[ph] = {{2, "PH"}};
  GrmWord* w = add(u"hello");
  ASSERT_EQ(GrmCompletePhonetics(g), 0u);
  // Boundary and garbage records first, then the word as a kind-8 request.
  ASSERT_EQ(lexicon.requests.size(), 4u);
  // The length is given because the text contains zero bytes: two times ## with its zero, and one
  // more zero at the end, make 7.
  EXPECT_EQ(lexicon.requests[0].bytes, std::string("##\0##\0\0", 7));
  EXPECT_EQ(lexicon.requests[1].bytes, std::string("#...#\0#...#\0\0", 13));
  EXPECT_EQ(lexicon.requests[0].mask, 2u);
  EXPECT_EQ(bytes(g->boundary), "boundary");
  EXPECT_EQ(bytes(g->garbage), "garbage");
  EXPECT_EQ(lexicon.requests[2].kind, 8u);
  EXPECT_EQ(lexicon.requests[2].mask, 7u);
  EXPECT_EQ(lexicon.requests[2].tag, 6u);
  // The kind-1 answer was completed in turn.
  EXPECT_EQ(lexicon.requests[3].bytes, ph);
  EXPECT_EQ(lexicon.requests[3].mask, 2u);
  // The phoneme list stays in the word as the record between SU and PH; what it was completed to
  // is appended behind it.
  ASSERT_EQ(w->recordCount, 3u);
  EXPECT_EQ(bytes(w->records[0]), "SU");
  EXPECT_EQ(bytes(w->records[2]), "PH");
  EXPECT_EQ(w->flags & (kGrmWordPending | kGrmWordAskLexicon), 0u);
  lexicon.requests.clear();
  ASSERT_EQ(GrmCompletePhonetics(g), 0u);
  EXPECT_TRUE(lexicon.requests.empty());  // nothing pending, specials known
}

// The two failures differ by what the word had. With no records and no lexicon entry the text
// lookup fails with 0x8210f40c; with a phoneme list that the lexicon cannot complete the
// transcription is invalid, 0x8210f457.
TEST_F(GrmCompleteTest, CompletionFailuresAndTheirMessages) {
  struct Case {
    const char16_t* text;
    bool phonemes;
    QxResult result;
    std::string message;
  } cases[] = {
      {u"nothing", false, 0x8210f40c, "Error getting phonetic transcription for word (nothing)."},
      {u"phones", true, 0x8210f457, "Invalid phonetic transcription.\nWord:\tphones\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    GrmWord* w = c.phonemes ? add(c.text, {rec(1, kPhonemes)}, true) : add(c.text);
    EXPECT_EQ(GrmCompletePhonetics(g), c.result);
    EXPECT_EQ(lastMessage(), c.message);
    EXPECT_TRUE(w->flags & kGrmWordPending);
    // The failed word is still pending, so unless it is removed the next row's completion would
    // meet it again.
    GrmDeleteWord(g, c.text, kGrmAnyValue);
  }
}

// A failed word keeps flag 0x10000 and is completed again, from the
// records it had before, by the next completion.
TEST_F(GrmCompleteTest, AFailedWordIsCompletedAgain) {
  lexicon.table[kPhonemes] = {{2, "B"}};
  GrmWord* bad = add(u"bad", {rec(1, kPhonemes), rec(1, "")}, true);  // an empty record never completes
  GrmWord* nothing = add(u"nothing");
  for (int round = 0; round < 2; ++round) {
    messages.clear();
    lexicon.requests.clear();
    // Completion ends at the first word that fails: the second pending word, nothing, is neither
    // asked for nor reported in these rounds.
    EXPECT_EQ(GrmCompletePhonetics(g), 0x8210f457u);
    EXPECT_EQ(lastMessage(), "Invalid phonetic transcription.\nWord:\tbad\n");
    EXPECT_EQ(lexicon.requests.size(), round == 0 ? 3u : 1u);  // the specials once, then the phonemes
    EXPECT_EQ(bad->recordCount, 2u);  // the answer for the first record is not kept
    EXPECT_TRUE(bad->flags & kGrmWordPending);
  }

  // New pronunciations complete "bad"; then "nothing" fails with only what
  // it had, and its text is asked for again until the lexicon knows it.
  ASSERT_EQ(GrmClearWordPronunciations(g, u"bad", 1), 0u);
  EXPECT_TRUE(bad->flags & kGrmWordPending);
  // The entry is changed from B to C, so the check below can tell a fresh lookup from an answer
  // kept from the failed rounds.
  lexicon.table[kPhonemes] = {{2, "C"}};
  PtrQueue q;
  ASSERT_EQ(PtrQueue_Con(&q, 2, 2), 0u);
  ASSERT_EQ(lex::queueCopy(&q, kPhonemes.data(), uint32_t(kPhonemes.size()), 1, 0), 0u);
  // Adding a pronunciation completes the word at once, without a call of GrmCompletePhonetics, and
  // takes the records out of the queue, which then only has to be terminated. The word ends with
  // two records, the phoneme list and its answer C.
  ASSERT_EQ(GrmAddWordPronunciation(g, u"bad", 1, &q), 0u);
  EXPECT_TRUE(PtrQueue_IsEmpty(&q));
  PtrQueue_Term(&q);
  EXPECT_EQ(bad->flags & kGrmWordPending, 0u);
  ASSERT_EQ(bad->recordCount, 2u);
  EXPECT_EQ(bytes(bad->records[1]), "C");
  for (int round = 0; round < 2; ++round) {
    lexicon.requests.clear();
    EXPECT_EQ(GrmCompletePhonetics(g), 0x8210f40cu);
    // The single request is for the text of nothing: bad is no longer pending, and the boundary
    // and garbage records are known since the first round.
    ASSERT_EQ(lexicon.requests.size(), 1u);
    EXPECT_EQ(lexicon.requests[0].bytes, TableLexicon::text(u"nothing"));
    EXPECT_EQ(nothing->recordCount, 0u);
    EXPECT_TRUE(nothing->flags & kGrmWordAskLexicon);
  }
  lexicon.table[TableLexicon::text(u"nothing")] = {{2, "N"}};
  EXPECT_EQ(GrmCompletePhonetics(g), 0u);
  ASSERT_EQ(nothing->recordCount, 1u);
  EXPECT_EQ(nothing->flags & (kGrmWordPending | kGrmWordAskLexicon), 0u);
}

TEST_F(GrmCompleteTest, PronunciationEntriesAndTheCircularOne) {
  const std::string likeB = TableLexicon::text(u"b"), likeA = TableLexicon::text(u"a");
  const std::string likeC = TableLexicon::text(u"c");
  GrmWord* e;
  // A kind-8 record holds the text of another word whose pronunciation is to be used. The entries
  // a and b refer to each other, while d leads to c, which has a finished record.
  const GrmPronRecord aRecs[] = {rec(8, likeB)}, bRecs[] = {rec(8, likeA)}, cRecs[] = {rec(2, "C")};
  const GrmPronRecord dRecs[] = {rec(8, likeC)};
  ASSERT_EQ(GrmAddPronunciationEntry(g, u"a", aRecs, 1, 0, &e), 0u);
  ASSERT_EQ(GrmAddPronunciationEntry(g, u"b", bRecs, 1, 0, &e), 0u);
  ASSERT_EQ(GrmAddPronunciationEntry(g, u"c", cRecs, 1, 0, &e), 0u);
  ASSERT_EQ(GrmAddPronunciationEntry(g, u"d", dRecs, 1, 0, &e), 0u);
  ASSERT_EQ(GrmAddPronunciationEntry(g, u"d", dRecs, 1, 0, &e), 0u);
  EXPECT_EQ(e->recordCount, 1u);  // a record already held is not added again
  GrmWord* d = add(u"d");
  ASSERT_EQ(GrmCompletePhonetics(g), 0u);
  // The reference from d to c is replaced by what it leads to, so the word holds the single record
  // C.
  ASSERT_EQ(d->recordCount, 1u);
  EXPECT_EQ(bytes(d->records[0]), "C");
  EXPECT_EQ(d->flags & kGrmWordAskLexicon, 0u);
  // The circular entries did no harm while no word used them. Once the word a is added, following
  // a to b leads back to a, and the completion fails.
  add(u"a");
  EXPECT_EQ(GrmCompletePhonetics(g), 0x8210f457u);
  EXPECT_EQ(lastMessage(), "Error getting phonetic transcription for word (a). Circular pronounce statement");
}

TEST_F(GrmCompleteTest, ListingMergesDistinctRecords) {
  const GrmPronRecord first[] = {rec(2, "zz"), rec(2, "a")};
  const GrmPronRecord second[] = {rec(2, "a"), rec(4, "zz")};
  GrmWord* w;
  ASSERT_EQ(GrmAddWord(g, u"w", first, 2, 0, 3, &w), 0u);
  ASSERT_EQ(GrmAddWord(g, u"w", second, 2, 0, 3, &w), 0u);
  uint32_t count = 0;
  // Without an output array the call gives the sum of both additions, 2 + 2 = 4, as the room to
  // provide. The second call merges the record a that both hold and lowers the count to 3, so the
  // count must be read again after it.
  ASSERT_EQ(GrmGetWordPronunciations(g, u"w", 3, nullptr, &count), 0u);
  EXPECT_EQ(count, 4u);
  std::vector<GrmPronRecord> out(count);
  ASSERT_EQ(GrmGetWordPronunciations(g, u"w", 3, out.data(), &count), 0u);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(bytes(out[0]), "a");
  // The same bytes under another kind are another record, so zz is listed twice, as kind 2 and as
  // kind 4.
  EXPECT_EQ(out[1].kind, 2u);
  EXPECT_EQ(out[2].kind, 4u);
  EXPECT_EQ(GrmGetWordPronunciations(g, u"v", 3, nullptr, &count), 0x8210b401u);
  EXPECT_EQ(lastMessage(), "Word \"v\" not found in grammar.\n");
}

TEST_F(GrmCompleteTest, RemovedPronunciationsRefuseChanges) {
  const GrmPronRecord recs[] = {rec(1, kPhonemes), rec(2, "S"), rec(8, TableLexicon::text(u"x"))};
  GrmWord* w;
  ASSERT_EQ(GrmAddWord(g, u"w", recs, 3, 0, 1, &w), 0u);
  // Reducing keeps the finished record S and drops the phoneme list and the reference to another
  // word, so 3 records become 1.
  ASSERT_EQ(GrmReducePronunciations(g), 0u);
  ASSERT_EQ(w->recordCount, 1u);
  EXPECT_EQ(w->records[0].kind, 2u);
  // The option is set by hand after the reduction. From then on reading is refused as well as
  // changing, and the refusal comes before the null queue below matters.
  g->options |= kGrmRemovePronunciations;
  uint32_t count;
  EXPECT_EQ(GrmGetWordPronunciations(g, u"w", 1, nullptr, &count), 0x8210b462u);
  EXPECT_EQ(lastMessage(), "Pronunciations have been removed from this grammar.");
  EXPECT_EQ(GrmClearWordPronunciations(g, u"w", 1), 0x8210b462u);
  EXPECT_EQ(GrmAddWordPronunciation(g, u"w", 1, nullptr), 0x8210b462u);
  // Cleared again so that the next refusal comes from the use count and not from the removed
  // pronunciations.
  g->options &= ~kGrmRemovePronunciations;
  g->contextUseCount = 1;
  EXPECT_EQ(GrmClearWordPronunciations(g, u"w", 1), 0x8210b405u);
  EXPECT_EQ(lastMessage(), "Grammar is in use by a recognizer");
  g->contextUseCount = 0;
}

// A lexicon failure is passed on unchanged and reported, except for the out of memory word, which
// comes back without a message. The report speaks of initializing because the boundary and garbage
// records are asked for before any word.
TEST_F(GrmCompleteTest, LexiconFailures) {
  lexicon.failure = 0x80201234;
  add(u"w");
  EXPECT_EQ(GrmCompletePhonetics(g), 0x80201234u);
  EXPECT_EQ(lastMessage(), "Error initializing phonetic information.");
  messages.clear();
  lexicon.failure = qx::result(0x8760200A);
  EXPECT_EQ(GrmCompletePhonetics(g), qx::result(0x8760200A));
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace qtest
