// Minimising networks: shared prefixes and suffixes, labels that keep nodes
// apart, loops, and the same result from run to run.
#include <algorithm>
#include <vector>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/compile/grm_compile.h"
#include "recognizer/grammar/minimize/grm_fsm.h"
#include "recognizer/grammar/minimize/grm_fsm_automaton.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/grammar/network_text.h"

namespace qtest {
namespace {

using Paths = std::set<std::string>;

class GrmFsmMinimizeTest : public OpenGrammarTest {
 protected:
  GrmNode* node(GrmItem* item, uint32_t flags) {
    GrmNode* n = grm::newNode(g, item, flags);
    made.push_back(n);
    return n;
  }
  void link(GrmNode* from, GrmNode* to) { ASSERT_TRUE(grm::addSuccessor(g, from, to)); }
  // A distinct word item each time (unique words are never shared).
  GrmItem* word(const char16_t* text, uint32_t value = 1, const char* pron = nullptr) {
    GrmPronRecord record{2, 0, pron ? uint32_t(strlen(pron)) : 0, const_cast<char*>(pron)};
    GrmWord* w = nullptr;
    EXPECT_EQ(GrmAddWord(g, text, pron ? &record : nullptr, pron ? 1 : 0, kGrmWordUnique, value, &w), 0u);
    return reinterpret_cast<GrmItem*>(w);
  }
  GrmItem* entry(GrmRule* rule) {
    GrmItem* element = reinterpret_cast<GrmItem*>(rule);
    GrmEntryItem* e = nullptr;
    EXPECT_EQ(GrmGetEntryItem(g, &element, 1, &e), 0u);
    return reinterpret_cast<GrmItem*>(e);
  }
  // Minimises the nodes made since the last call into `nodes`.
  void minimize() {
    release();
    count = uint32_t(made.size());
    nodes = static_cast<GrmNode**>(heap_Alloc(grm::heapOf(g), count * sizeof(GrmNode*)));
    for (uint32_t i = 0; i < count; ++i) nodes[i] = made[i];
    made.clear();
    ASSERT_EQ(GrmFsmMinimize(grm::heapOf(g), &nodes, &count), 0u);
  }
  void release() {
    for (uint32_t i = 0; i < count; ++i) grm::freeNode(g, nodes[i]);
    heap_Free(grm::heapOf(g), nodes);
    nodes = nullptr;
    count = 0;
  }
  void TearDown() override {
    release();
    OpenGrammarTest::TearDown();
  }
  std::vector<GrmNode*> made;
  GrmNode** nodes = nullptr;
  uint32_t count = 0;
};

TEST_F(GrmFsmMinimizeTest, TwoAlternativesMergeWhenTheirLabelsAreEqual) {
  GrmRule *one, *two;
  ASSERT_EQ(GrmCreateRule(g, u"<one>", &one), 0u);
  ASSERT_EQ(GrmCreateRule(g, u"<two>", &two), 0u);
  GrmTag *tag1, *tag2;
  ASSERT_EQ(GrmCreateTag(g, u"t", &tag1), 0u);
  ASSERT_EQ(GrmCreateTag(g, u"t", &tag2), 0u);
  struct Case {
    const char* name;
    GrmItem *first, *second;
    uint32_t secondFlags;
    uint32_t kept;
  } cases[] = {
      {"equal words", word(u"a"), word(u"a"), 0, 1},
      {"the linked bit does not count", word(u"a"), word(u"a"), kGrmNodeLinked, 1},
      {"the garbage bit does", word(u"a"), word(u"a"), kGrmNodeGarbage, 2},
      {"another value", word(u"a"), word(u"a", 2), 0, 2},
      {"no pronunciation and one", word(u"p"), word(u"p", 1, "pa"), 0, 2},
      {"other first pronunciations", word(u"p", 1, "pa"), word(u"p", 1, "pb"), 0, 2},
      {"equal first pronunciations", word(u"p", 1, "pa"), word(u"p", 1, "pa"), 0, 1},
      {"tags of one name", reinterpret_cast<GrmItem*>(tag1), reinterpret_cast<GrmItem*>(tag2), 0, 1},
      {"entries of two rules", entry(one), entry(two), 0, 2},
      {"one entry item", entry(one), entry(one), 0, 1},
      {"null items", reinterpret_cast<GrmItem*>(&g->nullItem), reinterpret_cast<GrmItem*>(&g->nullItem), 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node(c.first, kGrmNodeInitial | kGrmNodeFinal);
    node(c.second, kGrmNodeInitial | kGrmNodeFinal | c.secondFlags);
    minimize();
    EXPECT_EQ(count, c.kept);
  }
}

TEST_F(GrmFsmMinimizeTest, LoopsAreKept) {
  // a+ | b a+, the two a nodes alike.
  GrmItem* a = word(u"a");
  GrmNode* a1 = node(a, kGrmNodeInitial | kGrmNodeFinal);
  GrmNode* bw = node(word(u"b"), kGrmNodeInitial);
  GrmNode* a2 = node(a, kGrmNodeFinal);
  link(a1, a1);
  link(bw, a2);
  link(a2, a2);
  minimize();
  EXPECT_EQ(listing(nodes, count), "a I F -> 0\nb I -> 0\n");
}

// The minimiser's automata and the operations over their states, on
// a x | b x' where x and x' carry one word item.
TEST_F(GrmFsmMinimizeTest, AutomatonStatesCompareFindAndSort) {
  GrmItem* x = word(u"x");
  GrmNode* a = node(word(u"a"), kGrmNodeInitial);
  GrmNode* b = node(word(u"b"), kGrmNodeInitial);
  GrmNode* x1 = node(x, kGrmNodeFinal);
  GrmNode* x2 = node(x, kGrmNodeFinal);
  link(a, x1);
  link(b, x2);
  GrmNode* network[] = {a, b, x1, x2};
  const grm::FsmLabels labels(network, 4);
  grm::FsmAutomaton first = grm::fsmFromNetwork(network, 4);
  const uint32_t sa = 2, sb = 3, sx1 = 4, sx2 = 5;  // node i is state i + 2
  EXPECT_EQ(first.initialNodes, (std::vector<GrmNode*>{a, b}));
  EXPECT_EQ(first.finalNodes, (std::vector<GrmNode*>{x1, x2}));
  EXPECT_EQ(grm::nodeFlags(a) & kGrmNodeInitial, 0u);

  bool same = false;
  EXPECT_EQ(FsmStatesEquivalent(first, labels, sa, sb, &same), 0u);
  EXPECT_TRUE(same);  // both lead to an x
  EXPECT_EQ(FsmStatesEquivalent(first, labels, sx1, sx2, &same), 0u);
  EXPECT_TRUE(same);  // both end
  EXPECT_EQ(FsmStatesEquivalent(first, labels, sa, sx1, &same), 0u);
  EXPECT_FALSE(same);  // an x against the end
  EXPECT_EQ(FsmStatesEquivalent(first, labels, grm::kFsmSuperStart, sa, &same), 0u);
  EXPECT_FALSE(same);  // two arcs against one

  // Reversed, the end leads back to both x states at once, highest first.
  const grm::FsmAutomaton reversed = grm::fsmDeterminiseReverse(first, grm::kFsmSuperFinal, labels);
  const uint32_t both[] = {sx2, sx1}, one[] = {sx1}, unordered[] = {sx1, sx2};
  EXPECT_EQ(FsmFindStateByFirstMember(reversed, both, 2), 2u);
  EXPECT_EQ(FsmFindStateByFirstMember(reversed, one, 1), grm::kFsmNoState);
  EXPECT_EQ(FsmFindStateByFirstMember(reversed, unordered, 2), grm::kFsmNoState);
  EXPECT_EQ(FsmFindStateByFirstMember(reversed, one, 0), grm::kFsmNoState);

  uint32_t states[] = {sx1, sb, sa, sx2};
  FsmSortStatesByLabel(first, labels, states, 4);  // a, b, then the x states in their order
  EXPECT_EQ(std::vector<uint32_t>(states, states + 4), (std::vector<uint32_t>{sa, sb, sx1, sx2}));
  FsmSortStatesByNumber(states, 4, true);
  EXPECT_EQ(std::vector<uint32_t>(states, states + 4), (std::vector<uint32_t>{sx2, sx1, sb, sa}));
  FsmSortStatesByNumber(states, 4, false);
  EXPECT_EQ(std::vector<uint32_t>(states, states + 4), (std::vector<uint32_t>{sa, sb, sx1, sx2}));

  EXPECT_EQ(FsmRestoreBoundaryFlags(&first), 0u);
  EXPECT_EQ(grm::nodeFlags(a), kGrmNodeInitial | 0u);
  EXPECT_EQ(grm::nodeFlags(x2), kGrmNodeFinal | 0u);
  EXPECT_TRUE(first.initialNodes.empty() && first.finalNodes.empty());
  EXPECT_EQ(FsmQueryNothing(), 0u);
  minimize();  // the nodes, their flags back, go the usual way
  EXPECT_EQ(listing(nodes, count), "a I -> 2\nb I -> 2\nx F ->\n");
}

TEST_F(GrmFsmMinimizeTest, EveryFailedAllocationLeavesTheNodesToTheCaller) {
  GrmItem* a = word(u"a");
  GrmItem* b = word(u"b");
  const size_t before = liveBlocks();
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    // a b | a b | b+: one copy of "a b" goes, and the loop is kept.
    GrmNode* a1 = node(a, kGrmNodeInitial);
    GrmNode* a2 = node(a, kGrmNodeInitial);
    GrmNode* b1 = node(b, kGrmNodeFinal);
    GrmNode* b2 = node(b, kGrmNodeFinal);
    GrmNode* b3 = node(b, kGrmNodeInitial | kGrmNodeFinal);
    link(a1, b1);
    link(a2, b2);
    link(b3, b3);
    count = uint32_t(made.size());
    nodes = static_cast<GrmNode**>(heap_Alloc(grm::heapOf(g), count * sizeof(GrmNode*)));
    std::copy(made.begin(), made.end(), nodes);
    made.clear();
    plat::faults::failAllocation(nth);
    const QxResult r = GrmFsmMinimize(grm::heapOf(g), &nodes, &count);
    plat::faults::reset();
    if (r == 0) {
      EXPECT_EQ(paths(nodes, count, 3), (Paths{"a b", "b", "b b", "b b b"}));
    }
    release();
    EXPECT_EQ(liveBlocks(), before);
    if (r == 0) break;
    EXPECT_EQ(r, qx::result(0x84a4200a));
    ASSERT_LT(nth, 100);
  }
}

// Builds a grammar of root rules over a shared vocabulary, compiles it and
// minimises the network; the listing shows node order and structure.
class GrmFsmGrammarTest : public GrammarTest {
 protected:
  std::string minimizedListing(bool perturb) {
    GrmHandle* g = openEmpty(kGrmNoCompile);
    RuleBuilder b(g);
    // With `perturb` the rule records lie in memory in another order than
    // the rule list.
    void* spare = perturb ? heap_Alloc(grm::heapOf(g), sizeof(GrmRule)) : nullptr;
    GrmRule* one = b.rule(u"<one>", kGrmRuleRoot);
    heap_Free(grm::heapOf(g), spare);
    GrmRule* two = b.rule(u"<two>", kGrmRuleRoot);
    GrmRule* three = b.rule(u"<three>", kGrmRuleRoot);
    b.chain({b.word(one, u"a"), b.word(one, u"end")});
    b.chain({b.word(two, u"c"), b.word(two, u"end")});
    b.chain({b.word(three, u"x"), b.word(three, u"y")});
    b.chain({b.word(three, u"x"), b.word(three, u"z")});
    b.chain({b.word(one, u"a"), b.word(one, u"end")});  // the same path twice
    GrmNode** nodes = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(GrmCompileRules(g, 0, 0, nullptr, 0, &nodes, &count, 1), 0u);
    const Paths before = paths(nodes, count);
    EXPECT_EQ(GrmFsmMinimize(grm::heapOf(g), &g->network, &g->networkCount), 0u);
    EXPECT_EQ(paths(g->network, g->networkCount), before);
    std::string out = listing(g->network, g->networkCount);
    close(g);
    return out;
  }
};

TEST_F(GrmFsmGrammarTest, SharesPrefixesAndSuffixesButKeepsEntriesApart) {
  const std::string listed = minimizedListing(false);
  // One node for "end" after both <one> and <two>, one "x" before "y" and
  // "z", three entry nodes.
  EXPECT_EQ(listed,
            "{<one>} I -> 3\n{<two>} I -> 4\n{<three>} I -> 5\na -> "
            "6\nc -> 6\nx -> 7 8\n"
            "end F ->\ny F ->\nz F ->\n");
  EXPECT_EQ(minimizedListing(true), listed);
}

}  // namespace
}  // namespace qtest
