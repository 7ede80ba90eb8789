// The grammar graph: sets and their search, class nodes, successor
// collection, and the image with its checks.
#include "recognizer/engine/graph/grammar_graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/plat_faults.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"
#include "tools/fixtures/graph_image_writers.h"

namespace {

// Builds small graphs node by node, or loads them from written images, and asks which nodes can
// follow which. A successor set may hold class nodes at its front, and the search goes on through
// the active ones, so most answers depend on the order of a set, on the active bits and on the
// bound for class visits. The later tests take graphs through removal, compaction, saving, loading
// and merging, where node indices shift and the sets must follow. Failed allocations and damaged
// images must leave no block behind and no graph half changed.
constexpr QxResult kOutOfMemory = qx::result(0x8000200A);

class GrammarGraphTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    qtest::TosTest::SetUp();
    ASSERT_EQ(grgraph_Create(heap, &graph), 0u);
  }
  void TearDown() override {
    grgraph_Destroy(graph);
    qtest::TosTest::TearDown();
  }
  // Nodes get indices in order of creation, starting at 0, and are active from the start. The
  // graph owns them, so TearDown frees none of them singly.
  GrammarNode* node() {
    GrammarNode* n = nullptr;
    EXPECT_EQ(grgraph_NewNode(graph, &n), 0u);
    return n;
  }
  GrammarNode* classNode() {
    GrammarNode* n = node();
    n->word |= kGrClassBit;
    return n;
  }
  // Appends at the back, so the items keep the order of the calls until the set is sorted.
  void link(GrammarNode* from, GrammarNode* to) { ASSERT_EQ(grgraph_SetAppend(graph, &from->successors, to), 0u); }
  // Class entries go to the front of a set, where the successor test looks for them.
  void linkClass(GrammarNode* from, GrammarNode* to) {
    ASSERT_EQ(grgraph_SetPrepend(graph, &from->successors, to), 0u);
  }
  GrammarGraph* graph = nullptr;
};

TEST_F(GrammarGraphTest, SetsOfSixteenAreSortedAndSearchedByHalving) {
  GrammarNode* from = node();
  std::vector<GrammarNode*> targets;
  for (int i = 0; i < 17; ++i) targets.push_back(node());
  // Linked from the last to the first, so that the stored order differs from the order of
  // creation.
  for (int i = 14; i >= 0; --i) link(from, targets[size_t(i)]);
  EXPECT_EQ(from->successors->header & kGrSetCountMask, 15u);
  EXPECT_FALSE(from->successors->header & kGrSetSortedByAddress);  // searched one by one
  for (int i = 0; i < 15; ++i) EXPECT_EQ(grgraph_IsSuccessor(from, targets[size_t(i)]), 1);
  EXPECT_EQ(grgraph_IsSuccessor(from, targets[15]), 0);
  // The sixteenth item is what turns the set into a sorted one; with 15 it was still in the order
  // of the links.
  link(from, targets[15]);
  ASSERT_TRUE(from->successors->header & kGrSetSortedByAddress);
  for (uint32_t i = 1; i < 16; ++i) EXPECT_LT(from->successors->items[i - 1], from->successors->items[i]);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grgraph_IsSuccessor(from, targets[size_t(i)]), 1);
  EXPECT_EQ(grgraph_IsSuccessor(from, targets[16]), 0);
  // A node does not follow itself unless its set says so.
  EXPECT_EQ(grgraph_IsSuccessor(from, from), 0);
  // The source node is 0 and targets[i] is i + 1, so 18 nodes end at index 17 and index 18 gives
  // null.
  EXPECT_EQ(grgraph_NodeCount(graph), 18u);
  EXPECT_EQ(grgraph_NodeAt(graph, 17), targets[16]);
  EXPECT_EQ(grgraph_NodeAt(graph, 18), nullptr);
}

