// Resolving import rules and the left-recursion check.
#include "recognizer/grammar/checks/grm_checks.h"

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

// Runs import resolution across several open grammars, and the left-recursion check on rules whose
// nullable words and bodies are set up by hand. Each test compares the result code with the
// messages the grammar's callback received, and the recursion tests also inspect the body left
// behind, since the check rewrites it. Messages pile up in the fixture, so they are cleared before
// the calls whose output is compared.
GrmRule* ruleOf(GrmHandle* g, const char16_t* name) {
  GrmRule* rule = nullptr;
  GrmFindRule(g, name, &rule);
  return rule;
}

// The rule must have no attributes yet: its count serves as the write index, while the array has
// room for just the names given. Array and strings come from the grammar's own heap.
void giveAttributes(GrmHandle* g, GrmRule* rule, std::initializer_list<const char16_t*> names) {
  rule->attributes = static_cast<char16_t**>(heap_Alloc(grm::heapOf(g), names.size() * sizeof(char16_t*)));
  for (const char16_t* n : names) rule->attributes[rule->attributeCount++] = grm::wideCopy(g, n);
}

// The first grammar imports <X> and <Y>, the second exports both, and the third exports only <X>.
// That gives <X> two candidates and <Y> one, so leaving out the second grammar makes <Y> fail
// alone.
class GrmImportTest : public GrammarTest {
 protected:
  void SetUp() override {
    GrammarTest::SetUp();
    ASSERT_EQ(openText(&grammars[0], u"1 <Main> = a <X> <Y>; 4 <X> = ; 4 <Y> = ", kGrmNoCompile), 0u);
    ASSERT_EQ(openText(&grammars[1], u"2 <X> = b; 2 <Y> = c", kGrmNoCompile), 0u);
    ASSERT_EQ(openText(&grammars[2], u"2 <X> = d", kGrmNoCompile), 0u);
    messages.clear();
  }
  void TearDown() override {
    for (GrmHandle*& g : grammars) close(g);
    GrammarTest::TearDown();
  }
  GrmHandle* grammars[3] = {};
};

TEST_F(GrmImportTest, TheEarliestExportingGrammarWinsAndAttributesMustMatch) {
  GrmRule* importX = ruleOf(grammars[0], u"<X>");
  GrmRule* found = nullptr;
  // 9 is no valid place among three grammars, so a missing write would show.
  uint32_t at = 9;
  ASSERT_EQ(GrmFindImportedRule(grammars, 0, 3, importX, &found, &at), 0u);  // no attributes asked for
  EXPECT_EQ(found, ruleOf(grammars[1], u"<X>"));
  EXPECT_EQ(at, 1u);

  giveAttributes(grammars[0], importX, {u"colour", u"size"});
  // The exported rule may list its attributes in another order and have more of them; only those
  // the import asks for must be present.
  giveAttributes(grammars[1], ruleOf(grammars[1], u"<X>"), {u"size", u"colour", u"weight"});
  ASSERT_EQ(GrmFindImportedRule(grammars, 0, 3, importX, &found, &at), 0u);
  giveAttributes(grammars[2], ruleOf(grammars[2], u"<X>"), {u"colour"});
  // Without the second grammar the search reaches the third, whose <X> has "colour" but lacks
  // "size", the attribute the message names.
  GrmHandle* later[] = {grammars[0], grammars[2]};
  EXPECT_EQ(GrmFindImportedRule(later, 0, 2, importX, &found, &at), grm::kGrmImportAttribute);
  EXPECT_EQ(messages, std::vector<std::string>{"Couldn't find attribute \"size\" in imported rule <X>"});
  grammars[0]->callback = nullptr;
  EXPECT_EQ(GrmFindImportedRule(later, 0, 2, importX, &found, &at), grm::kGrmImportAttribute);
  EXPECT_EQ(messages.size(), 1u);
  // The last successful search had left a rule here, so null shows that a failed search clears the
  // output.
  EXPECT_EQ(found, nullptr);
}

