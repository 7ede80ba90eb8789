// Opening and closing grammars through a parser of the test's own.
#include <cstring>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

using GrmOpenTest = GrammarTest;

// A missing parser is not a failure of the open: it is reported through the callback, the answer
// is 0, and an empty grammar comes back that the caller still has to close. The block count taken
// first shows that closing gives back everything the open allocated.
TEST_F(GrmOpenTest, WithoutParserReportsTheFormatAndOpensEmpty) {
  const size_t before = liveBlocks();
  GrmHandle* g = nullptr;
  ASSERT_EQ(open(&g, nullptr), 0u);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(messages, std::vector<std::string>{"Bad format specified for GrmOpen"});
  EXPECT_EQ(g->kind, 5u);
  EXPECT_EQ(g->nullItem.kind, 6u);
  EXPECT_EQ(g->ruleCount, 0u);
  EXPECT_EQ(std::string(g->formatName), "BNF+EMV1.0");
  EXPECT_EQ(std::memcmp(g->languageBlock, language, 128), 0);
  close(g);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(liveBlocks(), before);
}

// The parser answers 0 without creating a rule, so the name is the one thing it leaves behind, and
// an open without rules or networks succeeds with no report.
TEST_F(GrmOpenTest, ParserThatOnlyNamesTheGrammar) {
  GrmHandle* g = nullptr;
  ASSERT_EQ(open(&g, [](GrmHandle* gr) {
              gr->name = grm::wideCopy(gr, u"names");
              return QxResult(0);
            }),
            0u);
  const char16_t* name = nullptr;
  EXPECT_EQ(GrmGetName(g, &name), 0u);
  EXPECT_EQ(narrow(name), "names");
  // The preset 9 is neither answer of the query, so a call that returned 0 without writing its
  // result would fail the next check.
  uint32_t spelling = 9;
  EXPECT_EQ(GrmIsSpelling(g, &spelling), 0u);
  EXPECT_EQ(spelling, 0u);
  EXPECT_EQ(g->ruleCount, 0u);
  EXPECT_EQ(g->networkCount, 0u);
  EXPECT_TRUE(messages.empty());
  close(g);
}

// The two options contradict each other, yet the open only reports it and goes on, because this
// parser creates no rule that could be modifiable. A null handle address fails the open, and that
// report still reaches the callback.
TEST_F(GrmOpenTest, ConflictingOptionsAndNullAddress) {
  GrmHandle* g = nullptr;
  ASSERT_EQ(open(&g, [](GrmHandle*) { return QxResult(0); }, kGrmAllRulesModifiable | kGrmNotModifiable), 0u);
  EXPECT_EQ(messages.at(0), "ALL_RULES_MODIFIABLE can't be used with GRM_NOT_MODIFIABLE");
  close(g);
  messages.clear();
  EXPECT_EQ(open(nullptr, nullptr), qx::result(0x8210a006));
  EXPECT_EQ(lastMessage(), "NULL pointer passed into GrmOpen for address of grammar handle");
}

TEST_F(GrmOpenTest, ParseFailuresAsOpenReportsThem) {
  // The CE 5 edition passes neither a language mismatch nor running out of
  // memory on: every failure but "not binary" is a failed parse, and the
  // grammar is closed.
  struct Case {
    QxResult parse, open;
    bool kept;  // the record stays for the caller to close
  } cases[] = {
      {0x82409452, 0x8210b452, false},
      {0x8240b45b, qx::kCe5 ? 0x8210b40c : 0x8240b45b, false},
      {0x82401234, 0x8210b40c, false},
      {qx::result(0x8240a00a), qx::kCe5 ? 0x8210b40c : qx::result(0x8240a00a), !qx::kCe5},
      {0x00001234, 0x00001234, true},  // a warning: the open succeeds
  };
  // Each row makes the parser answer one word and compares what the open makes of it. For example
  // 0x82401234 becomes 0x8210b40c in both editions, while 0x82409452 keeps its own number as
  // 0x8210b452.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parse);
    const size_t before = liveBlocks();
    GrmHandle* g = nullptr;
    EXPECT_EQ(open(&g, [&](GrmHandle*) { return c.parse; }), c.open);
    // A failing open may still leave a record: the row for 0x8240a00a does so outside the CE 5
    // edition. The caller must therefore test the handle and not the result, or the blocks counted
    // below would not balance.
    EXPECT_EQ(g != nullptr, c.kept);
    if (g) close(g);
    EXPECT_EQ(liveBlocks(), before);
  }
}