TEST_F(GrammarGraphTest, ActiveClassNodesLeadOnAndCyclesEnd) {
  GrammarNode *word = node(), *inClass = node(), *direct = node(), *never = node();
  GrammarNode *outer = classNode(), *inner = classNode();
  link(word, direct);
  linkClass(word, outer);
  // The only way to inClass is now word, outer, inner, inClass, which makes both classes
  // necessary.
  linkClass(outer, inner);
  link(inner, inClass);
  EXPECT_EQ(word->successors->items[0], outer);
  EXPECT_EQ(grgraph_IsSuccessor(word, direct), 1);
  EXPECT_EQ(grgraph_IsSuccessor(word, inClass), 1);  // through two classes
  // An inactive class is not entered, and with inner closed the path is cut.
  inner->word &= ~kGrActiveBit;
  EXPECT_EQ(grgraph_IsSuccessor(word, inClass), 0);
  inner->word |= kGrActiveBit;
  // Classes listing one another, and themselves, in a cycle.
  linkClass(inner, outer);
  linkClass(outer, outer);
  // With outer and inner listing each other, a search without a bound or a memory of visited
  // classes would not return from this call.
  EXPECT_EQ(grgraph_IsSuccessor(word, never), 0);
  EXPECT_EQ(grgraph_IsSuccessor(outer, inClass), 1);
  // A long chain of classes is followed up to the bound.
  GrammarNode* previous = word;
  std::vector<GrammarNode*> chain;
  GrammarNode* target = node();
  // Five classes more than the bound, each the first item of the one before, so the search has to
  // walk them one after another.
  for (uint32_t i = 0; i < kGrMaxClassVisits + 5; ++i) {
    GrammarNode* c = classNode();
    linkClass(previous, c);
    chain.push_back(c);
    previous = c;
  }
  link(chain[10], target);
  // Classes 0 to 10 are 11 visits, within the bound.
  EXPECT_EQ(grgraph_IsSuccessor(chain[0], target), 1);
  link(chain.back(), never);
  // The path exists, but its last class is kGrMaxClassVisits + 4 steps from the first: the search
  // gives up and answers 0, not an error.
  EXPECT_EQ(grgraph_IsSuccessor(chain[0], never), 0);  // beyond the bound
}

TEST_F(GrammarGraphTest, CollectsActiveSuccessorsInCandidateOrder) {
  GrammarNode *start = node(), *a = node(), *b = node(), *c = node();
  grgraph_SetStart(graph, start);
  link(start, c);
  link(start, a);
  link(start, b);
  b->word &= ~kGrActiveBit;
  GrammarNode* candidates[] = {b, c, start, a};
  GrammarNode** list = nullptr;
  // Starts at a value no result here can have, so a count the call failed to write would show.
  uint32_t count = 99;
  // Of the four candidates, b is inactive and start is not in its own set, which leaves c and a.
  ASSERT_EQ(grgraph_CollectSuccessors(graph, start, candidates, 4, &list, &count), 0);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(list[0], c);
  EXPECT_EQ(list[1], a);
  // A null source stands for the beginning of an utterance: only the graph's start node can come
  // next.
  ASSERT_EQ(grgraph_CollectSuccessors(graph, nullptr, candidates, 4, &list, &count), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0], start);
  grgraph_ClearActive(graph);
  ASSERT_EQ(grgraph_CollectSuccessors(graph, nullptr, candidates, 4, &list, &count), 0);
  EXPECT_EQ(count, 0u);  // the start node is inactive
  // Acts on the whole graph, so b, whose bit was cleared by hand above, is active again too.
  grgraph_SetActive(graph);
  EXPECT_TRUE(b->word & kGrActiveBit);
}

