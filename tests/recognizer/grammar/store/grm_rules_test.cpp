// Rule names, lookup and flags.
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

using GrmRulesTest = GrammarTest;

// A name needs both angle brackets, and <...> is refused although it has them, while the empty <>
// is accepted. The last row repeats the first: creating a rule that exists answers a warning and
// hands out the existing rule.
TEST_F(GrmRulesTest, RuleNamesAreChecked) {
  GrmHandle* g = openEmpty(kGrmNoCompile);
  struct Case {
    const char16_t* name;
    QxResult result;
  } cases[] = {
      {u"<digits>", 0}, {u"<>", 0}, {u"digits", 0x8210b458}, {u"<digits", 0x8210b458},
      {u"digits>", 0x8210b458}, {u"<...>", 0x8210b458}, {u"", 0x8210b458}, {u"<digits>", 0x02108002},
  };
  GrmRule* first = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    GrmRule* r = nullptr;
    EXPECT_EQ(GrmCreateRule(g, c.name, &r), c.result);
    if (c.result == 0x8210b458) {
      EXPECT_EQ(r, nullptr);
    }
    // Keeps the rule of the first row, <digits>, which the repeated name in the last row must give
    // back.
    if (!first) first = r;
    if (c.result == 0x02108002) {
      EXPECT_EQ(r, first);
    }
  }
  // Of the eight names just <digits> and <> made a rule; five were refused and the repeated one
  // added nothing.
  EXPECT_EQ(g->ruleCount, 2u);
  GrmRule* found = nullptr;
  EXPECT_EQ(GrmFindRule(g, u"<digits>", &found), 0u);
  EXPECT_EQ(found, first);
  EXPECT_EQ(GrmFindRule(g, u"<other>", &found), 0x8210b402u);
  GrmRule* anon = nullptr;
  EXPECT_EQ(GrmCreateRule(g, nullptr, &anon), 0u);
  EXPECT_EQ(narrow(anon->name), "");
  // An anonymous rule is defined as soon as it is created, whereas a named one waits for its
  // definition, as the next check shows.
  EXPECT_EQ(anon->defined, 1u);
  EXPECT_EQ(first->defined, 0u);
  EXPECT_EQ(GrmCreateRule(nullptr, u"<x>", &anon), qx::result(0x8210a006));
  close(g);
}

// The flags are written even when the check fails: adding the export flag to an imported rule
// answers 0x8210b45c, and the rule holds both flags afterwards. The check looks at the combined
// flags, so the last row fails with the import flag arriving second. The root flag brings the
// activatable flag with it.
TEST_F(GrmRulesTest, FlagsAreOredAndTheImportFlagIsChecked) {
  struct Case {
    uint32_t before, set, after;
    QxResult result;
  } cases[] = {
      {0, kGrmRuleRoot, kGrmRuleRoot | kGrmRuleActivatable, 0},
      {kGrmRuleImport, kGrmRuleExported, kGrmRuleImport | kGrmRuleExported, 0x8210b45c},
      {kGrmRuleImport, kGrmRuleModifiable, kGrmRuleImport | kGrmRuleModifiable, 0},
      {kGrmRuleActivatable, kGrmRuleImport, kGrmRuleImport | kGrmRuleActivatable, 0x8210b45c},
  };
  for (const Case& c : cases) {
    GrmRule r{};
    r.kind = kGrmItemRule;
    r.flags = c.before;
    EXPECT_EQ(GrmSetRuleFlags(&r, c.set), c.result);
    EXPECT_EQ(r.flags, c.after);
  }
}

TEST_F(GrmRulesTest, OutOfMemoryKeepsNoRule) {
  GrmHandle* g = openEmpty(kGrmNoCompile);
  const size_t before = liveBlocks();
  // Creating the first rule allocates three times: the record, its name and the rule list.
  // Whichever of them fails, the rule count and the live blocks must be as before, so that the
  // next round starts from the same state.
  for (int nth = 1; nth <= 3; ++nth) {
    plat::faults::failAllocation(nth);
    GrmRule* r = nullptr;
    EXPECT_EQ(GrmCreateRule(g, u"<r>", &r), qx::result(0x8210a00a));
    plat::faults::reset();
    EXPECT_EQ(g->ruleCount, 0u);
    EXPECT_EQ(liveBlocks(), before);
  }
  close(g);
}

// The accessors answer 0 with what the records hold; a null record answers
// the null-grammar word.
TEST_F(GrmRulesTest, Accessors) {
  GrmHandle* g = openEmpty(kGrmNoCompile);
  GrmRule *named = nullptr, *anonymous = nullptr;
  ASSERT_EQ(GrmCreateRule(g, u"<n>", &named), 0u);
  ASSERT_EQ(GrmCreateRule(g, nullptr, &anonymous), 0u);
  GrmSetRuleFlags(named, kGrmRuleRoot);
  GrmRule** rules = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(GrmGetRules(g, &rules, &count), 0u);
  EXPECT_EQ(count, 2u);
  // The caller receives the grammar's own list and not a copy, so it is not the caller's to free.
  EXPECT_EQ(rules, g->rules);
  const struct {
    QxResult (*query)(const GrmRule*, uint32_t*);
    uint32_t ofNamed, ofAnonymous;
  } flags[] = {{GrmRuleIsNamed, 1, 0}, {GrmRuleIsAnonymous, 0, 1}, {GrmRuleIsRoot, 1, 0}};
  for (const auto& f : flags) {
    // Neither expected answer is 9, so a query that writes nothing is noticed.
    uint32_t flag = 9;
    EXPECT_EQ(f.query(named, &flag), 0u);
    EXPECT_EQ(flag, f.ofNamed);
    EXPECT_EQ(f.query(anonymous, &flag), 0u);
    EXPECT_EQ(flag, f.ofAnonymous);
    EXPECT_EQ(f.query(nullptr, &flag), grm::kGrmNullGrammar);
  }
  HeapHandle h = nullptr;
  EXPECT_EQ(GrmGetHeap(g, &h), 0u);
  EXPECT_EQ(h, heap);
  const char16_t* name = nullptr;
  EXPECT_EQ(GrmItemGetName(reinterpret_cast<GrmItem*>(named), &name), 0u);
  EXPECT_EQ(name, named->name);
  // A node built on the stack is enough, since the accessors read the item through it and need no
  // grammar.
  GrmNode node{reinterpret_cast<GrmItem*>(named), 0, 0, nullptr};
  named->scratch = 42;
  EXPECT_EQ(GrmNodeGetItemName(&node, &name), 0u);
  EXPECT_EQ(narrow(name), "<n>");
  uintptr_t scratch = 0;
  EXPECT_EQ(GrmNodeGetItemScratch(&node, &scratch), 0u);
  EXPECT_EQ(scratch, 42u);
  // The null item has neither name nor scratch value. The accessors still answer 0 and must
  // overwrite the name and the 42 left from the rule with null and 0.
  node.item = reinterpret_cast<GrmItem*>(&g->nullItem);
  EXPECT_EQ(GrmNodeGetItemName(&node, &name), 0u);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(GrmNodeGetItemScratch(&node, &scratch), 0u);
  EXPECT_EQ(scratch, 0u);
  EXPECT_EQ(GrmGetRules(nullptr, &rules, &count), grm::kGrmNullGrammar);
  EXPECT_EQ(GrmNodeGetItemScratch(nullptr, &scratch), grm::kGrmNullGrammar);
  EXPECT_EQ(GrmQueryOne(), 1u);
  named->scratch = 0;
  close(g);
}

}  // namespace
}  // namespace qtest
