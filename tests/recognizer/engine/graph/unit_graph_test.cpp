// The unit graph: adding words, word ends, parents after arrays move, and
// the compact image with its checks.
#include "recognizer/engine/graph/unit_graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/plat_faults.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/engine/langdata/langdata_fixture.h"
#include "tools/fixtures/graph_image_writers.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace {

// The unit that stands in for a missing neighbour at a word's edge. create() passes it to each
// graph as both default contexts, so it reappears in the keys the tests expect.
constexpr uint8_t kNeutral = 3;

// Graphs made here share one sequence table, and their node labels are ids from that table. Tests
// add words as unit lists, mark the returned nodes as word ends, and then look at the nodes
// directly or through the compact image. Nodes live in child arrays that can move when something
// is added, so most checks fetch them again from the root.
class UnitGraphTest : public ldtest::LangDataTest {
 protected:
  void SetUp() override {
    ldtest::LangDataTest::SetUp();
    fixtures::LangDataDesc d = minimal();
    d.units = fixtures::sampleUnitTables();
    ld_ = open(d);
    ASSERT_NE(ld_, nullptr);
    ASSERT_EQ(seqtab_Create(qtest::objectHeap(), ld_, 0, 0, 200, &table), 0u);
  }
  void TearDown() override {
    // The graphs were created over the table, so they go first.
    for (UnitGraph* g : graphs) ugraph_Destroy(g);
    seqtab_Destroy(table);
    ldtest::LangDataTest::TearDown();
  }
  // The fixture destroys what is listed in graphs. A test that loads a graph itself must add it to
  // the list or destroy it.
  UnitGraph* create(uint32_t variant) {
    UnitGraph* g = nullptr;
    EXPECT_EQ(ugraph_Create(qtest::objectHeap(), variant, table, 1, kNeutral, kNeutral, &g), 0u);
    if (g) graphs.push_back(g);
    return g;
  }
  // Adding a word that is already there creates nothing and returns its last node, so the tests
  // also use this to look a word up.
  UnitNode* add(UnitGraph* g, std::vector<uint16_t> units, uint32_t kind = kUgKindPhonetic, UgAddInfo* info = nullptr) {
    UnitNode* last = nullptr;
    EXPECT_EQ(ugraph_AddUnits(g, units.data(), uint32_t(units.size()), kind, info, &last), 0u);
    return last;
  }
  // Asking for a key also enters it in the table if it is new. The last part tells the place in
  // the word: 1 for the first unit, 0 for a middle one, 2 for the last and 3 for a word of one
  // unit.
  uint16_t key(uint8_t l, uint8_t c, uint8_t r, uint8_t p) {
    uint16_t id = 0;
    EXPECT_EQ(seqtab_InternKey(table, UnitKey{l, c, r, p}, &id), 0u);
    return id;
  }
  // Walks from a word's last node up to the root and puts each label in front, so the result reads
  // from the word's start. The root has no parent and its label is left out.
  static std::vector<uint16_t> labelsUp(const UnitNode* n) {
    std::vector<uint16_t> out;
    for (; n->parent; n = n->parent) out.insert(out.begin(), n->label);
    return out;
  }
  // The first call, without a buffer, only gives the size; the second writes the bytes.
  std::vector<uint8_t> image(const UnitGraph* g) {
    uint32_t size = 0;
    EXPECT_EQ(ugraph_WriteImage(g, nullptr, &size, nullptr), 0u);
    std::vector<uint8_t> out(size);
    EXPECT_EQ(ugraph_WriteImage(g, out.data(), &size, nullptr), 0u);
    return out;
  }
  LangData* ld_ = nullptr;
  UnitSeqTable* table = nullptr;
  std::vector<UnitGraph*> graphs;
};