TEST_F(GrammarGraphTest, RemovedNodesLeaveNoSetNamingThem) {
  GrammarNode *a = node(), *b = node(), *c = node(), *d = node(), *k = classNode();
  link(a, b);
  link(a, c);
  link(a, d);
  link(b, a);
  NodeSet* members = nullptr;
  ASSERT_EQ(grgraph_SetAppend(graph, &members, b), 0u);
  ASSERT_EQ(grgraph_SetAppend(graph, &members, c), 0u);
  // In a class node, second holds the member set. Removal has to clean it just as it cleans the
  // successor sets.
  k->second = members;
  link(d, b);  // d's only successor goes: its set goes with it
  grgraph_SetStart(graph, b);
  grgraph_SetEnd(graph, d);
  // Removal takes two steps: mark the nodes, then let RemoveMarked take them out in one pass.
  b->word |= kGrRemoveBit;
  std::vector<GrammarNode*> shown;
  // The callback sees each marked node. Its nonzero result comes back from RemoveMarked, yet the
  // checks below find the removal carried out in full.
  EXPECT_EQ(grgraph_RemoveMarked(graph, [](GrammarNode* n, void* v) {
    static_cast<std::vector<GrammarNode*>*>(v)->push_back(n);
    return 7;
  }, &shown), 7);
  EXPECT_EQ(shown, std::vector<GrammarNode*>{b});
  // The slot stays empty and the later nodes keep their indices until Compact.
  EXPECT_EQ(grgraph_NodeAt(graph, 1), nullptr);
  // b was the start node, so the pointer is cleared and not moved to another node; the end node d
  // is untouched.
  EXPECT_EQ(graph->start, nullptr);
  EXPECT_EQ(graph->end, d);
  ASSERT_EQ(a->successors->header & kGrSetCountMask, 2u);
  EXPECT_EQ(grgraph_IsSuccessor(a, c), 1);
  EXPECT_EQ(grgraph_IsSuccessor(a, d), 1);
  EXPECT_EQ(d->successors, nullptr);
  // Read again from the node, because removal may have replaced the set that the local pointer
  // named.
  members = static_cast<NodeSet*>(k->second);
  ASSERT_EQ(members->header & kGrSetCountMask, 1u);
  EXPECT_EQ(members->items[0], c);
  uint32_t size = 0;
  EXPECT_EQ(grgraph_Save(graph, nullptr, &size), qx::result(0x80002007));  // gaps: compact first
  // Closes the gap at index 1: c moves from 2 to 1, d from 3 to 2 and k from 4 to 3, and the index
  // in each node's word moves with it.
  ASSERT_EQ(grgraph_Compact(graph), 0u);
  ASSERT_EQ(grgraph_NodeCount(graph), 4u);
  EXPECT_EQ(grgraph_NodeAt(graph, 1), c);
  EXPECT_EQ(c->word & kGrIndexMask, 1u);
  EXPECT_EQ(k->word & kGrIndexMask, 3u);
  uint32_t seen = 0;
  // The callback gets the nodes from index 1 to the end as one range, here 4 - 1 = 3 of them.
  EXPECT_EQ(grgraph_ForEachFrom(graph, 1, [](GrammarNode** first, GrammarNode** end, void* v) {
    *static_cast<uint32_t*>(v) = uint32_t(end - first);
    return 0;
  }, &seen), 0);
  EXPECT_EQ(seen, 3u);
  ASSERT_EQ(grgraph_Save(graph, nullptr, &size), 0u);
  std::vector<uint8_t> image(size);
  ASSERT_EQ(grgraph_Save(graph, image.data(), &size), 0u);
  GrammarGraph* back = nullptr;
  ASSERT_EQ(grgraph_Load(heap, image.data(), image.size(), &back), 0u);
  // Index 2 is d after compaction, so the image must have been written with the new indices.
  EXPECT_EQ(grgraph_IsSuccessor(grgraph_NodeAt(back, 0), grgraph_NodeAt(back, 2)), 1);
  EXPECT_EQ(back->start, nullptr);
  grgraph_Destroy(back);
  ASSERT_EQ(grgraph_SetRemove(graph, &a->successors, 0), 0u);
  EXPECT_EQ(grgraph_IsSuccessor(a, c), 0);
  // One item is left after the removal at 0, so position 1 lies outside the set and is refused.
  EXPECT_EQ(grgraph_SetRemove(graph, &a->successors, 1), qx::result(0x80002007));
}

