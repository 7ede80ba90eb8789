#include "recognizer/lexicon/b2n/lex_b2n.h"

#include <algorithm>

#include <string>

#include "platform/plat_faults.h"
#include "recognizer/lexicon/b2n/b2n_rules.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

constexpr QxResult kNoNarrowForm = 0x86703457;

class LexB2NTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_EQ(LexB2N_Con(&link, qtest::objectHeap(), nullptr), 0u);
    ASSERT_EQ(PtrQueue_Con(&queue, 4, 4), 0u);
  }
  void TearDown() override {
    lex::freeRecords(&queue);
    PtrQueue_Term(&queue);
    EXPECT_EQ(LexB2N_Term(&link), 0u);
    FrameworkTest::TearDown();
  }
  // The narrow form of a broad string, or the failure word as text.
  std::string narrow(const std::string& broad) {
    TranscriptionRecord request;
    std::string bytes = broad;
    bytes.append(2, '\0');
    trec_Init(&request, bytes.data(), uint32_t(bytes.size()), kTrecPhonemes, kTrecLexiconRequest, 0);
    const QxResult r = LexB2N_DoLookup(&link, &request, &queue);
    if (r != 0) return "fail " + std::to_string(r);
    EXPECT_EQ(PtrQueue_GetCount(&queue), 1u);
    auto* out = static_cast<TranscriptionRecord*>(PtrQueue_Front(&queue));
    EXPECT_EQ(out->kind, uint32_t(kTrecPhonemes));
    EXPECT_EQ(out->tag, uint32_t(kTrecFromBroadToNarrow));
    std::string text(static_cast<const char*>(out->data));
    lex::freeRecords(&queue);
    return text;
  }
  LexB2N link;
  PtrQueue queue;
};

TEST_F(LexB2NTest, WorkedExamples) {
  const struct {
    const char* broad;
    const char* narrow;
  } cases[] = {
      // A t between a stressed and an unstressed vowel is flapped, or stays a stop.
      {"'A.t@n", "'A.(t{|r6)@n"},
      // At the end of the string the vowel has nothing after it: no flap.
      {"'A.t@", "'A.t{@"},
      // Symbols no rule changes pass through; those outside the copied class drop out.
      {"kat", "k{at"},
      {"m!n", "mn"},
      {"#ml#", "#ml#"},
      // Vowel length, r-colouring and alternatives.
      {"ti", "t{i"},
      {"ti:", "t{i:"},
      {"tiz", "t{i:z"},
      {"E0R+.", "E0%r."},
      {"nt#", "n(t}|t{)#"},
  };
  for (const auto& c : cases) EXPECT_EQ(narrow(c.broad), c.narrow) << c.broad;
}

TEST_F(LexB2NTest, RuleAlternativesComeOutInTheNotation) {
  // "*" of the rules separates alternatives; spaces and byte 173 are not
  // copied by the rules and drop out with the other symbols outside the class.
  EXPECT_EQ(narrow("kt.l"), "k{(t}|=0).l");
  EXPECT_EQ(narrow("m\xad m"), "mm");
}

TEST_F(LexB2NTest, RefusesWhatCannotBeNarrowed) {
  // Nothing to rewrite: no rule applies to an empty string.
  EXPECT_EQ(narrow(""), "fail " + std::to_string(kNoNarrowForm));
  // Only symbols the rules drop: an empty result.
  EXPECT_EQ(narrow("!!"), "fail " + std::to_string(kNoNarrowForm));
  // The longest string the rows hold with its boundaries, and one more.
  EXPECT_EQ(narrow(std::string(kB2nLongestString, 'm')), std::string(kB2nLongestString, 'm'));
  EXPECT_EQ(narrow(std::string(kB2nLongestString + 1, 'm')), "fail " + std::to_string(kNoNarrowForm));
  EXPECT_EQ(narrow(std::string(40000, 'm')), "fail " + std::to_string(kNoNarrowForm));
  // A string that grows past the rows overflows and is refused.
  EXPECT_EQ(narrow(std::string(kB2nLongestString, 'b')), "fail " + std::to_string(kNoNarrowForm));
}

