// Building and taking apart rule bodies.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

// Builds rule bodies node by node and takes them apart again, checking node arrays, successor
// lists, flags, reference counts and result codes after each step. A body grows in two stages: a
// word or rule goes into the grammar first, then an arc places a node over it in the body, and
// nodes lead to one another just where a link call joins them. Most tests share one empty rule
// that the fixture makes; path matching instead defines its rules as text and compares them with
// nodes that belong to no rule.
class GrmBodyTest : public OpenGrammarTest {
 protected:
  void SetUp() override {
    OpenGrammarTest::SetUp();
    ASSERT_EQ(GrmCreateRule(g, u"<r>", &rule), 0u);
  }
  // Words are told apart by value as well as text, so tests can make two words "x" with values 1
  // and 2. Failures use EXPECT because ASSERT needs a function that returns void; a failed call
  // therefore carries on with a null word.
  GrmWord* word(const char16_t* text, uint32_t value = 1, uint32_t flags = 0) {
    GrmWord* w = nullptr;
    EXPECT_EQ(GrmAddWord(g, text, nullptr, 0, flags, value, &w), 0u);
    return w;
  }
  // Appends an unlinked node to the shared rule. The body is an array of node pointers, so the
  // returned node stays usable when that array grows or moves.
  GrmNode* arc(GrmWord* w, uint32_t flags) {
    GrmNode* n = nullptr;
    EXPECT_EQ(GrmAddWordArc(g, rule, w, flags, &n), 0u);
    return n;
  }
  GrmRule* rule = nullptr;
};

TEST_F(GrmBodyTest, StartArcsSizeProtocol) {
  // A nonzero start value shows that the call itself writes the 0 for an empty body.
  uint32_t size = 99;
  EXPECT_EQ(GrmRuleGetStartArcs(rule, nullptr, &size), 0u);
  EXPECT_EQ(size, 0u);
  GrmNode* a = arc(word(u"a"), kGrmNodeInitial);
  arc(word(u"b"), 0);
  GrmNode* c = arc(word(u"c"), kGrmNodeInitial | kGrmNodeFinal);
  size = 0;
  EXPECT_EQ(GrmRuleGetStartArcs(rule, nullptr, &size), 0u);
  EXPECT_EQ(size, 2 * sizeof(GrmNode*));
  GrmNode* one[2] = {nullptr, nullptr};
  // Sizes are in bytes, and a partial entry is never written: with 8-byte pointers this passes 15,
  // so one pointer fits and the second place stays null. The call still returns 0 and reports the
  // full 16, which is how a caller learns that the list was cut short.
  size = sizeof(GrmNode*) + sizeof(GrmNode*) - 1;  // room for one whole entry
  EXPECT_EQ(GrmRuleGetStartArcs(rule, one, &size), 0u);
  EXPECT_EQ(one[0], a);
  EXPECT_EQ(one[1], nullptr);
  EXPECT_EQ(size, 2 * sizeof(GrmNode*));
  size = sizeof one;
  EXPECT_EQ(GrmRuleGetStartArcs(rule, one, &size), 0u);
  EXPECT_EQ(one[1], c);
}

TEST_F(GrmBodyTest, WordArcsCountAndMarkGarbage) {
  GrmWord* w = word(u"w");
  GrmWord* junk = word(u"junk", 1, kGrmWordGarbage);
  GrmNode* n1 = arc(w, kGrmNodeInitial);
  // Only the final flag is passed here; the garbage flag expected on the node comes from the word
  // it is placed over.
  GrmNode* n2 = arc(junk, kGrmNodeFinal);
  // One arc lies over w, yet the count is 2: adding the word and placing the arc together make up
  // the two.
  EXPECT_EQ(w->refCount, 2u);
  EXPECT_EQ(grm::nodeFlags(n2), kGrmNodeFinal | kGrmNodeGarbage);
  ASSERT_EQ(GrmNodeLinkArc(g, n1, n2), 0u);
  EXPECT_EQ(grm::successorCount(n1), 1u);
  EXPECT_EQ(n1->successors[0], n2);
  EXPECT_TRUE(grm::nodeFlags(n1) & kGrmNodeLinked);
  EXPECT_TRUE(grm::nodeFlags(n2) & kGrmNodeLinked);
  // The node removed is n2, the last in the body; n1 is passed as its predecessor, and its
  // successor entry goes too, so no link to the removed node remains.
  EXPECT_EQ(GrmRuleRemoveLastNode(g, rule, n1), 0u);
  EXPECT_EQ(rule->nodeCount, 1u);
  EXPECT_EQ(grm::successorCount(n1), 0u);
  GrmNode* nul = nullptr;
  ASSERT_EQ(GrmAddNullArc(g, rule, 0, &nul), 0u);
  EXPECT_EQ(nul->item->kind, 6u);
}