// Node 0 has no direct link to node 3 and reaches it only through class node 4, whose members are
// nodes 1 and 2. Node 3 has no set at all, so loading also covers an absent one.
fixtures::GrammarGraphDesc sampleGraph() {
  fixtures::GrammarGraphDesc d;
  d.nodes.resize(5);
  d.nodes[0].successors = {{4, 1}};  // the class entry leads
  d.nodes[1].successors = {{2}};
  d.nodes[2].successors = {{4, 3}};
  d.nodes[4].flags = 0x90;  // an active class
  d.nodes[4].successors = {{3}};
  d.nodes[4].members = {{1, 2}};
  d.start = 0;
  d.end = 3;
  return d;
}

// A word node's sequence record grows keeping its items and the graph's
// totals; class nodes have none, and the count stops at 255.
TEST_F(GrammarGraphTest, SequenceRecordsGrowAndGoWithTheirNode) {
  GrammarNode* word = node();
  const size_t before = blocks();
  ASSERT_EQ(grgraph_GrowSequence(graph, word, 2), 0u);
  GrammarSequence* s = grgraph_Sequence(word);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->header & kGrSequenceCountMask, 2u);
  // The test only compares this pointer and does not follow it, so the address of a local will do.
  auto* marker = reinterpret_cast<UnitNode*>(&s);
  s->items[1] = marker;
  ASSERT_EQ(grgraph_GrowSequence(graph, word, 3), 0u);
  // Growth may move the record, so a pointer taken before it must be fetched again. 2 + 3 gives a
  // count of 5.
  s = grgraph_Sequence(word);
  EXPECT_EQ(s->header & kGrSequenceCountMask, 5u);
  EXPECT_EQ(s->items[1], marker);
  EXPECT_EQ(s->items[4], nullptr);
  EXPECT_EQ(graph->sequenceItems, 5u);
  // 5 + 251 = 256, one more than the count can hold.
  EXPECT_EQ(grgraph_GrowSequence(graph, word, 251), 270u);
  EXPECT_EQ(grgraph_Sequence(word), s);  // refused: the record stays
  EXPECT_EQ(grgraph_GrowSequence(graph, classNode(), 1), qx::result(0x80002007));
  // Removing the node frees its record with it.
  word->word |= kGrRemoveBit;
  // The callback may be null when nobody needs to see the nodes go.
  grgraph_RemoveMarked(graph, nullptr, nullptr);
  EXPECT_EQ(graph->sequenceItems, 0u);
  EXPECT_EQ(graph->sequenceBytes, 0u);
  EXPECT_LE(blocks(), before + 1);  // the pool keeps its blocks
}