// The built-in passes the link does not run, through the rule set's pass
// table: each over a string put in tier 1, as "all four" runs them.
class B2nPassesTest : public LexB2NTest {
 protected:
  // Runs the entry over `broad` in tier 1; answers its result.
  int pass(B2nPassEntry entry, const std::string& broad) {
    B2nWorkspace* ws = link.workspace;
    b2n_Reset(ws);
    std::copy(broad.begin(), broad.end(), ws->tiers[0]);
    end = int32_t(broad.size());
    return entry(ws, 1, &end);
  }
  std::string tier(int t) const {
    std::string out;
    for (int32_t i = 0; i < end; ++i)
      if (link.workspace->tiers[t - 1][i] != kB2nDeleted) out += char(link.workspace->tiers[t - 1][i]);
    return out;
  }
  int32_t end = 0;
};

TEST_F(B2nPassesTest, TheTableHoldsPassesThreeToSix) {
  const B2nPassEntry* table = link.workspace->ruleSet->passes;
  EXPECT_EQ(table[0], nullptr);
  EXPECT_EQ(table[2], nullptr);
  EXPECT_EQ(table[3], b2n_Pass3);
  EXPECT_EQ(table[4], b2n_Pass4);
  EXPECT_EQ(table[5], b2n_Pass5);
  EXPECT_EQ(table[6], b2n_Pass6);
}

TEST_F(B2nPassesTest, PassThreeCleansTierOne) {
  // M is of class 1: it goes; the question mark and the quote are marked in tier 5.
  EXPECT_EQ(pass(b2n_Pass3, "aM?b'c"), 1);
  EXPECT_EQ(tier(1), "a?b'c");
  EXPECT_EQ(tier(5), " ? ' ");
}

TEST_F(B2nPassesTest, PassFourMapsTheBasePhoneSetIntoTierTwo) {
  EXPECT_EQ(pass(b2n_Pass4, "tSea`Rr#k"), 1);
  EXPECT_EQ(tier(2), "t&SE0A'2r6R+#k");
  EXPECT_EQ(tier(1).substr(0, 3), "tSe");  // read, not written
}

TEST_F(B2nPassesTest, PassSixHoldsNoRules) {
  EXPECT_EQ(pass(b2n_Pass6, "kat"), 0);
  EXPECT_EQ(tier(1), "kat");
}

TEST_F(B2nPassesTest, AllFourRunInOrder) {
  // Pass 3 drops the M; pass 4's tier 2 is pass 5's input: "a" becomes "A",
  // which pass 5 keeps, and releases the k.
  EXPECT_EQ(pass(b2n_PassAll, "Mkat"), 1);
  EXPECT_EQ(tier(2), "kAt");
  EXPECT_EQ(tier(3), "k{At");
  // An overflow (pass 4 doubles every e) stops the passes: end is start - 2.
  EXPECT_EQ(pass(b2n_PassAll, std::string(kB2nLongestString, 'e')), 1);
  EXPECT_EQ(end, -1);
  EXPECT_NE(link.workspace->overflow, 0);
}

TEST_F(LexB2NTest, ConstructionFailsCleanlyUnderAllocationFailureInTurn) {
  const size_t before = liveBlocks();
  for (int n = 1;; ++n) {
    LexB2N other;
    plat::faults::failAllocation(n);
    const QxResult r = LexB2N_Con(&other, qtest::objectHeap(), nullptr);
    plat::faults::reset();
    if (r == 0) {
      EXPECT_EQ(LexB2N_Term(&other), 0u);
      EXPECT_GT(n, 8);
      break;
    }
    EXPECT_EQ(r, qx::result(0x8670200A)) << n;
    EXPECT_EQ(other.workspace, nullptr);
    EXPECT_EQ(LexB2N_Term(&other), 0u);
    EXPECT_EQ(liveBlocks(), before) << n;
  }
}

}  // namespace