TEST_F(GrmBodyTest, ReservedRoomIsFilledThenGivenBack) {
  arc(word(u"a"), kGrmNodeInitial);
  ASSERT_EQ(GrmRuleReserveNodes(g, rule, 3), 0u);
  EXPECT_EQ(rule->spareNodes, 3u);
  // Remembering the array's address shows whether the next two arcs use the reserved places: 3
  // spare minus 2 filled leaves 1 and no move.
  GrmNode** reserved = rule->nodes;
  GrmNode* b = arc(word(u"b"), 0);
  GrmNode* c = arc(word(u"c"), kGrmNodeFinal);
  EXPECT_EQ(rule->nodes, reserved);  // filled in place
  EXPECT_EQ(rule->spareNodes, 1u);
  // A reservation of 0 trims the array to the nodes in use. Trimming may move it, so the checks
  // below compare its contents and not its address.
  ASSERT_EQ(GrmRuleReserveNodes(g, rule, 0), 0u);
  EXPECT_EQ(rule->spareNodes, 0u);
  ASSERT_EQ(rule->nodeCount, 3u);
  EXPECT_EQ(rule->nodes[1], b);
  EXPECT_EQ(rule->nodes[2], c);
  // Past the room the body grows as before.
  arc(word(u"d"), 0);
  EXPECT_EQ(rule->nodeCount, 4u);

  // A body that cannot grow keeps no room, and giving room back never fails.
  failNextAllocation();
  EXPECT_EQ(GrmRuleReserveNodes(g, rule, 5), grm::kGrmBodyNoMemory);
  EXPECT_EQ(rule->spareNodes, 0u);
  EXPECT_EQ(rule->nodeCount, 4u);
  ASSERT_EQ(GrmRuleReserveNodes(g, rule, 2), 0u);
  failNextAllocation();
  EXPECT_EQ(GrmRuleReserveNodes(g, rule, 0), 0u);
  EXPECT_EQ(rule->spareNodes, 0u);
}

TEST_F(GrmBodyTest, LinkArcsAppendsInOrder) {
  GrmNode* from = arc(word(u"a"), kGrmNodeInitial);
  GrmNode* to[3] = {arc(word(u"b"), 0), arc(word(u"c"), 0), arc(word(u"d"), kGrmNodeFinal)};
  // Linking d before b and c makes call order differ from body order; the successors must come out
  // as d, b, c.
  ASSERT_EQ(GrmNodeLinkArc(g, from, to[2]), 0u);
  ASSERT_EQ(GrmNodeLinkArcs(g, from, to, 2), 0u);
  ASSERT_EQ(grm::successorCount(from), 3u);
  EXPECT_EQ(from->successors[0], to[2]);
  EXPECT_EQ(from->successors[1], to[0]);
  EXPECT_EQ(from->successors[2], to[1]);
  for (GrmNode* n : {from, to[0], to[1], to[2]}) EXPECT_TRUE(grm::nodeFlags(n) & kGrmNodeLinked);
  failNextAllocation();
  // Linking several arcs is all or nothing: when memory runs out, neither c nor d becomes a
  // successor of b.
  EXPECT_EQ(GrmNodeLinkArcs(g, to[0], to + 1, 2), grm::kGrmBodyNoMemory);
  EXPECT_EQ(grm::successorCount(to[0]), 0u);
  EXPECT_EQ(GrmNodeLinkArcs(g, to[0], nullptr, 0), 0u);
}