TEST_F(UnitGraphTest, UnitsBecomeKeysByTheVariantsContextRule) {
  // Variant 0 chains the left context through the word; variant 1 keeps the
  // default context after the first phoneme and on every right side.
  UnitGraph* chained = create(0);
  // In the chained form each unit sees its real neighbours: the middle unit 1 has 0 on its left
  // and 2 on its right. Only the two outer sides take the neutral unit.
  EXPECT_EQ(labelsUp(add(chained, {0, 1, 2})),
            (std::vector<uint16_t>{key(kNeutral, 0, 1, 1), key(0, 1, 2, 0), key(1, 2, kNeutral, 2)}));
  UnitGraph* open = create(1);
  EXPECT_EQ(labelsUp(add(open, {0, 1, 2})), (std::vector<uint16_t>{key(kNeutral, 0, kNeutral, 1),
                                                                    key(kNeutral, 1, kNeutral, 0),
                                                                    key(kNeutral, 2, kNeutral, 2)}));
  // A word of one unit is first and last at once, so its place is 3 and it does not share the node
  // of a word that merely starts with 1.
  EXPECT_EQ(labelsUp(add(open, {1})), (std::vector<uint16_t>{key(kNeutral, 1, kNeutral, 3)}));
  EXPECT_EQ(open->maxDepth, 3u);
  // Three nodes for the long word, one for the short one, and the root, which is counted too.
  EXPECT_EQ(open->nodeCount, 5u);
}

TEST_F(UnitGraphTest, TheSameWordTwiceAddsNothingAndKeepsOneMark) {
  UnitGraph* g = create(0);
  UnitNode* end = add(g, {0, 1});
  ASSERT_EQ(ugraph_SetWordEndSimple(g, end, 11), 0u);
  const uint32_t nodes = g->nodeCount;
  UgAddInfo info{};
  UnitNode* again = add(g, {0, 1}, kUgKindPhonetic, &info);
  EXPECT_EQ(again, end);
  EXPECT_EQ(info.newNodes, 0u);
  // Marking a word end again replaces the payload, 11 by 12, and does not count a second word end.
  ASSERT_EQ(ugraph_SetWordEndSimple(g, again, 12), 0u);
  EXPECT_EQ(g->nodeCount, nodes);
  EXPECT_EQ(g->wordEnds, 1u);
  EXPECT_EQ(ugraph_Payload(end), 12u);
  // The flags share the count field with the number of children, so that number has to be read
  // through kUgChildMask.
  EXPECT_TRUE(ugraph_Children(g->root)[0].count & kUgWordStart);
}

TEST_F(UnitGraphTest, ParentsFollowArraysThatMove) {
  UnitGraph* g = create(0);
  UnitNode* shortWord = add(g, {0});
  ASSERT_EQ(ugraph_SetWordEndSimple(g, shortWord, 5), 0u);  // a word end without children
  UnitNode* longWord = add(g, {0, 1, 2});             // gives it children: the payload moves in front
  ASSERT_EQ(ugraph_SetWordEndSimple(g, longWord, 6), 0u);
  UnitNode* first = ugraph_Children(g->root);
  EXPECT_EQ(ugraph_Payload(first), 5u);
  add(g, {0, 2});  // the child array of the first node grows and moves
  add(g, {1, 2});  // and the root's
  // Fetched again because the root's array may have moved, which would leave the old pointer
  // dangling.
  first = ugraph_Children(g->root);
  // Follows the first child at each level and checks all children found there. A child that still
  // pointed at its node's old place would fail.
  for (UnitNode* n = first; n; n = ugraph_Children(n)) {
    for (uint32_t i = 0; i < (n->count & kUgChildMask); ++i) EXPECT_EQ(ugraph_Children(n)[i].parent, n);
  }
  EXPECT_EQ(ugraph_Payload(first), 5u);
  std::vector<uintptr_t> seen;
  ugraph_VisitWordEnds(g->root, [](UnitNode* n, void* a) {
    static_cast<std::vector<uintptr_t>*>(a)->push_back(ugraph_Payload(n));
    return 0;
  }, &seen);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{5, 6}));
  // Everything below the first node goes, the word end with payload 6 included. The node itself
  // keeps its own mark and payload.
  ugraph_FreeChildren(g, first);
  EXPECT_EQ(ugraph_Payload(first), 5u);
  EXPECT_EQ(g->wordEnds, 1u);
}