TEST_F(GrmImportTest, MissingExportsAndResolvingAll) {
  EXPECT_EQ(GrmResolveImports(grammars, 3), 0u);
  GrmHandle* alone[] = {grammars[0], grammars[2]};  // <Y> is exported by nobody here
  EXPECT_EQ(GrmResolveImports(alone, 2), grm::kGrmImportNotFound);
  EXPECT_EQ(messages, std::vector<std::string>{"Couldn't find imported rule: <Y>"});
  // A nonzero answer from the callback replaces the result code. With the callback removed further
  // down, the answer is still set but no longer counts, and the usual code comes back.
  callbackAnswer = 0x80001234;
  EXPECT_EQ(GrmResolveImports(alone, 2), 0x80001234u);
  grammars[0]->callback = nullptr;
  messages.clear();
  EXPECT_EQ(GrmResolveImports(alone, 2), grm::kGrmImportNotFound);
  EXPECT_TRUE(messages.empty());
}

class GrmLeftRecursionTest : public OpenGrammarTest {
 protected:
  // The declared word is zeroed before the chosen one is written, so the derived case rests on the
  // derived word alone. When the chosen word is the declared one, the second write wins.
  GrmRule* defineBody(const std::u16string& body, uint32_t nullableWord = kGrmDeclaredNullable, bool nullable = false) {
    EXPECT_EQ(define(g, u"<R>", body), 0u);
    GrmRule* r = ruleOf(g, u"<R>");
    r->nullable[kGrmDeclaredNullable] = 0;
    r->nullable[nullableWord] = nullable;
    return r;
  }
  static std::string names(const GrmNode* n) {
    std::string out;
    for (uint32_t s = 0; s < grm::successorCount(n); ++s) out += narrow(grm::itemName(n->successors[s]->item)) + " ";
    return out;
  }
};