// A named rule starts undefined, so after the parse each one needs either its defined mark or the
// import flag. Here <b> has the first and <imported> the second, which leaves <a> as the single
// rule reported and the reason the grammar is closed.
TEST_F(GrmOpenTest, UndefinedRulesAreReportedAndFailTheOpen) {
  GrmHandle* g = nullptr;
  EXPECT_EQ(open(&g,
                 [](GrmHandle* gr) {
                   GrmRule *a, *b, *imp;
                   GrmCreateRule(gr, u"<a>", &a);
                   GrmCreateRule(gr, u"<b>", &b);
                   GrmCreateRule(gr, u"<imported>", &imp);
                   b->defined = 1;
                   imp->flags = kGrmRuleImport;
                   return QxResult(0);
                 }),
            0x8210b402u);
  EXPECT_EQ(messages, std::vector<std::string>{"Rule <a> was not defined."});
  EXPECT_EQ(g, nullptr);
}

// The options that speak of all rules are applied after the parse, and they pass over two sorts of
// rule: <NULL> stays without flags, and an imported rule keeps just its import flag.
TEST_F(GrmOpenTest, OptionPassSetsAndClearsRuleFlags) {
  auto parse = [](GrmHandle* gr) {
    const char16_t* names[] = {u"<a>", u"<NULL>", u"<imp>"};
    for (const char16_t* n : names) {
      GrmRule* r;
      GrmCreateRule(gr, n, &r);
      r->defined = 1;
    }
    // Rules are listed in the order of their creation, so index 2 is <imp>, as the checks on
    // indexes 0 to 2 below also assume.
    gr->rules[2]->flags = kGrmRuleImport;
    return QxResult(0);
  };
  GrmHandle* g = nullptr;
  ASSERT_EQ(open(&g, parse, kGrmAllRulesActivatable | kGrmAllRulesModifiable | kGrmNoCompile), 0u);
  EXPECT_EQ(g->rules[0]->flags, kGrmRuleActivatable | kGrmRuleModifiable);
  EXPECT_EQ(g->rules[1]->flags, 0u);
  EXPECT_EQ(g->rules[2]->flags, kGrmRuleImport);
  close(g);

  // The parser sets no modifiable flag itself; the first option gives it to <a> and the second
  // takes it away again. The answer is a warning, so the grammar is kept with the flag cleared and
  // has to be closed.
  ASSERT_EQ(open(&g, parse, kGrmAllRulesModifiable | kGrmNotModifiable | kGrmNoCompile), 0x02108252u);
  EXPECT_EQ(lastMessage(), "Modifiable rule found in non-modifiable grammar");
  EXPECT_EQ(g->rules[0]->flags & kGrmRuleModifiable, 0u);
  close(g);
}

// The named rule <inner> is referred to from the anonymous rule alone, so the refusal has to
// follow <top> through the anonymous rule to find it.
TEST_F(GrmOpenTest, TerminalsInModifiableRefusesANamedReference) {
  GrmHandle* g = nullptr;
  auto parse = [](GrmHandle* gr) {
    GrmRule *top, *inner, *anon;
    GrmNode* n;
    GrmCreateRule(gr, u"<top>", &top);
    GrmCreateRule(gr, u"<inner>", &inner);
    // A null name makes an anonymous rule, which counts as defined from the start, so the next
    // line marks just the two named ones.
    GrmCreateRule(gr, nullptr, &anon);
    top->defined = inner->defined = 1;
    GrmAddRuleRefArc(gr, top, anon, kGrmNodeInitial, &n);
    GrmAddRuleRefArc(gr, anon, inner, kGrmNodeInitial, &n);
    return QxResult(0);
  };
  EXPECT_EQ(open(&g, parse, kGrmAllRulesModifiable | kGrmTerminalsInModifiable | kGrmNoCompile),
            qx::kCe5 ? 0x8210b402u : 0x8210b40cu);
  EXPECT_EQ(lastMessage(), qx::kCe5 ? "Non terminal found in modifiable."
                                    : "The specified grammar options do not allow a non-terminal in a modifiable rule.");
  EXPECT_EQ(g, nullptr);
  // Without the option in force the same grammar opens, and the option
  // then stored refuses the reference from now on.
  ASSERT_EQ(open(&g, parse, kGrmNoCompile | kGrmTerminalsInModifiable), 0u);
  EXPECT_TRUE(g->options & kGrmTerminalsInModifiable);
  GrmNode* n;
  // Indexes 0 and 1 are <top> and <inner>. This is a direct reference added after the open, and it
  // is refused by the stored option although the rules were not made modifiable by the open.
  EXPECT_EQ(GrmAddRuleRefArc(g, g->rules[0], g->rules[1], 0, &n), 0x8211f402u);
  close(g);
}

// The parser itself succeeds, since it returns the answer of creating the tag. The clash between
// spelling and tags is found afterwards and is only reported, so the open answers 0.
TEST_F(GrmOpenTest, SpellingGrammarWithTagsIsReported) {
  GrmHandle* g = nullptr;
  ASSERT_EQ(open(&g,
                 [](GrmHandle* gr) {
                   gr->spelling = 1;
                   GrmTag* t;
                   return GrmCreateTag(gr, u"action", &t);
                 },
                 kGrmNoCompile),
            0u);
  EXPECT_EQ(lastMessage(), "Can't have actions with spelling.");
  close(g);
}