TEST_F(UnitGraphTest, ClearingAWordEndPrunesWhatLeadsNowhere) {
  UnitGraph* g = create(0);
  UnitNode* shortWord = add(g, {1, 2}, 0);
  ASSERT_EQ(ugraph_SetWordEndSimple(g, shortWord, 1), 0u);
  ASSERT_EQ(ugraph_SetWordEndSimple(g, add(g, {1, 2, 3, 4, 5, 6}, 0), 2), 0u);
  ASSERT_EQ(ugraph_SetWordEndSimple(g, add(g, {1, 2, 7, 8}, 0), 3), 0u);
  ASSERT_EQ(ugraph_SetWordEndSimple(g, add(g, {9, 9, 9, 9}, 0), 4), 0u);
  // These words, added with kind 0, take one node for two units. The root, one node for {1, 2},
  // two more for the long word, one for {7, 8} and two for the nines make 7.
  EXPECT_EQ(g->nodeCount, 7u);
  // The long word's last two nodes go; the branch point stays.
  ASSERT_EQ(ugraph_ClearWordEnd(g, add(g, {1, 2, 3, 4, 5, 6}, 0)), 0u);
  // The nodes for {3, 4} and {5, 6} are gone. The node for {1, 2} stays because it is a word end
  // itself and still leads to {7, 8}.
  EXPECT_EQ(g->nodeCount, 5u);
  EXPECT_EQ(g->wordEnds, 3u);
  UnitNode* first = ugraph_Children(g->root);
  ASSERT_EQ(first->count & kUgChildMask, 1u);
  EXPECT_EQ(ugraph_Children(first)[0].parent, first);
  EXPECT_EQ(ugraph_Payload(first), 1u);
  // A word of its own goes back to (and with) its word start.
  ASSERT_EQ(ugraph_ClearWordEnd(g, add(g, {9, 9, 9, 9}, 0)), 0u);
  // Both nodes of the nines are gone, the word start included, since nothing else used them: 5 - 2
  // = 3.
  EXPECT_EQ(g->root->count & kUgChildMask, 1u);
  EXPECT_EQ(g->nodeCount, 3u);
  // A word end with children only loses its mark.
  ASSERT_EQ(ugraph_ClearWordEnd(g, ugraph_Children(g->root)), 0u);
  EXPECT_EQ(g->nodeCount, 3u);
  EXPECT_EQ(g->wordEnds, 1u);
  // Taking the mark away must leave the remaining child pointing at its node.
  EXPECT_EQ(ugraph_Children(ugraph_Children(g->root))->parent, ugraph_Children(g->root));
}

TEST_F(UnitGraphTest, PositionsAmongSiblingsStopAt255) {
  UnitGraph* g = create(0);
  UgAddInfo info{};
  for (uint16_t s = 0; s < 300; ++s) add(g, {s}, 0, &info);
  // The last word is child number 299, but the reported position stops at 255. A value of 255
  // therefore means that place or a later one, while smaller values are exact.
  EXPECT_EQ(info.position, 255u);
  EXPECT_EQ(g->root->count & kUgChildMask, 300u);
  add(g, {7}, 0, &info);
  EXPECT_EQ(info.position, 7u);
}