TEST_F(GrmBodyTest, RuleReferencesUnderTerminalsInModifiable) {
  GrmRule *null, *named, *anon;
  ASSERT_EQ(GrmCreateRule(g, u"<NULL>", &null), 0u);
  ASSERT_EQ(GrmCreateRule(g, u"<named>", &named), 0u);
  ASSERT_EQ(GrmCreateRule(g, nullptr, &anon), 0u);
  g->options |= kGrmTerminalsInModifiable;
  GrmNode* n = nullptr;
  EXPECT_EQ(GrmAddRuleRefArc(g, rule, null, 0, &n), 0u);
  EXPECT_EQ(GrmAddRuleRefArc(g, rule, anon, 0, &n), 0u);
  // Under this option a reference to an ordinary named rule is refused, while the special <NULL>
  // and an unnamed rule pass. The refused call must leave the named rule's count at 0.
  EXPECT_EQ(GrmAddRuleRefArc(g, rule, named, 0, &n), 0x8211f402u);
  EXPECT_EQ(null->refCount, 1u);
  EXPECT_EQ(named->refCount, 0u);
  EXPECT_TRUE(rule->flags & kGrmRuleHasReferences);
  g->options &= ~kGrmTerminalsInModifiable;
  EXPECT_EQ(GrmAddRuleRefArc(g, rule, named, 0, &n), 0u);
}

TEST_F(GrmBodyTest, EntryItemsAreUniqueAndSorted) {
  GrmRule* b;
  ASSERT_EQ(GrmCreateRule(g, u"<b>", &b), 0u);
  GrmItem* ab[] = {reinterpret_cast<GrmItem*>(rule), reinterpret_cast<GrmItem*>(b)};
  GrmItem* justB[] = {reinterpret_cast<GrmItem*>(b)};
  GrmEntryItem *e1, *e2, *e3;
  ASSERT_EQ(GrmGetEntryItem(g, ab, 2, &e1), 0u);
  ASSERT_EQ(GrmGetEntryItem(g, justB, 1, &e2), 0u);
  // Asking again for the same elements gives back the existing entry, so three requests leave two
  // entries in the list.
  ASSERT_EQ(GrmGetEntryItem(g, ab, 2, &e3), 0u);
  EXPECT_EQ(e3, e1);
  EXPECT_EQ(e1->kind, 7u);
  EXPECT_EQ(e1->owner, g);
  ASSERT_EQ(g->entryCount, 2u);
  EXPECT_EQ(g->entries[0], e2);  // fewer elements first
  EXPECT_EQ(GrmRemoveEntryItem(g, justB, 1), 0u);
  // Removing an entry that is already gone also succeeds, so callers need not check first.
  EXPECT_EQ(GrmRemoveEntryItem(g, justB, 1), 0u);
  ASSERT_EQ(g->entryCount, 1u);
  EXPECT_EQ(g->entries[0], e1);
}

TEST_F(GrmBodyTest, TagsAndNames) {
  GrmTag* t;
  ASSERT_EQ(GrmCreateTag(g, u"act", &t), 0u);
  EXPECT_EQ(t->kind, 3u);
  EXPECT_EQ(g->tags[0], t);
  GrmNameItem *z, *a, *again;
  ASSERT_EQ(GrmFindOrCreateName(g, u"z", &z), 0u);
  ASSERT_EQ(GrmFindOrCreateName(g, u"a", &a), 0u);
  // A repeated name returns the existing item. The list is kept sorted, which puts "a" in front of
  // "z" although it was added later.
  ASSERT_EQ(GrmFindOrCreateName(g, u"z", &again), 0u);
  EXPECT_EQ(again, z);
  ASSERT_EQ(g->nameCount, 2u);
  EXPECT_EQ(g->names[0], a);
  EXPECT_EQ(a->kind, 4u);
}