TEST_F(GrammarGraphTest, ImageLoadsAndSavesTheSameBytes) {
  const std::vector<uint8_t> image = fixtures::writeGrammarGraph(sampleGraph());
  GrammarGraph* g = nullptr;
  ASSERT_EQ(grgraph_Load(heap, image.data(), image.size(), &g), 0u);
  ASSERT_EQ(grgraph_NodeCount(g), 5u);
  EXPECT_EQ(g->start, grgraph_NodeAt(g, 0));
  EXPECT_EQ(g->end, grgraph_NodeAt(g, 3));
  GrammarNode* n3 = grgraph_NodeAt(g, 3);
  EXPECT_EQ(n3->successors, nullptr);
  EXPECT_EQ(grgraph_IsSuccessor(grgraph_NodeAt(g, 0), n3), 1);  // through the class
  const auto* members = static_cast<const NodeSet*>(grgraph_NodeAt(g, 4)->second);
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->items[1], grgraph_NodeAt(g, 2));
  uint32_t size = 0;
  ASSERT_EQ(grgraph_Save(g, nullptr, &size), 0u);
  // Loading and saving neither add nor drop padding or empty sets; the size already has to agree
  // before the bytes are compared.
  EXPECT_EQ(size, image.size());
  std::vector<uint8_t> saved(size);
  ASSERT_EQ(grgraph_Save(g, saved.data(), &size), 0u);
  EXPECT_EQ(saved, image);
  grgraph_Destroy(g);

  // A set marked sorted is sorted again by the loaded nodes' addresses.
  fixtures::GrammarGraphDesc sorted;
  sorted.nodes.resize(20);
  std::vector<uint32_t> all;
  // Written from 19 down to 1 under a bit that claims address order. If the loader kept this order
  // and the bit, a search by halving could miss items.
  for (uint32_t i = 19; i > 0; --i) all.push_back(i);
  sorted.nodes[0].successors = all;
  sorted.nodes[0].setBits = kGrSetSortedByAddress;
  const std::vector<uint8_t> big = fixtures::writeGrammarGraph(sorted);
  ASSERT_EQ(grgraph_Load(heap, big.data(), big.size(), &g), 0u);
  for (uint32_t i = 1; i < 20; ++i) EXPECT_EQ(grgraph_IsSuccessor(grgraph_NodeAt(g, 0), grgraph_NodeAt(g, i)), 1);
  grgraph_Destroy(g);
}

TEST_F(GrammarGraphTest, BadImagesAreRefused) {
  // Takes the bytes by value, so each case changes its own copy and good stays whole.
  auto poke = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  const std::vector<uint8_t> good = fixtures::writeGrammarGraph(sampleGraph());
  // The header is four words: node count, start node, end node and offset of the set area. The
  // five flag bytes are padded to 8, which puts the first set at byte 24.
  const uint32_t sets = 16 + 8;  // the set area after five flag bytes and padding
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    QxResult expected;
  };
  // The nodes are 0-4, so 5 is the first index that names none. An image that is cut or
  // inconsistent gives 5416; a node count above 0x1000000 gives 270, even though the image is too
  // short for it as well.
  std::vector<Case> cases = {
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 12), 5416},
      {"more nodes than flag bytes", poke(good, 0, 1000), 5416},
      {"more nodes than indices hold", poke(good, 0, 0x1000001), 270},
      {"start node beyond the nodes", poke(good, 4, 5), 5416},
      {"end node beyond the nodes", poke(good, 8, 7), 5416},
      {"set area before the flags", poke(good, 12, 16), 5416},
      {"set area beyond the image", poke(good, 12, uint32_t(good.size() + 4)), 5416},
      {"fill pattern where the sets begin", poke(good, sets, kGrImageFill), 5416},
      {"set count beyond the image", poke(good, sets, 0x00FFFFFF), 5416},
      {"item naming no node", poke(good, sets + 4, 5), 5416},
      {"sets cut short", std::vector<uint8_t>(good.begin(), good.end() - 4), 5416},
  };
  // Cuts the image after each whole word from the bare header up to one word short of the end; no
  // prefix may pass as a smaller graph.
  for (size_t cut = 16; cut < good.size(); cut += 4)
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), 5416});
  const size_t before = blocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GrammarGraph* g = nullptr;
    EXPECT_EQ(grgraph_Load(heap, c.image.data(), c.image.size(), &g), c.expected);
    EXPECT_EQ(g, nullptr);
    // A refusal late in the image comes after nodes and sets may have been allocated, so the block
    // count shows whether they were given back.
    EXPECT_EQ(blocks(), before);
  }
}