TEST_F(UnitGraphTest, ImageLoadsWhatItWrites) {
  UnitGraph* g = create(4);
  ASSERT_EQ(ugraph_SetWordEndSimple(g, add(g, {0, 1, 2}), 1), 0u);
  ASSERT_EQ(ugraph_SetWordEndSimple(g, add(g, {0, 1}), 2), 0u);
  ASSERT_EQ(ugraph_SetWordEndSimple(g, add(g, {2}), 3), 0u);
  // The graph has six nodes: the root, the shared first unit, two nodes for the second unit, the
  // end of the long word and the node of {2}. Only the middle node of the long word has a single
  // child and no mark, so the image takes 12 + 4 * 6 - 2 = 34 bytes.
  const std::vector<uint8_t> bytes = image(g);
  // Single-child nodes that are not word ends take one u16.
  EXPECT_EQ(bytes.size(), 12 + 4 * g->nodeCount - 2 * 1);
  // Payloads are not part of the image. They come out in a separate array, one for each word end
  // in depth-first order, so the caller must provide g->wordEnds slots.
  std::vector<uintptr_t> payloads(g->wordEnds);
  uint32_t size = 0;
  ASSERT_EQ(ugraph_WriteImage(g, nullptr, &size, payloads.data()), 0u);
  std::vector<uint8_t> scratch(size);
  ASSERT_EQ(ugraph_WriteImage(g, scratch.data(), &size, payloads.data()), 0u);
  EXPECT_EQ(payloads, (std::vector<uintptr_t>{1, 2, 3}));  // the two words part at their second phoneme
  UnitGraph* back = nullptr;
  ASSERT_EQ(ugraph_Load(qtest::objectHeap(), bytes.data(), bytes.size(), table, &back), 0u);
  graphs.push_back(back);
  EXPECT_EQ(back->nodeCount, g->nodeCount);
  EXPECT_EQ(back->wordEnds, 3u);
  EXPECT_EQ(back->maxDepth, 3u);
  EXPECT_EQ(back->contextA, 1u);
  // Writing the loaded graph again has to give the same bytes, which checks labels, flags and
  // child order together.
  EXPECT_EQ(image(back), bytes);
  EXPECT_EQ(ugraph_CheckCompatible(g, bytes.data(), bytes.size()), 0u);
  // This graph differs from g only in its variant, and that alone makes the image incompatible.
  UnitGraph* other = create(5);
  EXPECT_EQ(ugraph_CheckCompatible(other, bytes.data(), bytes.size()), 5416u);
}

// A tree of seven nodes, the root included, with four word ends. Each child is given as label,
// word-end flag and children, and it uses the labels 0 to 2, which a test must enter in the table
// before loading.
fixtures::UnitGraphDesc sampleDesc() {
  fixtures::UnitGraphDesc d;
  d.variant = 1;
  d.startUnit = 3;
  d.defaultUnit = 3;
  d.root.label = 0;
  d.root.children = {{1, false, {{2, true, {}}}}, {2, true, {{1, true, {}}, {0, false, {{1, true, {}}}}}}};
  return d;
}

TEST_F(UnitGraphTest, WrittenImagesLoadInBothHeaderForms) {
  for (uint16_t id = 0; id < 3; ++id) key(kNeutral, uint8_t(id), kNeutral, 3);  // labels 0-2 exist
  for (bool old : {false, true}) {
    SCOPED_TRACE(old);
    fixtures::UnitGraphDesc d = sampleDesc();
    d.oldHeader = old;
    const std::vector<uint8_t> bytes = fixtures::writeUnitGraph(d);
    UnitGraph* g = nullptr;
    ASSERT_EQ(ugraph_Load(qtest::objectHeap(), bytes.data(), bytes.size(), table, &g), 0u);
    graphs.push_back(g);
    EXPECT_EQ(g->nodeCount, 7u);
    EXPECT_EQ(g->wordEnds, 4u);
    // Siblings lie next to each other in one array, so adding 1 gives the root's second child. Its
    // count field holds both flags and its two children at once.
    const UnitNode* second = ugraph_Children(g->root) + 1;
    EXPECT_EQ(second->count, kUgWordStart | kUgWordEnd | 2);
    EXPECT_EQ(ugraph_Children(second)[1].parent, second);
  }
}