TEST_F(GrmOpenTest, CloseIsRefusedWhileAContextUsesTheGrammar) {
  GrmHandle* g = openEmpty(kGrmNoCompile);
  // Set by hand in place of a real context. The refused close leaves the handle as it was, and the
  // count has to be 0 again before the grammar can be closed.
  g->contextUseCount = 1;
  EXPECT_EQ(GrmClose(&g), 0x8210b405u);
  EXPECT_EQ(lastMessage(), "Cannot close grammar which is being used by a context.");
  EXPECT_NE(g, nullptr);
  g->contextUseCount = 0;
  close(g);
  EXPECT_EQ(GrmClose(nullptr), qx::result(0x8210a006));
}

TEST_F(GrmOpenTest, ReportsWithoutCallbackAndFailingAnswers) {
  GrmHandle* g = nullptr;
  ASSERT_EQ(open(&g, nullptr, 0, false), 0u);
  // With no callback to take it, a message answers the warning 0x02108250, while a null message
  // answers 0, as there is nothing to deliver.
  EXPECT_EQ(GrmReportMessage(g, u"x"), 0x02108250u);
  EXPECT_EQ(GrmReportMessage(g, nullptr), 0u);
  g->contextUseCount = 1;
  EXPECT_EQ(GrmClose(&g), 0x8210b405u);  // its own word without a callback
  g->contextUseCount = 0;
  close(g);
  // A failing answer to the format report becomes the result only when it
  // is out of memory; other answers let the open go on. The CE 5 edition
  // looks at no answer to the three reports of the open.
  callbackAnswer = 0x82100123;
  ASSERT_EQ(open(&g, nullptr), 0u);
  close(g);
  const QxResult outOfMemory = qx::result(0x8210a00a);
  callbackAnswer = outOfMemory;
  EXPECT_EQ(open(&g, nullptr), qx::kCe5 ? 0u : outOfMemory);
  // Outside the CE 5 edition this open has just answered out of memory and has still handed out
  // the grammar, so it must be closed here as well.
  ASSERT_NE(g, nullptr);
  close(g);
  auto spellingWithTags = [](GrmHandle* gr) {
    gr->spelling = 1;
    GrmTag* t;
    return GrmCreateTag(gr, u"action", &t);
  };
  EXPECT_EQ(open(&g, spellingWithTags, kGrmNoCompile), qx::kCe5 ? 0u : outOfMemory);
  if (g) close(g);
  EXPECT_EQ(open(&g, [](GrmHandle*) { return QxResult(0); }, kGrmAllRulesModifiable | kGrmNotModifiable),
            qx::kCe5 ? 0u : outOfMemory);
  // Unlike the format report above, a failing answer to the report of conflicting options leaves
  // no grammar outside the CE 5 edition. The CE 5 edition ignores the answer and keeps it.
  EXPECT_EQ(g != nullptr, qx::kCe5);
  if (g) close(g);
}

TEST_F(GrmOpenTest, EveryFailedAllocationOfAnOpenIsCleanedUp) {
  // The CE 5 open takes a parse out of memory for a failed parse, and its
  // heap is not tracked: its sweep is in grm_section_test.cpp.
  if (qx::kCe5) GTEST_SKIP();
  // The word below is added as pending, so compiling the grammar asks the lexicon for it. With
  // this entry the lexicon knows the word, and an open that fails does so for want of memory.
  lexicon.table[TableLexicon::text(u"hello")] = {{2, "hh"}};
  auto parse = [](GrmHandle* gr) {
    gr->name = grm::wideCopy(gr, u"g");
    // The parser has to answer this word for a failed allocation, because the open passes it on as
    // out of memory instead of turning it into a failed parse.
    if (!gr->name) return qx::result(0x8240a00a);
    GrmRule* r;
    QxResult res = GrmCreateRule(gr, u"<r>", &r);
    if (res != 0) return res;
    r->defined = 1;
    GrmWord* w;
    if ((res = GrmAddWord(gr, u"hello", nullptr, 0, kGrmWordPending, 1, &w)) != 0) return res;
    GrmNode* n;
    // One node that is both initial and final makes <r> a rule of the single word hello, which is
    // enough for the compile after the parse to have work to do.
    return GrmAddWordArc(gr, r, w, kGrmNodeInitial | kGrmNodeFinal, &n);
  };
  expectEachFailedAllocationCleanedUp([&](GrmHandle** g) { return open(g, parse); }, 100);
}

}  // namespace
}  // namespace qtest