TEST_F(GrmBodyTest, RemoveAndCollectItems) {
  GrmWord* one = word(u"x", 1);
  GrmWord* two = word(u"x", 2);
  GrmRule* anon;
  ASSERT_EQ(GrmCreateRule(g, nullptr, &anon), 0u);
  GrmNode* n;
  arc(one, 0);
  arc(two, 0);
  GrmNode* linked = arc(one, 0);
  // A link from the node to itself is enough to set its linked flag, which takes it out of both
  // collecting and removing below.
  ASSERT_EQ(GrmNodeLinkArc(g, linked, linked), 0u);
  ASSERT_EQ(GrmAddRuleRefArc(g, rule, anon, 0, &n), 0u);
  ASSERT_EQ(GrmAddWordArc(g, anon, two, 0, &n), 0u);
  GrmItem** items = nullptr;
  uint32_t count = 0;
  // The list is one and two from the rule itself, then two again from the anonymous rule: repeats
  // are kept. The caller owns the array and frees it from the heap.
  ASSERT_EQ(GrmRuleCollectItems(g, rule, kGrmItemWord, &items, &count), 0u);
  ASSERT_EQ(count, 3u);  // unlinked nodes, and the anonymous rule's words
  EXPECT_EQ(items[0], reinterpret_cast<GrmItem*>(one));
  EXPECT_EQ(items[2], reinterpret_cast<GrmItem*>(two));
  heap_Free(heap, items);
  ASSERT_EQ(GrmRuleCollectItems(g, rule, kGrmItemRule, &items, &count), 0u);
  EXPECT_EQ(count, 0u);  // anonymous rules are looked into, not listed
  heap_Free(heap, items);

  GrmItem* removed = nullptr;
  // This word lives on the stack and was never added to the grammar: removal compares kind, text
  // and value, not addresses, and hands back the grammar's own item.
  GrmWord probe{};
  probe.kind = kGrmItemWord;
  probe.text = const_cast<char16_t*>(u"x");
  probe.value = 1;
  ASSERT_EQ(GrmRuleRemoveItem(g, rule, reinterpret_cast<GrmItem*>(&probe), &removed), 0u);
  EXPECT_EQ(removed, reinterpret_cast<GrmItem*>(one));
  // Four nodes stood in the body: one, two, the linked one and the rule reference. Only the first
  // goes, so a second attempt finds just the linked node and reports no match.
  EXPECT_EQ(rule->nodeCount, 3u);  // the linked node stays
  EXPECT_EQ(GrmRuleRemoveItem(g, rule, reinterpret_cast<GrmItem*>(&probe), &removed), 0x8211f460u);
}

TEST_F(GrmBodyTest, ClearKeepsAReferencedRuleAndRemovesAFreeOne) {
  GrmRule* inner;
  ASSERT_EQ(GrmCreateRule(g, u"<inner>", &inner), 0u);
  GrmNode* n;
  ASSERT_EQ(GrmAddRuleRefArc(g, rule, inner, kGrmNodeInitial, &n), 0u);
  ASSERT_EQ(GrmAddWordArc(g, inner, word(u"w"), kGrmNodeInitial, &n), 0u);
  inner->flags |= kGrmRuleExported;
  // Static storage lets the hook's lambda, which captures nothing, reach the counter.
  static int freed = 0;
  g->ruleFreeHook = [](GrmHandle*, GrmRule*) { ++freed; };
  // The reference from the outer rule keeps inner in the list, so clearing only empties its body
  // and flags, and the free hook does not run.
  ASSERT_EQ(GrmRuleClear(g, inner), 0u);
  EXPECT_EQ(g->ruleCount, 2u);
  EXPECT_EQ(inner->nodeCount, 0u);
  EXPECT_EQ(inner->flags, 0u);
  EXPECT_EQ(freed, 0);
  // Nothing references the outer rule, so it is freed, the one hook call. Its reference to inner
  // goes with it, but inner stays listed with a count of 0: dropping the last reference does not
  // delete a rule.
  ASSERT_EQ(GrmRuleClear(g, rule), 0u);
  EXPECT_EQ(inner->refCount, 0u);
  EXPECT_EQ(freed, 1);
  ASSERT_EQ(g->ruleCount, 1u);
  EXPECT_EQ(g->rules[0], inner);
  // A pointer that is not null shows that the call writes null when no rule shares the network.
  GrmRule* net = reinterpret_cast<GrmRule*>(1);
  ASSERT_EQ(GrmFindNetworkRule(g, &net), 0u);
  EXPECT_EQ(net, nullptr);
  g->ruleFreeHook = nullptr;
}

