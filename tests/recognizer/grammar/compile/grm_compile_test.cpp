// Expanding rule references into networks, in grammar and context mode.
#include "recognizer/grammar/compile/grm_compile.h"

#include <algorithm>
#include <map>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/minimize/grm_fsm.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/grammar/network_text.h"

namespace qtest {
namespace {

using Paths = std::set<std::string>;

// Each rule's reference count next to the reference nodes over it that the
// rule bodies and the grammar network hold, by name (anonymous rules as
// #place). A node that points at a rule outside the rule list fails the
// test.
using Counts = std::map<std::string, std::pair<uint32_t, uint32_t>>;
Counts referenceCounts(const GrmHandle* g) {
  std::map<const GrmItem*, std::string> names;
  Counts out;
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    const GrmRule* rule = g->rules[i];
    const std::string name = grm::wideLength(rule->name) ? narrow(rule->name) : std::string("#").append(std::to_string(i));
    names[reinterpret_cast<const GrmItem*>(rule)] = name;
    out[name].first = rule->refCount;
  }
  auto count = [&](GrmNode* const* nodes, uint32_t n, const std::string& holder) {
    for (uint32_t k = 0; k < n; ++k) {
      if (nodes[k]->item->kind != kGrmItemRule) continue;
      const auto at = names.find(nodes[k]->item);
      if (at == names.end()) {
        ADD_FAILURE() << holder << " refers to a rule that is gone";
        continue;
      }
      ++out[at->second].second;
    }
  };
  bool networkIsBody = false;
  for (uint32_t i = 0; i < g->ruleCount; ++i) {
    const GrmRule* rule = g->rules[i];
    count(rule->nodes, rule->nodeCount, narrow(rule->name));
    networkIsBody |= rule->nodes && rule->nodes == g->network;
  }
  if (!networkIsBody) count(g->network, g->networkCount, "the network");
  return out;
}
void expectCountsMatch(const GrmHandle* g) {
  for (const auto& [name, c] : referenceCounts(g)) EXPECT_EQ(c.first, c.second) << name;
}

class GrmCompileTest : public OpenGrammarTest {
 protected:
  // Grammar mode: the grammar's network.
  QxResult compile(GrmNode*** nodes, uint32_t* count) { return GrmCompileRules(g, 0, 0, nullptr, 0, nodes, count, 1); }
  Paths compiledPaths(uint32_t maxLength = 6) {
    GrmNode** nodes = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(compile(&nodes, &count), 0u);
    return paths(nodes, count, maxLength);
  }
  // Context mode over the grammars: the paths of this grammar's part.
  QxResult compileIn(GrmHandle* grammar, std::vector<GrmHandle*> grammars, Paths* out) {
    GrmNode** nodes = nullptr;
    uint32_t count = 0;
    const QxResult r = GrmCompileRules(grammar, 1, 1, grammars.data(), uint32_t(grammars.size()), &nodes, &count, 1);
    if (r == 0) *out = paths(nodes, count);
    for (uint32_t i = 0; i < count; ++i) grm::freeNode(grammar, nodes[i]);
    heap_Free(grm::heapOf(grammar), nodes);
    return r;
  }
  // A fresh empty grammar for the next case of a table.
  void reopen() {
    if (g) close(g);
    messages.clear();
    g = openEmpty(kGrmNoCompile);
    b = RuleBuilder(g);
  }
  RuleBuilder b{nullptr};
  void SetUp() override {
    OpenGrammarTest::SetUp();
    b = RuleBuilder(g);
  }
};

// The rule a X b, where X is the alternatives c and d.
TEST_F(GrmCompileTest, InlinesAReferenceThroughAnEntryOrANullNode) {
  for (bool activatable : {true, false}) {
    SCOPED_TRACE(activatable);
    reopen();
    GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
    GrmRule* x = b.rule(u"<x>");
    if (activatable) x->flags |= kGrmRuleActivatable;
    b.word(x, u"c", kGrmNodeInitial | kGrmNodeFinal);
    b.word(x, u"d", kGrmNodeInitial | kGrmNodeFinal);
    b.chain({b.word(top, u"a"), b.ref(top, x), b.word(top, u"b")});
    GrmNode** nodes = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(compile(&nodes, &count), 0u);
    EXPECT_EQ(nodes, g->network);
    if (activatable) {
      EXPECT_EQ(paths(nodes, count), (Paths{"{<top>} a {<x>} c b", "{<top>} a {<x>} d b"}));
    } else {
      EXPECT_EQ(listing(nodes, count), "a -> 3 4\nb F ->\n{<top>} I -> 0\nc -> 1\nd -> 1\n");
    }
    // The single root held references: it gets an expanded body of its
    // own, like the network.
    EXPECT_NE(top->nodes, g->network);
    EXPECT_FALSE(top->flags & (kGrmRuleIsNetwork | kGrmRuleHasReferences));
    EXPECT_EQ(paths(top->nodes, top->nodeCount), paths(nodes, count));
    EXPECT_TRUE(x->flags & kGrmRuleExpanded);
    EXPECT_EQ(x->nodeCount, 2u);
  }
}

TEST_F(GrmCompileTest, NullIsPassedOverAndVoidCutsItsPaths) {
  GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
  GrmRule* null = b.rule(u"<NULL>");
  GrmRule* cut = b.rule(u"<VOID>");
  null->defined = cut->defined = 0;
  GrmNode* a = b.word(top, u"a", kGrmNodeInitial);
  GrmNode* n = b.ref(top, null);
  GrmNode* v = b.ref(top, cut);
  GrmNode* end1 = b.word(top, u"b", kGrmNodeFinal);
  GrmNode* end2 = b.word(top, u"c", kGrmNodeFinal);
  b.link(a, n);
  b.link(n, end1);
  b.link(a, v);
  b.link(v, end2);
  b.chain({b.ref(top, cut), b.word(top, u"d")});  // a path that starts with "<VOID>"
  b.chain({b.ref(top, null)});                    // "<NULL>" alone: the rule can match nothing
  EXPECT_EQ(compiledPaths(), (Paths{"{<top>}", "{<top>} a b"}));
}

TEST_F(GrmCompileTest, ReferencesAtTheEndBecomeLoops) {
  struct Case {
    const char* name;
    bool nullable, referenceFirst;
    QxResult result;
    Paths accepted;
  } cases[] = {
      {"a then itself, nullable", true, false, 0, {"{<top>}", "{<top>} a", "{<top>} a a", "{<top>} a a a"}},
      {"a then itself, never ends", false, false, 0x8211f465, {}},
      {"itself then a", true, true, 0x8211f45f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
    GrmRule* r = b.rule(u"<r>");
    r->nullable[kGrmDeclaredNullable] = c.nullable;
    if (c.referenceFirst)
      b.chain({b.ref(r, r), b.word(r, u"a")});
    else
      b.chain({b.word(r, u"a"), b.ref(r, r)});
    b.chain({b.ref(top, r)});
    GrmNode** nodes = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(compile(&nodes, &count), c.result);
    if (c.result == 0) {
      EXPECT_EQ(paths(nodes, count, 4), c.accepted);
    } else {
      EXPECT_EQ(g->network, nullptr);
    }
    EXPECT_EQ(lastMessage(), c.result == 0x8211f45f ? "The rule <r> was found to be left recursive." : "");
  }
}

TEST_F(GrmCompileTest, MutualReferencesExpandAtTheEndsAndFailInTheMiddle) {
  for (bool middle : {false, true}) {
    SCOPED_TRACE(middle);
    reopen();
    GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
    GrmRule* ra = b.rule(u"<a>");
    GrmRule* rb = b.rule(u"<b>");
    GrmNode* a = b.word(ra, u"a", kGrmNodeInitial | kGrmNodeFinal);
    GrmNode* bw = b.word(rb, u"b", kGrmNodeInitial | kGrmNodeFinal);
    GrmNode* toB = b.ref(ra, rb, kGrmNodeFinal);
    GrmNode* toA = b.ref(rb, ra, kGrmNodeFinal);
    b.link(a, toB);
    b.link(bw, toA);
    if (middle) {
      grm::clearNodeFlags(toB, kGrmNodeFinal);
      b.link(toB, b.word(ra, u"c", kGrmNodeFinal));
      grm::clearNodeFlags(toA, kGrmNodeFinal);
      b.link(toA, b.word(rb, u"d", kGrmNodeFinal));
    }
    b.chain({b.ref(top, ra)});
    GrmNode** nodes = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(compile(&nodes, &count), middle ? 0x8211f45fu : 0u);
    if (!middle) {
      EXPECT_EQ(paths(nodes, count, 4), (Paths{"{<top>} a", "{<top>} a b", "{<top>} a b a"}));
    }
  }
}

TEST_F(GrmCompileTest, EachReferenceGetsItsOwnCopy) {
  GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
  GrmRule* x = b.rule(u"<x>");
  b.chain({b.word(x, u"x"), b.word(x, u"y")});
  b.chain({b.ref(top, x), b.ref(top, x)});
  GrmNode** nodes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(compile(&nodes, &count), 0u);
  EXPECT_EQ(listing(nodes, count), "{<top>} I -> 1\nx -> 2\ny -> 3\nx -> 4\ny F ->\n");
}

TEST_F(GrmCompileTest, UndefinedRulesAreRefusedAndUnusedRulesPruned) {
  for (bool defined : {false, true}) {
    SCOPED_TRACE(defined);
    reopen();
    GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
    GrmRule* missing = nullptr;
    ASSERT_EQ(GrmCreateRule(g, u"<missing>", &missing), 0u);
    // Defined, empty and able to match nothing, it is passed over.
    missing->nullable[kGrmDeclaredNullable] = missing->defined = defined;
    GrmRule* anon = b.rule(nullptr);
    b.chain({b.word(anon, u"x")});
    GrmNode* start = b.word(top, u"a", kGrmNodeInitial);
    b.link(start, b.ref(top, anon, kGrmNodeFinal));
    b.link(start, b.ref(top, missing, kGrmNodeFinal));
    GrmNode** nodes = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(compile(&nodes, &count), defined ? 0u : 0x8211f402u);
    if (!defined) continue;
    EXPECT_EQ(paths(nodes, count), (Paths{"{<top>} a", "{<top>} a x"}));
    // The anonymous rule, inlined and used by nothing else, is gone.
    EXPECT_EQ(g->ruleCount, 2u);
    EXPECT_EQ(g->rules[1], missing);
  }
}

// Modifiable rules stay references in the grammar network and are expanded
// with their current bodies in each context; imports resolve there too.
TEST_F(GrmCompileTest, ContextsExpandModifiableAndImportRules) {
  GrmRule* top = b.rule(u"<top>", kGrmRuleRoot | kGrmRuleModifiable);
  b.chain({b.word(top, u"a")});
  GrmNode** nodes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(compile(&nodes, &count), 0u);
  EXPECT_EQ(listing(nodes, count), "@<top> I F ->\n");
  Paths p;
  ASSERT_EQ(compileIn(g, {g}, &p), 0u);
  EXPECT_EQ(p, (Paths{"{<top>} a"}));
  b.chain({b.word(top, u"b")});
  ASSERT_EQ(compileIn(g, {g}, &p), 0u);
  EXPECT_EQ(p, (Paths{"{<top>} a", "{<top>} b"}));
  EXPECT_EQ(count, g->networkCount);  // the grammar network is unchanged
  EXPECT_EQ(top->expanded, nullptr);

  GrmHandle* other = openEmpty(kGrmNoCompile);
  RuleBuilder ob(other);
  GrmRule* use = ob.rule(u"<use>", kGrmRuleRoot);
  GrmRule* ext = ob.rule(u"<ext>");
  ext->flags |= kGrmRuleImport;
  ob.chain({ob.word(use, u"say"), ob.ref(use, ext)});
  GrmRule* exported = b.rule(u"<ext>", kGrmRuleExported | kGrmRuleActivatable);
  b.chain({b.word(exported, u"yes")});
  ASSERT_EQ(GrmCompileRules(other, 0, 0, nullptr, 0, &nodes, &count, 1), 0u);
  EXPECT_EQ(paths(nodes, count), (Paths{"{<use>} say @<ext>"}));  // the import is still a reference
  ASSERT_EQ(compileIn(other, {other, g}, &p), 0u);
  EXPECT_EQ(p, (Paths{"{<use>} say {<ext>} yes"}));
  messages.clear();
  EXPECT_EQ(compileIn(other, {other}, &p), 0x8211f45du);
  EXPECT_EQ(lastMessage(), "Couldn't find imported rule: <ext>");
  close(other);
}

// What a stored grammar can hold that no definition makes: an import rule
// with a body of its own (here a reference to itself) whose exported rule
// is empty, and a root rule that is neither named nor activatable. The
// import's empty expansion stands for it; the root rule stays with the
// entry node over it.
TEST_F(GrmCompileTest, StoredOddRulesCompileIntoContexts) {
  GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
  GrmRule* imported = b.rule(u"<i>");
  imported->flags = kGrmRuleImport;
  b.chain({b.word(top, u"a"), b.ref(top, imported)});
  b.chain({b.ref(imported, imported)});
  GrmNode** nodes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(compile(&nodes, &count), 0u);
  GrmHandle* exporting = openEmpty(kGrmNoCompile);
  RuleBuilder(exporting).rule(u"<i>", kGrmRuleExported)->nullable[kGrmDeclaredNullable] = 1;
  Paths p;
  ASSERT_EQ(compileIn(g, {g, exporting}, &p), 0u);
  EXPECT_EQ(p, (Paths{"{<top>} a"}));
  close(exporting);

  reopen();
  GrmRule* anonymous = b.rule(nullptr);
  anonymous->flags = kGrmRuleRoot;
  b.chain({b.word(anonymous, u"w")});
  b.chain({b.word(b.rule(u"<other>", kGrmRuleRoot), u"v")});
  ASSERT_EQ(compile(&nodes, &count), 0u);
  ASSERT_EQ(g->ruleCount, 2u);  // the anonymous root rule is kept
  ASSERT_EQ(compileIn(g, {g}, &p), 0u);
  EXPECT_EQ(p, (Paths{"{} w", "{<other>} v"}));
}

// Chains and cycles of null nodes collapse: their predecessors take the
// words behind them, and a final null node makes them final.
TEST_F(GrmCompileTest, NullNodesAreBypassed) {
  GrmRule* r = b.rule(u"<r>");
  GrmNode* s = b.word(r, u"s", kGrmNodeInitial);
  GrmNode *n1, *n2, *n3;
  ASSERT_EQ(GrmAddNullArc(g, r, 0, &n1), 0u);
  ASSERT_EQ(GrmAddNullArc(g, r, kGrmNodeFinal, &n2), 0u);
  ASSERT_EQ(GrmAddNullArc(g, r, kGrmNodeInitial, &n3), 0u);
  GrmNode* w = b.word(r, u"w", kGrmNodeFinal);
  GrmNode* v = b.word(r, u"v", kGrmNodeFinal);
  b.link(s, n1);
  b.link(s, v);
  b.link(n1, n2);
  b.link(n2, n1);  // a cycle of null nodes
  b.link(n2, w);
  b.link(n3, n3);
  b.link(n3, v);  // a null node where paths start
  ASSERT_EQ(GrmRemoveNullNodes(g, &r->nodes, &r->nodeCount), 0u);
  // w is reached through both null nodes; only entry nodes drop duplicates.
  EXPECT_EQ(listing(r->nodes, r->nodeCount), "s I F -> 1 2 1\nw F ->\nv I F ->\n");
}

// Rules defined as text: digit strings loop through a reference at the
// end of <digits>; minimising keeps what the network accepts.
TEST_F(GrmCompileTest, DefinedDigitStringsLoopAndMinimise) {
  ASSERT_EQ(define(g, u"<digit>", u"one | two"), 0u);
  ASSERT_EQ(define(g, u"<digits>", u"<digit> <digits> | <digit>"), 0u);
  ASSERT_EQ(define(g, u"<dial>", u"dial <digits> | dial <NULL> now", kGrmRuleRoot), 0u);
  const Paths expected{"{<dial>} dial now",     "{<dial>} dial one",     "{<dial>} dial two",
                       "{<dial>} dial one one", "{<dial>} dial one two", "{<dial>} dial two one",
                       "{<dial>} dial two two"};
  GrmNode** nodes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(compile(&nodes, &count), 0u);
  EXPECT_EQ(paths(nodes, count, 4), expected);
  const uint32_t before = g->networkCount;
  ASSERT_EQ(GrmFsmMinimize(grm::heapOf(g), &g->network, &g->networkCount), 0u);
  EXPECT_EQ(paths(g->network, g->networkCount, 4), expected);
  EXPECT_LT(g->networkCount, before);
  // <dial> had references: its body is its own, not the network.
  GrmRule* dial = nullptr;
  ASSERT_EQ(GrmFindRule(g, u"<dial>", &dial), 0u);
  EXPECT_EQ(paths(dial->nodes, dial->nodeCount, 4), expected);
}

// A reference to an activatable rule, a loop at a rule's end, a modifiable
// rule that contexts expand and a rule that nothing references.
void buildMixedGrammar(GrmHandle* g) {
  RuleBuilder b(g);
  GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
  GrmRule* x = b.rule(u"<x>", kGrmRuleActivatable);
  GrmRule* more = b.rule(u"<more>");
  GrmRule* mod = b.rule(u"<mod>", kGrmRuleRoot | kGrmRuleModifiable);
  more->nullable[kGrmDeclaredNullable] = 1;
  b.word(x, u"c", kGrmNodeInitial | kGrmNodeFinal);
  b.word(x, u"d", kGrmNodeInitial | kGrmNodeFinal);
  b.chain({b.word(more, u"m"), b.ref(more, more)});
  b.chain({b.word(top, u"a"), b.ref(top, x), b.ref(top, more)});
  b.chain({b.word(mod, u"n"), b.ref(mod, x)});
  GrmRule* unused = b.rule(u"<unused>");  // expanded after the network is built
  b.chain({b.word(unused, u"u"), b.ref(unused, x)});
}

using GrmCompileCountsTest = GrammarTest;

// After a whole grammar is compiled, a rule counts the references that
// remain in the bodies and the network: an inlined rule loses the
// references its copies replaced, and a reference that stays counts in
// every body and network its copies went to.
TEST_F(GrmCompileCountsTest, CountsAreTheReferencesLeftInTheBodies) {
  struct Case {
    const char* name;
    const char16_t* text;
    std::map<std::string, uint32_t> counts;
  } cases[] = {
      {"nested", u"1 <top> = a <b>; <b> = c <m>; 16 <m> = d", {{"<b>", 0}, {"<m>", 3}, {"<top>", 0}}},
      {"repeated", u"1 <top> = <x> <x> | <x>; <x> = x <m>; 16 <m> = d", {{"<m>", 7}, {"<x>", 0}}},
      {"two roots", u"1 <one> = <b>; 1 <two> = <b> <m>; <b> = b <m>; 16 <m> = m", {{"<b>", 0}, {"<m>", 7}}},
      {"recursive at the end", u"1 <dial> = dial <digits>; <digits> = <digit> <digits> | <digit>; <digit> = one",
       {{"<digit>", 0}, {"<digits>", 0}}},
      {"mutually recursive", u"1 <top> = <a>; <a> = a <b> | a; <b> = b <a> | b", {{"<a>", 1}, {"<b>", 0}}},
      {"import", u"1 <top> = say <ext> | <ext>; 4 <ext> = ", {{"<ext>", 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrmHandle* g = nullptr;
    ASSERT_EQ(openText(&g, c.text), 0u);
    expectCountsMatch(g);
    const Counts counts = referenceCounts(g);
    for (const auto& [name, expected] : c.counts) EXPECT_EQ(counts.at(name).first, expected) << name;
    close(g);
  }
}

// Deleting the rule whose copies went into <top> leaves <m> referenced by
// <top> and the network: clearing <m> keeps it, empty and undefined, for <top> to
// point at. A modifiable rule that only a pruned rule referred to is
// referenced by nothing and goes when it is cleared.
TEST_F(GrmCompileCountsTest, RulesAreClearedAwayExactlyWhenNothingRefersToThem) {
  GrmHandle* g = nullptr;
  ASSERT_EQ(openText(&g, u"1 <top> = a <b>; <b> = c <m>; 16 <m> = d"), 0u);
  ASSERT_EQ(GrmDeleteRule(g, u"<b>"), 0u);
  ASSERT_EQ(GrmClearRule(g, u"<m>"), 0u);
  GrmRule* m = nullptr;
  ASSERT_EQ(GrmFindRule(g, u"<m>", &m), 0u);
  EXPECT_EQ(m->refCount, 2u);
  EXPECT_EQ(m->defined, 0u);
  expectCountsMatch(g);
  EXPECT_EQ(GrmClearRule(g, u"<m>"), 0x8210b402u);
  EXPECT_EQ(lastMessage(), "Rule <m> not defined.");
  // A context over the grammar reads the rule <top> points at.
  void* image = nullptr;
  GrmCtxHandle* ctx = nullptr;
  GrmCtxCreate(rsrc, 1, &g, 1, 0, 0, nullptr, nullptr, &image, &ctx);
  if (ctx) {
    EXPECT_EQ(GrmCtxDestroy(ctx), 0u);
  }
  close(g);

  g = openEmpty(kGrmNoCompile);
  RuleBuilder b(g);
  GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
  GrmRule* unused = b.rule(nullptr);
  m = b.rule(u"<m>", kGrmRuleModifiable);
  b.chain({b.word(top, u"a")});
  b.chain({b.word(unused, u"u"), b.ref(unused, m)});
  b.chain({b.word(m, u"d")});
  GrmNode** nodes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(GrmCompileRules(g, 0, 0, nullptr, 0, &nodes, &count, 1), 0u);
  EXPECT_EQ(g->ruleCount, 2u);  // the anonymous rule is pruned
  EXPECT_EQ(m->refCount, 0u);
  ASSERT_EQ(GrmClearRule(g, u"<m>"), 0u);
  EXPECT_EQ(GrmFindRule(g, u"<m>", &m), 0x8210b402u);
  close(g);
}

// A rule that pruning would take away stays while a body that stays
// refers to it: here <b>'s reference back into the anonymous rule, left
// for the recursion to resolve.
TEST_F(GrmCompileCountsTest, PruningKeepsRulesThatBodiesStillReferTo) {
  GrmHandle* g = openEmpty(kGrmNoCompile);
  RuleBuilder b(g);
  GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
  GrmRule* inner = b.rule(nullptr);
  GrmRule* rb = b.rule(u"<b>");
  b.chain({b.ref(top, inner)});
  b.chain({b.word(inner, u"a"), b.ref(inner, rb)});
  b.chain({b.word(rb, u"b"), b.ref(rb, inner)});
  b.chain({b.word(rb, u"b")});
  GrmNode** nodes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(GrmCompileRules(g, 0, 0, nullptr, 0, &nodes, &count, 1), 0u);
  EXPECT_EQ(paths(nodes, count, 5), (Paths{"{<top>} a b", "{<top>} a b a b"}));
  EXPECT_EQ(g->ruleCount, 3u);
  EXPECT_EQ(inner->refCount, 1u);
  expectCountsMatch(g);
  close(g);
}

// An entry item over a rule that nothing else uses (a stored grammar may
// hold one) keeps the rule: the entry list outlives the compilation.
TEST_F(GrmCompileCountsTest, PruningKeepsRulesThatEntriesEnter) {
  GrmHandle* g = openEmpty(kGrmNoCompile);
  RuleBuilder b(g);
  GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
  GrmRule* entered = b.rule(nullptr);
  GrmRule* under = b.rule(nullptr);
  b.chain({b.word(top, u"a")});
  b.chain({b.word(entered, u"e"), b.ref(entered, under)});
  b.chain({b.word(under, u"u")});
  GrmItem* element = reinterpret_cast<GrmItem*>(entered);
  GrmEntryItem* entry = nullptr;
  ASSERT_EQ(GrmGetEntryItem(g, &element, 1, &entry), 0u);
  GrmNode** nodes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(GrmCompileRules(g, 0, 0, nullptr, 0, &nodes, &count, 1), 0u);
  EXPECT_EQ(g->ruleCount, 3u);
  EXPECT_EQ(std::count(g->rules, g->rules + g->ruleCount, entered), 1);
  EXPECT_EQ(std::count(g->rules, g->rules + g->ruleCount, under), 1);
  EXPECT_EQ(entry->elements[0], element);
  close(g);
}

using GrmCompileMemoryTest = GrammarTest;

TEST_F(GrmCompileMemoryTest, EveryFailedAllocationIsCleanedUp) {
  for (bool context : {false, true}) {
    SCOPED_TRACE(context);
    const size_t before = liveBlocks();
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(nth);
      GrmHandle* g = openEmpty(kGrmNoCompile);
      buildMixedGrammar(g);
      GrmNode** nodes = nullptr;
      uint32_t count = 0;
      QxResult r = 0;
      if (context) {
        ASSERT_EQ(GrmCompileRules(g, 0, 0, nullptr, 0, &nodes, &count, 1), 0u);
        plat::faults::failAllocation(nth);
        r = GrmCompileRules(g, 1, 1, &g, 1, &nodes, &count, 1);
        plat::faults::reset();
        expectCountsMatch(g);
        if (r == 0) {
          EXPECT_EQ(paths(nodes, count, 4).count("{<mod>} n {<x>} c"), 1u);
          for (uint32_t i = 0; i < count; ++i) grm::freeNode(g, nodes[i]);
          heap_Free(grm::heapOf(g), nodes);
        }
      } else {
        plat::faults::failAllocation(nth);
        r = GrmCompileRules(g, 0, 0, nullptr, 0, &nodes, &count, 1);
        plat::faults::reset();
        expectCountsMatch(g);
        if (r == 0) {
          EXPECT_EQ(paths(nodes, count, 5).count("{<top>} a {<x>} c m"), 1u);
        }
      }
      close(g);
      EXPECT_EQ(liveBlocks(), before);
      if (r == 0) break;
      EXPECT_EQ(r, qx::result(0x8211e00a));
      ASSERT_LT(nth, 400);
    }
  }
}

using GrmOpenCompileTest = GrammarTest;

// Opening compiles the rules; with the minimise option the network is
// minimised and the single root rule still shares it.
TEST_F(GrmOpenCompileTest, OpeningCompilesAndMinimises) {
  lexicon.table[TableLexicon::text(u"a")] = {{2, "pa"}};
  lexicon.table[TableLexicon::text(u"b")] = {{2, "pb"}};
  for (uint32_t options : {0u, uint32_t(kGrmMinimize)}) {
    SCOPED_TRACE(options);
    GrmHandle* g = nullptr;
    ASSERT_EQ(open(
                  &g,
                  [](GrmHandle* grammar) {
                    RuleBuilder b(grammar);
                    GrmRule* top = b.rule(u"<top>", kGrmRuleRoot);
                    b.chain({b.word(top, u"a"), b.word(top, u"b")});
                    b.chain({b.word(top, u"a"), b.word(top, u"b")});
                    return QxResult(0);
                  },
                  options),
              0u);
    GrmRule* top = nullptr;
    ASSERT_EQ(GrmFindNetworkRule(g, &top), 0u);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->nodeCount, g->networkCount);
    EXPECT_EQ(paths(g->network, g->networkCount), (std::set<std::string>{"{<top>} a b"}));
    EXPECT_EQ(g->networkCount, options ? 3u : 5u);
    // Growing the shared rule's body moves the array the network lies in.
    GrmNode* added = nullptr;
    for (int k = 0; k < 64; ++k) ASSERT_EQ(GrmRuleAddNode(g, top, nullptr, 0, &added), 0u);
    EXPECT_EQ(g->network, top->nodes);
    EXPECT_EQ(g->networkCount, top->nodeCount);
    close(g);
  }
}

}  // namespace
}  // namespace qtest