TEST_F(GrmLeftRecursionTest, ReferencesAtTheEndBecomeLoops) {
  // For "a <R>" with <R> nullable, the reference goes, a leads back to itself and becomes final.
  // For "a <R> | b", a leads to both starts, a and b; it is not final, but b gives a way out.
  const struct Case {
    const char* what;
    std::u16string body;
    uint32_t nullableWord;
    bool nullable;
    QxResult result;
    std::string aFlagsFinal, aSuccessors;
  } cases[] = {
      {"declared nullable", u"a <R>", kGrmDeclaredNullable, true, 0, "final", "a "},
      {"derived nullable", u"a <R>", kGrmDerivedNullable, true, 0, "final", "a "},
      {"no way to finish", u"a <R>", kGrmDeclaredNullable, false, grm::kGrmNoWayToFinish, "", "a "},
      {"an other way out", u"a <R> | b", kGrmDeclaredNullable, false, 0, "", "a b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GrmRule* r = defineBody(c.body, c.nullableWord, c.nullable);
    messages.clear();
    EXPECT_EQ(GrmCheckLeftRecursion(g, r), c.result);
    // Having no way to finish gives a result code but no message, and the body is rewritten even
    // then.
    EXPECT_TRUE(messages.empty());
    // "a <R>" has 5 characters and leaves one node; "a <R> | b" has 9 and leaves two.
    ASSERT_EQ(r->nodeCount, c.body.size() > 6 ? 2u : 1u);  // the self-reference is gone
    const GrmNode* a = r->nodes[0];
    EXPECT_EQ((grm::nodeFlags(a) & kGrmNodeFinal) ? "final" : "", c.aFlagsFinal);
    EXPECT_TRUE(grm::nodeFlags(a) & kGrmNodeLinked);
    EXPECT_EQ(names(a), c.aSuccessors);
    // The self-reference was the rule's only reference: cleared, the rule
    // goes as one that nothing references.
    EXPECT_EQ(r->refCount, 0u);
    GrmRuleClear(g, r);
    EXPECT_EQ(ruleOf(g, u"<R>"), nullptr);
  }
}

TEST_F(GrmLeftRecursionTest, OtherSelfReferencesAreRefusedUnchanged) {
  // A reference in the middle is refused like one at the start; only one at the end can become a
  // loop.
  for (const std::u16string body : {u"<R> a", u"<R>", u"a <R> b"}) {
    SCOPED_TRACE(narrow(body.c_str()));
    GrmRule* r = defineBody(body);
    const uint32_t nodes = r->nodeCount;
    messages.clear();
    EXPECT_EQ(GrmCheckLeftRecursion(g, r), grm::kGrmLeftRecursive);
    EXPECT_EQ(messages, std::vector<std::string>{"The rule <R> was found to be left recursive."});
    EXPECT_EQ(r->nodeCount, nodes);
    // The refused body still holds its reference to itself, and a referenced rule survives
    // clearing. Zeroing the count lets the rule go, so the next round starts fresh.
    r->refCount = 0;
    GrmRuleClear(g, r);
  }
  GrmRule* r = defineBody(u"<R>");
  g->callback = nullptr;
  EXPECT_EQ(GrmCheckLeftRecursion(g, r), grm::kGrmLeftRecursive);
}

TEST_F(GrmLeftRecursionTest, TheExpansionIsCheckedWhenThereIsOne) {
  GrmRule* r = defineBody(u"a <R>", kGrmDeclaredNullable, true);
  r->expanded = r->nodes;  // the body as its own expansion
  r->expandedCount = r->nodeCount;
  // The array must have one holder at a time, so the body gives it up while it serves as the
  // expansion and takes it back at the end.
  r->nodes = nullptr;
  r->nodeCount = 0;
  const uint32_t references = r->refCount;
  EXPECT_EQ(GrmCheckLeftRecursion(g, r), 0u);
  EXPECT_EQ(r->expandedCount, 1u);
  EXPECT_EQ(r->refCount, references);  // an expansion's nodes hold no counts
  r->nodes = r->expanded;
  r->nodeCount = r->expandedCount;
  r->expanded = nullptr;
  r->expandedCount = 0;
}

TEST_F(GrmLeftRecursionTest, ManyPathsAndDeepChainsAreWalkedOnce) {
  // Twenty thousand diamonds (x|y) one after the other, then <R>: no end can
  // be reached, over 2^20000 paths and a chain deeper than any call stack.
  GrmRule* r = nullptr;
  ASSERT_EQ(GrmCreateRule(g, u"<R>", &r), 0u);
  GrmWord* words[2] = {};
  ASSERT_EQ(GrmAddWord(g, u"x", nullptr, 0, 0, 0, &words[0]), 0u);
  ASSERT_EQ(GrmAddWord(g, u"y", nullptr, 0, 0, 0, &words[1]), 0u);
  GrmNode* previous[2] = {};
  for (int stage = 0; stage < 20000; ++stage) {
    GrmNode* here[2] = {};
    for (int k = 0; k < 2; ++k) {
      const uint32_t flags = stage == 0 ? uint32_t(kGrmNodeInitial) : 0u;
      ASSERT_EQ(GrmAddWordArc(g, r, words[k], flags, &here[k]), 0u);
      // In the first stage both entries are null, so its nodes get no predecessors. Later stages
      // link each of their two nodes from both nodes before.
      for (GrmNode* p : previous) {
        if (p) {
          ASSERT_EQ(GrmNodeLinkArc(g, p, here[k]), 0u);
        }
      }
    }
    previous[0] = here[0];
    previous[1] = here[1];
  }
  GrmNode* self = nullptr;
  ASSERT_EQ(GrmAddRuleRefArc(g, r, r, kGrmNodeFinal, &self), 0u);
  for (GrmNode* p : previous) ASSERT_EQ(GrmNodeLinkArc(g, p, self), 0u);
  // Linking marks both ends as linked, the target too, so the flag has to come off again here.
  grm::clearNodeFlags(self, kGrmNodeLinked);  // an end: no successors of its own
  EXPECT_EQ(GrmCheckLeftRecursion(g, r), grm::kGrmNoWayToFinish);
  // 20000 stages of two nodes make 40000; the one reference to <R> was added on top and has been
  // taken out.
  EXPECT_EQ(r->nodeCount, 40000u);
  r->defined = 1;
}

}  // namespace
}  // namespace qtest