// Paths matched against <m> = a b c | a d | <sub> e, with <sub> = f: the
// chain of the path's first successors must be in the rule, its last node
// at an end of the rule; a reference is looked into for a word.
TEST_F(GrmBodyTest, MatchPathFindsAndTakesOutChains) {
  ASSERT_EQ(define(g, u"<m>", u"a b c | a d | <sub> e"), 0u);
  ASSERT_EQ(define(g, u"<sub>", u"f"), 0u);
  // These nodes are in no rule's body, so the list keeps them for freeing at the end.
  std::vector<GrmNode*> made;
  // The path's nodes over the vocabulary's words, each leading to the next.
  auto path = [&](std::initializer_list<std::pair<const char16_t*, uint32_t>> words) {
    std::vector<GrmNode*> nodes;
    for (const auto& [text, value] : words) {
      GrmNode* n = grm::newNode(g, reinterpret_cast<GrmItem*>(word(text, value)), 0);
      if (!nodes.empty()) grm::addSuccessor(g, nodes.back(), n);
      nodes.push_back(n);
      made.push_back(n);
    }
    grm::setNodeFlags(nodes.back(), kGrmNodeFinal);
    return nodes;
  };
  // The last case fails although <m> accepts "f e": f lies in the body of <sub> and e in that of
  // <m>, and a chain is not followed from one body into the other.
  const struct {
    const char* what;
    std::vector<GrmNode*> nodes;
    QxResult result;
  } cases[] = {
      {"a b c", path({{u"a", 0}, {u"b", 0}, {u"c", 0}}), 0},
      {"a d", path({{u"a", 0}, {u"d", 0}}), 0},
      {"f, through <sub>", path({{u"f", 0}}), 0},
      {"a b stops inside", path({{u"a", 0}, {u"b", 0}}), 0x8211f460},
      {"a c skips", path({{u"a", 0}, {u"c", 0}}), 0x8211f460},
      {"d of another value", path({{u"a", 0}, {u"d", 5}}), 0x8211f460},
      {"f e", path({{u"f", 0}, {u"e", 0}}), 0x8211f460},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GrmRuleMatchPath(g, u"<m>", c.nodes.data(), uint32_t(c.nodes.size()), 0), c.result);
  }
  GrmRule* m = nullptr;
  ASSERT_EQ(GrmFindRule(g, u"<m>", &m), 0u);
  const uint32_t before = m->nodeCount;
  // A last argument of 1 takes the matched chain out. Both nodes of "a d" go, including its own a,
  // so "a b c" still matches afterwards. The path's nodes are only compared, and remain the test's
  // to reuse and free.
  ASSERT_EQ(GrmRuleMatchPath(g, u"<m>", cases[1].nodes.data(), 2, 1), 0u);
  EXPECT_EQ(m->nodeCount, before - 2);
  EXPECT_EQ(GrmRuleMatchPath(g, u"<m>", cases[1].nodes.data(), 2, 0), 0x8211f460u);
  EXPECT_EQ(GrmRuleMatchPath(g, u"<m>", cases[0].nodes.data(), 3, 0), 0u);
  EXPECT_EQ(GrmRuleMatchPath(g, u"<nope>", cases[0].nodes.data(), 3, 0), 0x8210b402u);
  // An empty path counts as no match, while an unknown rule name has a result code of its own.
  EXPECT_EQ(GrmRuleMatchPath(g, u"<m>", cases[0].nodes.data(), 0, 0), 0x8211f460u);
  for (GrmNode* n : made) grm::freeNode(g, n);
}

}  // namespace
}  // namespace qtest