TEST_F(GrammarGraphTest, LoadingOutOfMemoryInTurn) {
  const std::vector<uint8_t> image = fixtures::writeGrammarGraph(sampleGraph());
  const size_t before = blocks();
  int nth = 1;
  for (;; ++nth) {
    GrammarGraph* g = nullptr;
    plat::faults::failAllocation(nth);
    const QxResult r = grgraph_Load(heap, image.data(), image.size(), &g);
    plat::faults::reset();
    if (r == 0) {
      grgraph_Destroy(g);
      break;
    }
    EXPECT_EQ(r, kOutOfMemory) << nth;
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(blocks(), before) << nth;
  }
  // At least four different allocations have failed by then, so the loop did not end on its first
  // rounds.
  EXPECT_GT(nth, 4);
  // A set above 256 bytes comes from the heap; a failed growth keeps the old set.
  GrammarNode* n = node();
  // The node is its own only successor, which gives the growth below one item to carry over.
  link(n, n);
  NodeSet* const old = n->successors;
  plat::faults::failAllocation(1);
  EXPECT_EQ(grgraph_SetReserve(graph, 40, 1, &n->successors), kOutOfMemory);
  EXPECT_EQ(n->successors, old);
  ASSERT_EQ(grgraph_SetReserve(graph, 40, 1, &n->successors), 0u);
  // The growth opens 40 places before the existing item, which moves from position 0 to 40.
  EXPECT_EQ(n->successors->items[40], n);
  NodeSet* set = nullptr;
  // 2^24 items are over the limit of a set and give 270; no allocation failure is involved.
  EXPECT_EQ(grgraph_SetAlloc(graph, 0x1000000, &set), 270u);
}

}  // namespace

namespace {

// An image merged into a graph: its nodes after the graph's, its start node
// a class node whose successors the graph's start node takes on.
TEST_F(GrammarGraphTest, AnImageMergesAfterTheGraphsNodes) {
  const std::vector<uint8_t> image = fixtures::writeGrammarGraph(sampleGraph());
  GrammarGraph* g = nullptr;
  // The graph is loaded from the same image that is merged into it, so image node i ends up as
  // node i + 5.
  ASSERT_EQ(grgraph_Load(heap, image.data(), image.size(), &g), 0u);
  GrammarNode* imageStart = nullptr;
  {
    GrGraphMergeInfo info{};
    ASSERT_EQ(grgraph_Merge(g, image.data(), image.size(), &info), 0u);
    // The two indices are those of the image, 0 and 3; the pointers name the nodes in the graph, 5
    // and 8.
    EXPECT_EQ(info.startIndex, 0u);
    EXPECT_EQ(info.endIndex, 3u);
    EXPECT_EQ(info.nodeCount, 5u);
    imageStart = info.start;
    EXPECT_EQ(info.start, grgraph_NodeAt(g, 5));
    EXPECT_EQ(info.end, grgraph_NodeAt(g, 8));
  }
  ASSERT_EQ(grgraph_NodeCount(g), 10u);
  EXPECT_NE(imageStart->word & kGrClassBit, 0u);
  EXPECT_EQ(g->start, grgraph_NodeAt(g, 0));
  EXPECT_EQ(g->end, grgraph_NodeAt(g, 3));
  // The start node's own successors, then the image start's.
  const NodeSet* s = g->start->successors;
  // Two items of its own, 4 and 1, then the image's 4 and 1 shifted to 9 and 6.
  ASSERT_EQ(s->header & kGrSetCountMask, 4u);
  EXPECT_EQ(s->items[2], grgraph_NodeAt(g, 9));
  EXPECT_EQ(s->items[3], grgraph_NodeAt(g, 6));
  EXPECT_EQ(grgraph_IsSuccessor(grgraph_NodeAt(g, 7), grgraph_NodeAt(g, 8)), 1);  // through the image's class
  // Node 7 is the image's node 2. Its links must point at the image's copies, not at the nodes of
  // the same index that were there before.
  EXPECT_EQ(grgraph_IsSuccessor(grgraph_NodeAt(g, 7), grgraph_NodeAt(g, 3)), 0);

  // The merged graph's image, written by WriteImage and by Save alike, loads again.
  std::vector<uint8_t> written(grgraph_ImageSize(g));
  grgraph_WriteImage(g, written.data());
  uint32_t size = 0;
  std::vector<uint8_t> saved(written.size());
  // Save takes size as a result only: it is 0 on entry and the call still succeeds.
  ASSERT_EQ(grgraph_Save(g, saved.data(), &size), 0u);
  EXPECT_EQ(saved, written);
  GrammarGraph* again = nullptr;
  ASSERT_EQ(grgraph_Load(heap, written.data(), written.size(), &again), 0u);
  EXPECT_NE(grgraph_NodeAt(again, 5)->word & kGrClassBit, 0u);
  grgraph_Destroy(again);

  // A refused image and every failed allocation leave the graph as it was.
  std::vector<uint8_t> bad = image;
  // Index 5 would name a node in the graph, which has ten, but the image has only five: items are
  // checked against the image's own count.
  const uint32_t nowhere = 5;
  std::memcpy(bad.data() + 16 + 8 + 4, &nowhere, 4);  // the first set's first item
  GrGraphMergeInfo info{};
  EXPECT_EQ(grgraph_Merge(g, bad.data(), bad.size(), &info), 5416u);
  EXPECT_EQ(grgraph_NodeCount(g), 10u);
  EXPECT_EQ(info.nodeCount, 0u);
  // Each failed merge runs on the same graph, so anything left by one round would show in the
  // counts of the next.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    plat::faults::failAllocation(nth);
    const QxResult r = grgraph_Merge(g, image.data(), image.size(), &info);
    plat::faults::reset();
    if (r == 0) break;
    EXPECT_EQ(r, kOutOfMemory);
    EXPECT_EQ(grgraph_NodeCount(g), 10u);
    EXPECT_EQ(g->start->successors->header & kGrSetCountMask, 4u);
  }
  // Only the round that succeeded added its five nodes.
  EXPECT_EQ(grgraph_NodeCount(g), 15u);
  grgraph_Destroy(g);
}