TEST_F(UnitGraphTest, BadImagesAreRefused) {
  for (uint16_t id = 0; id < 3; ++id) key(kNeutral, uint8_t(id), kNeutral, 3);
  const std::vector<uint8_t> good = fixtures::writeUnitGraph(sampleDesc());
  // The description is passed by value, so a change made for one case does not reach the others.
  auto with = [](fixtures::UnitGraphDesc d, auto change) {
    change(d);
    return fixtures::writeUnitGraph(d);
  };
  auto poke16 = [](std::vector<uint8_t> b, size_t at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  };
  // The sample has four word ends, so writing 3 at offset 8 contradicts its tree. Offset 14 lies
  // in the root's record, right behind the 12-byte header, and holds its child count.
  std::vector<Case> cases = {
      {"word-end count that does not match", poke16(good, 8, 3)},
      {"label beyond the table", with(sampleDesc(), [](auto& d) { d.root.children[1].children[0].label = 50; })},
      {"root label beyond the table", with(sampleDesc(), [](auto& d) { d.root.label = 9; })},
      {"child count beyond the image", poke16(good, 14, 0x3FFF)},
      {"context unit beyond a byte", poke16(good, 2, 0x100)},
  };
  // Each shorter length is tried, from no bytes at all to one byte less than the whole image.
  for (size_t cut = 0; cut < good.size(); ++cut)
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitGraph* g = nullptr;
    EXPECT_EQ(ugraph_Load(qtest::objectHeap(), c.image.data(), c.image.size(), table, &g), 5416u);
    EXPECT_EQ(g, nullptr);
  }
  // Pass nth makes the nth allocation fail. The first load that succeeds needed fewer than nth
  // allocations and ends the loop, so the final check asks for at least three that were made to
  // fail.
  int nth = 1;
  for (;; ++nth) {  // every allocation of a load fails in turn
    UnitGraph* g = nullptr;
    plat::faults::failAllocation(nth);
    const QxResult r = ugraph_Load(qtest::objectHeap(), good.data(), good.size(), table, &g);
    plat::faults::reset();
    if (r == 0) {
      ugraph_Destroy(g);
      break;
    }
    EXPECT_EQ(r, qx::result(0x8000200A)) << nth;
  }
  EXPECT_GT(nth, 3);
}

}  // namespace

