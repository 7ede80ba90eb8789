// Rule activation through the entry nodes, and what the recognizer and the
// grammar object read back: reachable word states and enabled rule ids.
#include "recognizer/grammar/context/grm_ctx_rules.h"

#include <functional>

#include "tests/recognizer/grammar/context/compiled_context_fixture.h"

namespace qtest {
namespace {

using Texts = std::vector<std::string>;

class GrmCtxActivationTest : public CompiledContextTest {
 protected:
  QxResult deactivate(GrmCtxHandle* c, GrmHandle* g, std::vector<const char16_t*> names) {
    return GrmCtxDeactivateRules(c, g, names.data(), uint32_t(names.size()));
  }
  QxResult activate(GrmCtxHandle* c, GrmHandle* g, std::vector<const char16_t*> names) {
    return GrmCtxActivateRules(c, g, names.data(), uint32_t(names.size()));
  }
};

// Rule flags in the rule text: 9 root and activatable, 25 also modifiable,
// 0 neither (a root rule is always activatable).
constexpr char16_t kTwoRules[] = u"9 <a> = one two; 25 <m> = three";

TEST_F(GrmCtxActivationTest, EntryNodesSwitchTheReachableStatesAndTheRuleIds) {
  GrmHandle* g = grammar(kTwoRules);
  GrmCtxHandle* c = context({g});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(active(c), (Texts{"<end>", "<start>", "one", "three", "two"}));
  EXPECT_EQ(ruleIds(c, g), (Texts{"<a>", "<m>"}));
  EXPECT_EQ(ruleIds(c, g, kGrmRuleModifiable), (Texts{"<m>"}));
  EXPECT_EQ(ruleIds(c, g, kGrmRuleModifiable | kGrmRuleExported), Texts{});

  struct Step {
    bool enable;
    std::vector<const char16_t*> names;
    Texts active, ids;
  };
  const Step steps[] = {
      {false, {u"<m>"}, {"<end>", "<start>", "one", "two"}, {"<a>"}},
      {false, {u"<a>"}, {"<start>"}, {}},  // nothing left but the start state
      {true, {u"<m>"}, {"<end>", "<start>", "three"}, {"<m>"}},
      {true, {u"<a>", u"<m>"}, {"<end>", "<start>", "one", "three", "two"}, {"<a>", "<m>"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(narrow(s.names[0]));
    ASSERT_EQ(s.enable ? activate(c, g, s.names) : deactivate(c, g, s.names), 0u);
    EXPECT_EQ(active(c), s.active);
    EXPECT_EQ(ruleIds(c, g), s.ids);
  }
  EXPECT_EQ(GrmCtxDeactivateAllRules(c, g), 0u);
  EXPECT_EQ(active(c), Texts{"<start>"});
  EXPECT_EQ(GrmCtxActivateAllRules(c, g), 0u);
  EXPECT_EQ(ruleIds(c, g), (Texts{"<a>", "<m>"}));
}

TEST_F(GrmCtxActivationTest, AFailingNameChangesNothing) {
  GrmHandle* g = grammar(u"9 <a> = one; 9 <b> = two; 0 <plain> = three");
  GrmHandle* other = grammar(u"9 <a> = four");
  GrmCtxHandle* c = context({g});
  ASSERT_NE(c, nullptr);
  struct Case {
    std::vector<const char16_t*> names;
    QxResult result;
  } cases[] = {
      {{u"<a>", u"<nope>"}, 0x82107402},
      {{u"<a>", u"<plain>"}, 0x8210740b},
      {{u"<a>", u""}, 0x82107402},  // anonymous rules have no name to match
      {{u"<a>", u"<A>"}, 0x82107402},  // names compare case for case
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(narrow(k.names[1]));
    EXPECT_EQ(deactivate(c, g, k.names), k.result);
    EXPECT_EQ(ruleIds(c, g), (Texts{"<a>", "<b>"}));
  }
  EXPECT_EQ(deactivate(c, other, {u"<a>"}), 0x82107404u);
  EXPECT_EQ(deactivate(nullptr, g, {u"<a>"}), grm::kCtxNullPointer);
  EXPECT_EQ(GrmCtxDeactivateRules(c, g, nullptr, 0), 0u);
  const char16_t** ids = nullptr;
  uint32_t count = 7;
  EXPECT_EQ(GrmCtxGetRuleIds(c, other, &ids, 0, &count), 0x82107404u);
  EXPECT_EQ(GrmCtxGetRuleIds(c, g, &ids, 0, nullptr), grm::kCtxNullPointer);
  // A grammar outside the context has no entry nodes here: nothing changes.
  EXPECT_EQ(GrmCtxDeactivateAllRules(c, other), 0u);
  EXPECT_EQ(GrmCtxDeactivateAllRules(c, nullptr), grm::kCtxNullPointer);
  EXPECT_EQ(active(c), (Texts{"<end>", "<start>", "one", "two"}));
}

// <x> is a rule of its own and is entered inside <top> through an entry node
// of the same rule: closing it closes both; the non-activatable <y> inside
// <top> is never closed.
TEST_F(GrmCtxActivationTest, AnInnerReferenceToAnActivatableRuleClosesWithIt) {
  GrmHandle* g = grammar(u"9 <x> = inner; 0 <y> = plain; 9 <top> = go <x> <y>");
  GrmCtxHandle* c = context({g});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(active(c), (Texts{"<end>", "<start>", "go", "inner", "inner", "plain"}));
  ASSERT_EQ(deactivate(c, g, {u"<x>"}), 0u);
  EXPECT_EQ(active(c), (Texts{"<start>", "go"}));
  ASSERT_EQ(activate(c, g, {u"<x>"}), 0u);
  ASSERT_EQ(deactivate(c, g, {u"<top>"}), 0u);
  EXPECT_EQ(active(c), (Texts{"<end>", "<start>", "inner"}));
}

TEST_F(GrmCtxActivationTest, ContextsOverOneGrammarActivateApart) {
  GrmHandle* g = grammar(kTwoRules);
  GrmCtxHandle* first = context({g});
  GrmCtxHandle* second = context({g});
  ASSERT_TRUE(first && second);
  ASSERT_EQ(deactivate(first, g, {u"<a>"}), 0u);
  EXPECT_EQ(ruleIds(first, g), Texts{"<m>"});
  EXPECT_EQ(ruleIds(second, g), (Texts{"<a>", "<m>"}));
}

// Name items are created by nothing in the library: the named states are
// empty, and a pair that names something matches nothing.
TEST_F(GrmCtxActivationTest, NamedStatesOverNameItems) {
  GrmHandle* g = grammar(kTwoRules);
  GrmCtxHandle* c = context({g});
  ASSERT_NE(c, nullptr);
  GrmRuleStatePair* pairs = nullptr;
  uint32_t count = 7;
  ASSERT_EQ(GrmCtxGetRuleStates(c, &pairs, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(GrmCtxFreeMemory(c, pairs), 0u);
  const GrmRuleStatePair any[] = {{kGrmRuleDisable, nullptr}};
  EXPECT_EQ(GrmCtxSetRuleStates(c, any, 1), 0u);
  const GrmRuleStatePair named[] = {{kGrmRuleDisable, u"colour"}};
  EXPECT_EQ(GrmCtxSetRuleStates(c, named, 1), grm::kCtxPairUnmatched);
  EXPECT_EQ(GrmCtxSetRuleStates(nullptr, named, 1), grm::kCtxNullPointer);
  EXPECT_EQ(ruleIds(c, g), (Texts{"<a>", "<m>"}));
  EXPECT_EQ(GrmCtxQueryNothing(), 0u);
}

// Every allocation of a call fails in turn until the call succeeds: each
// failure is a clean one, and activation is left as it was.
TEST_F(GrmCtxActivationTest, AllocationFailuresFailCleanly) {
  GrmHandle* g = grammar(kTwoRules);
  GrmCtxHandle* c = context({g});
  ASSERT_NE(c, nullptr);
  const char16_t* a[] = {u"<a>"};
  const GrmRuleStatePair any[] = {{kGrmRuleLeave, nullptr}};
  uint32_t* indices = nullptr;
  const char16_t** ids = nullptr;
  GrmRuleStatePair* pairs = nullptr;
  uint32_t count = 0;
  struct Call {
    const char* what;
    std::function<QxResult()> run;
  } calls[] = {
      {"active", [&] { return GrmCtxGetActiveRuleIndices(c, &indices, &count); }},
      {"ids", [&] { return GrmCtxGetRuleIds(c, g, &ids, 0, &count); }},
      {"states", [&] { return GrmCtxGetRuleStates(c, &pairs, &count); }},
      {"set states", [&] { return GrmCtxSetRuleStates(c, any, 1); }},
      {"deactivate", [&] { return GrmCtxDeactivateRules(c, g, a, 1); }},
  };
  for (Call& call : calls) {
    SCOPED_TRACE(call.what);
    const size_t before = liveBlocks();
    for (int nth = 1;; ++nth) {
      plat::faults::failAllocation(nth);
      const QxResult r = call.run();
      plat::faults::reset();
      if (r == 0) break;
      EXPECT_EQ(r, grm::kCtxNoMemory);
      EXPECT_EQ(liveBlocks(), before);
      EXPECT_EQ(ruleIds(c, g), (Texts{"<a>", "<m>"}));
    }
  }
  EXPECT_EQ(ruleIds(c, g), Texts{"<m>"});
  GrmCtxFreeMemory(c, indices);
  GrmFreeMemory(g, ids);
  GrmCtxFreeMemory(c, pairs);
}

// A context that only resolves has no states and no entry nodes.
TEST_F(GrmCtxActivationTest, AResolveOnlyContextListsNothing) {
  GrmHandle* g = grammar(kTwoRules);
  GrmCtxHandle* c = context({g}, kGrmCtxResolveOnly);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(active(c), Texts{});
  EXPECT_EQ(deactivate(c, g, {u"<a>"}), 0u);
  EXPECT_EQ(ruleIds(c, g), (Texts{"<a>", "<m>"}));
  const GrmRuleStatePair named[] = {{kGrmRuleDisable, u"colour"}};
  EXPECT_EQ(GrmCtxSetRuleStates(c, named, 1), 0u);
}

}  // namespace
}  // namespace qtest