// A start node's set that reaches 16 items through a merge is sorted; a
// graph without a start node takes the image's.
TEST_F(GrammarGraphTest, MergedStartSetsOfSixteenAreSorted) {
  fixtures::GrammarGraphDesc wide;
  wide.nodes.resize(16);
  std::vector<uint32_t> fifteen;
  // Fifteen successors, one short of the number at which a set is sorted.
  for (uint32_t i = 15; i > 0; --i) fifteen.push_back(i);
  wide.nodes[0].successors = fifteen;
  const std::vector<uint8_t> base = fixtures::writeGrammarGraph(wide);
  fixtures::GrammarGraphDesc one;
  one.nodes.resize(2);
  one.nodes[0].successors = {{1}};
  const std::vector<uint8_t> image = fixtures::writeGrammarGraph(one);
  GrammarGraph* g = nullptr;
  ASSERT_EQ(grgraph_Load(heap, base.data(), base.size(), &g), 0u);
  EXPECT_FALSE(g->start->successors->header & kGrSetSortedByAddress);
  GrGraphMergeInfo info{};
  // The image's start node brings one successor, 15 + 1 = 16. Were the set left unsorted, a later
  // search would still go through it item by item.
  ASSERT_EQ(grgraph_Merge(g, image.data(), image.size(), &info), 0u);
  EXPECT_TRUE(g->start->successors->header & kGrSetSortedByAddress);
  // The image's node 1 comes after the 16 nodes of the graph, at index 17.
  EXPECT_EQ(grgraph_IsSuccessor(g->start, grgraph_NodeAt(g, 17)), 1);
  grgraph_Destroy(g);

  GrGraphMergeInfo into{};
  ASSERT_EQ(grgraph_Merge(graph, image.data(), image.size(), &into), 0u);
  EXPECT_EQ(graph->start, grgraph_NodeAt(graph, 0));
  // The adopted start node stays a word node; it becomes a class only when the graph already has a
  // start node to link from.
  EXPECT_EQ(graph->start->word & kGrClassBit, 0u);
}

}  // namespace