namespace {

TEST_F(UnitGraphTest, SimpleFormsAndTheArrayAWordEndMoves) {
  UnitGraph* g = create(0);
  UnitNode* last = nullptr;
  const uint16_t units[] = {0, 1, 2};
  ASSERT_EQ(ugraph_AddUnitsSimple(g, units, 3, kUgKindPhonetic, &last), 0u);
  EXPECT_EQ(last, add(g, {0, 1, 2}));
  UnitNode* middle = last->parent;
  // Starts as an invalid non-null pointer, so that both results below, a new array and null, must
  // have been written by the call.
  UnitNode* moved = reinterpret_cast<UnitNode*>(1);
  ASSERT_EQ(ugraph_SetWordEnd(g, middle, 9, &moved), 0u);
  EXPECT_EQ(moved, ugraph_Children(middle));  // the children moved behind the payload slot
  EXPECT_NE(moved, nullptr);
  EXPECT_EQ(moved->parent, middle);
  ASSERT_EQ(ugraph_SetWordEnd(g, middle, 10, &moved), 0u);  // already a word end: nothing moves
  EXPECT_EQ(moved, nullptr);
  ASSERT_EQ(ugraph_SetWordEnd(g, last, 11, &moved), 0u);  // no children
  EXPECT_EQ(moved, nullptr);
  // The second call replaced the 9 by 10 although nothing moved.
  EXPECT_EQ(ugraph_Payload(middle), 10u);
  EXPECT_EQ(g->wordEnds, 2u);
}

TEST_F(UnitGraphTest, ReservedChildrenComeAfterTheOthers) {
  UnitGraph* g = create(0);
  // Both words pass through this node, so it has two children before any are reserved. The pointer
  // stays usable because the calls below move the node's child array, not the node.
  UnitNode* a = add(g, {0, 1})->parent;
  add(g, {0, 2, 1});
  const uint32_t nodes = g->nodeCount;
  ASSERT_EQ(ugraph_ReserveChildren(g, a, 3, 0), 0u);
  ASSERT_EQ(a->count & kUgChildMask, 5u);
  EXPECT_EQ(g->nodeCount, nodes + 3);
  // Read after reserving, since the children may lie elsewhere now. The first two are the old ones
  // and the three new ones follow with label 0.
  UnitNode* kids = ugraph_Children(a);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(kids[i].parent, a) << i;
  EXPECT_EQ(kids[2].label, 0u);
  EXPECT_EQ(ugraph_Children(kids + 1)->parent, kids + 1);  // a grandchild follows its moved parent
  // As a word end: the mark, payload 0 in the slot before the array.
  ASSERT_EQ(ugraph_ReserveChildren(g, a, 1, 1), 0u);
  EXPECT_TRUE(a->count & kUgWordEnd);
  EXPECT_EQ(ugraph_Payload(a), 0u);
  EXPECT_EQ(g->wordEnds, 1u);
  // A number too large to hold and a failed allocation give different results, but both leave the
  // node with the six children it had, 2 + 3 + 1.
  EXPECT_EQ(ugraph_ReserveChildren(g, a, 0x3FFF, 0), 5416u);
  plat::faults::failAllocation(1);
  EXPECT_EQ(ugraph_ReserveChildren(g, a, 200, 0), qx::result(0x8000200A));
  plat::faults::reset();
  EXPECT_EQ(a->count & kUgChildMask, 6u);
}

TEST_F(UnitGraphTest, FixingANodeRecordsItsWordEnd) {
  UnitGraph* g = create(0);
  add(g, {0});
  UnitNode* end = add(g, {1});
  ASSERT_EQ(ugraph_SetWordEndSimple(g, end, 4), 0u);
  UnitNode* nodes[2] = {};
  uint8_t positions[2] = {};
  int reported = 0;
  // The tables have room for the indices 0 and 1. The callback counts how many word ends are
  // reported.
  UgFixTables tables{nodes, positions, 2,
                     [](UnitNode*, void* n) {
                       ++*static_cast<int*>(n);
                       return 0;
                     },
                     &reported};
  // The word end is entered at the index the caller names, here 1, with its position among its
  // siblings, also 1 because {1} is the root's second child.
  EXPECT_EQ(ugraph_FixNode(g, end, 1, &tables), 0);
  EXPECT_EQ(nodes[1], end);
  EXPECT_EQ(positions[1], 1u);
  EXPECT_EQ(ugraph_FixNode(g, end, 2, &tables), 0);  // beyond the tables: reported only
  EXPECT_EQ(reported, 2);
  EXPECT_EQ(ugraph_FixNode(g, ugraph_Children(g->root), 0, &tables), 0);  // no word end
  EXPECT_EQ(nodes[0], nullptr);
  // The children point back at their node again.
  UnitNode* deep = add(g, {0, 2});
  // The parent pointer is broken on purpose. FixNode on the first node has to restore it, and null
  // tables are enough for that.
  deep->parent = nullptr;
  ugraph_FixNode(g, ugraph_Children(g->root), 0, nullptr);
  EXPECT_EQ(deep->parent, ugraph_Children(g->root));
  uint32_t ends = 0;
  EXPECT_EQ(ugraph_VisitWordEndsFrom(g, [](UnitNode*, void* n) {
    ++*static_cast<uint32_t*>(n);
    return 0;
  }, &ends), 0);
  EXPECT_EQ(ends, g->wordEnds);
  // A nonzero result from the callback comes back as the result of the visit.
  EXPECT_EQ(ugraph_VisitWordEndsFrom(g, [](UnitNode*, void*) { return 7; }, nullptr), 7);
}

// An image's paths join the graph's: shared prefixes meet, new ones are
// added, and the image's word ends come back in its own depth-first order.
TEST_F(UnitGraphTest, AnImageMergesIntoAGraph) {
  UnitGraph* g = create(4);
  ASSERT_EQ(ugraph_SetWordEndSimple(g, add(g, {0, 1, 2}), 1), 0u);
  ASSERT_EQ(ugraph_SetWordEndSimple(g, add(g, {2}), 3), 0u);
  UnitGraph* other = create(4);
  // The first two words run along a path that g already has, and the third is new. Their payloads
  // are 0, so a payload taken over from the image would show in g.
  for (const std::vector<uint16_t>& w : {std::vector<uint16_t>{0, 1}, {0, 1, 2}, {1, 0, 2, 1}}) {
    ASSERT_EQ(ugraph_SetWordEndSimple(other, add(other, w), 0), 0u);
  }
  const std::vector<uint8_t> bytes = image(other);
  UgMerged merged{};
  ASSERT_EQ(ugraph_Merge(g, bytes.data(), bytes.size(), &merged), 0u);
  ASSERT_EQ(merged.count, 3u);
  // The word is added again just to find its node, and it has to be the one the merge reported.
  EXPECT_EQ(merged.nodes[0], add(g, {0, 1}));
  EXPECT_EQ(merged.nodes[1], add(g, {0, 1, 2}));
  EXPECT_EQ(merged.nodes[2], add(g, {1, 0, 2, 1}));
  EXPECT_EQ(merged.positions[1], 0u);
  EXPECT_EQ(ugraph_Payload(merged.nodes[1]), 1u);  // a word end of the graph keeps its payload
  // Two word ends were there before, and {0, 1} and {1, 0, 2, 1} are new. The merge only met {0,
  // 1, 2} again.
  EXPECT_EQ(g->wordEnds, 4u);
  EXPECT_EQ(g->maxDepth, 4u);
  // The root's third child is the start of the new word, after 0 and 2, and it must be marked as a
  // word start like those that were added directly.
  EXPECT_TRUE(ugraph_Children(g->root)[2].count & kUgWordStart);
  for (UnitNode* n = g->root; n; n = ugraph_Children(n)) {
    for (uint32_t i = 0; i < (n->count & kUgChildMask); ++i) EXPECT_EQ(ugraph_Children(n)[i].parent, n);
  }
  const uint32_t nodes = g->nodeCount;
  // The lists in merged belong to the caller and are released through the graph. This has to
  // happen before merged is filled again.
  ugraph_FreeMerged(g, &merged);
  EXPECT_EQ(merged.nodes, nullptr);
  // Merging the same image again adds nothing.
  ASSERT_EQ(ugraph_Merge(g, bytes.data(), bytes.size(), &merged), 0u);
  EXPECT_EQ(g->nodeCount, nodes);
  ugraph_FreeMerged(g, &merged);
  // Word ends whose arrays later merges move come back where they are now.
  UnitGraph* empty = create(4);
  UnitGraph* two = create(4);
  ASSERT_EQ(ugraph_SetWordEndSimple(two, add(two, {0}), 0), 0u);
  ASSERT_EQ(ugraph_SetWordEndSimple(two, add(two, {1}), 0), 0u);
  const std::vector<uint8_t> twoBytes = image(two);
  // Both word ends lie in the root's array, which grows when the second one is added. The pointer
  // reported for the first must be its place after that move.
  ASSERT_EQ(ugraph_Merge(empty, twoBytes.data(), twoBytes.size(), &merged), 0u);
  ASSERT_EQ(merged.count, 2u);
  EXPECT_EQ(merged.nodes[0], add(empty, {0}));
  EXPECT_EQ(merged.nodes[1], add(empty, {1}));
  EXPECT_EQ(merged.positions[1], 1u);
  ugraph_FreeMerged(empty, &merged);
  // Another variant, or an image cut short: the graph stays as it was.
  UnitGraph* five = create(5);
  const std::vector<uint8_t> fiveBytes = image(five);
  EXPECT_EQ(ugraph_Merge(g, fiveBytes.data(), fiveBytes.size(), &merged), 5416u);
  // Two bytes are missing at the end. The image is refused before any of its nodes stay in the
  // graph, and merged comes back with a count of 0.
  EXPECT_EQ(ugraph_Merge(g, bytes.data(), bytes.size() - 2, &merged), 5416u);
  EXPECT_EQ(g->nodeCount, nodes);
  EXPECT_EQ(merged.count, 0u);
}

}  // namespace
