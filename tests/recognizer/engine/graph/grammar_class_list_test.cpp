// The grammar graph's class list, its saved form and its failures; fixed
// arrays; counted records and their saved form.
#include "recognizer/engine/graph/grammar_class_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/engine/graph/graph_records.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

// Builds classes over a small graph of word nodes and checks the class list against the graph it
// edits. The fixture owns the graph, the list and the member sets; creating a class adds nodes to
// that graph and puts them in its members' successor sets, so the tests look at both sides. A
// saved image, a flat run of 32-bit words, serves as the picture of the whole list before and
// after a call. Fault injection then shows that a failed call changes neither side.
constexpr QxResult kOutOfMemory = qx::result(0x8000200A);

std::vector<uint8_t> words(std::initializer_list<uint32_t> w) {
  std::vector<uint8_t> out(4 * w.size());
  std::memcpy(out.data(), std::data(w), out.size());
  return out;
}

// Four word nodes a, b, c, d (0-3) and a class list over them.
class ClassListTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    qtest::TosTest::SetUp();
    ASSERT_EQ(grgraph_Create(heap, &graph), 0u);
    for (int i = 0; i < 4; ++i) {
      GrammarNode* n = nullptr;
      ASSERT_EQ(grgraph_NewNode(graph, &n), 0u);
    }
    ASSERT_EQ(grclass_Create(graph, &list), 0);
  }
  // The sets and the list go before the graph, because freeing a set needs the graph it was
  // allocated from.
  void TearDown() override {
    for (NodeSet* s : sets) grgraph_SetFree(graph, s);
    grclass_Destroy(list);
    grgraph_Destroy(graph);
    qtest::TosTest::TearDown();
  }
  GrammarNode* at(uint32_t i) { return grgraph_NodeAt(graph, i); }
  // The fixture keeps each set it hands out and frees it in TearDown, so a test must not free one
  // itself. The order of the indices is the order of the items.
  NodeSet* setOf(std::initializer_list<uint32_t> nodes) {
    NodeSet* s = nullptr;
    EXPECT_EQ(grgraph_SetAlloc(graph, uint32_t(nodes.size()), &s), 0u);
    uint32_t k = 0;
    for (uint32_t i : nodes) s->items[k++] = at(i);
    sets.push_back(s);
    return s;
  }
  // Two calls: a null buffer asks for the size only, the second fills the buffer.
  std::vector<uint8_t> saved() {
    uint32_t size = 0;
    EXPECT_EQ(grclass_Write(list, nullptr, &size), 0);
    std::vector<uint8_t> out(size);
    EXPECT_EQ(grclass_Write(list, out.data(), &size), 0);
    return out;
  }
  GrammarGraph* graph = nullptr;
  GrammarClassList* list = nullptr;
  std::vector<NodeSet*> sets;
};

TEST_F(ClassListTest, AClassLeadsItsMembersSetsAndIsFoundAgain) {
  GrammarClass* ab = nullptr;
  ASSERT_EQ(grclass_FindOrCreate(list, setOf({0, 1}), nullptr, &ab), 0);
  ASSERT_NE(ab, nullptr);
  GrammarNode* c = ab->node;
  // Nodes 0-3 come from SetUp, so the new class node takes index 4.
  EXPECT_EQ(c, at(4));
  EXPECT_EQ(c->word & (kGrClassBit | kGrClassListBit), kGrClassBit | kGrClassListBit);
  EXPECT_EQ(ab->paired, nullptr);
  // The class node must be the first item of a member's set, since the successor search looks for
  // classes at the front.
  for (uint32_t m : {0u, 1u}) EXPECT_EQ(at(m)->successors->items[0], c) << m;
  // The class's successors follow every member.
  ASSERT_EQ(grgraph_SetAppend(graph, &c->successors, at(3)), 0u);
  // Node 0 has no direct link to 3; it gets there through class node 4. Node 2 is not a member, so
  // the same link does nothing for it.
  EXPECT_EQ(grgraph_IsSuccessor(at(0), at(3)), 1);
  EXPECT_EQ(grgraph_IsSuccessor(at(2), at(3)), 0);
  // The same members in another order: the same record, no new node.
  GrammarClass* again = nullptr;
  EXPECT_EQ(grclass_FindOrCreate(list, setOf({1, 0}), nullptr, &again), 0);
  EXPECT_EQ(again, ab);
  EXPECT_EQ(grgraph_NodeCount(graph), 5u);
  GrammarClass* found = nullptr;
  // Find returns 0 for no match and 1 for a match. Both sets have to agree: {0,1} is listed
  // without a second set, and {0} is only part of it.
  EXPECT_EQ(grclass_Find(list, setOf({0, 1}), setOf({2}), &found), 0);
  EXPECT_EQ(grclass_Find(list, setOf({0}), nullptr, &found), 0);
  // With a second set: a paired class node over it.
  GrammarClass* cd = nullptr;
  ASSERT_EQ(grclass_FindOrCreate(list, setOf({2}), setOf({3}), &cd), 0);
  ASSERT_NE(cd->paired, nullptr);
  EXPECT_EQ(at(3)->successors->items[0], cd->paired);
  EXPECT_EQ(grclass_Find(list, setOf({2}), setOf({3}), &found), 1);
  EXPECT_EQ(found, cd);

  // The count, then two words for each class: node 4 with no paired node, written as 0xFFFFFFFF,
  // then node 5 paired with node 6.
  EXPECT_EQ(saved(), words({2, 4, 0xFFFFFFFF, 5, 6}));
  grclass_Remove(list, ab);
  // Removing a record leaves the node indices of the remaining one as they were.
  EXPECT_EQ(saved(), words({1, 5, 6}));
}

TEST_F(ClassListTest, SavedListsLoadAndAppendWithTheirChecks) {
  const std::vector<uint8_t> image = words({2, 0, 0xFFFFFFFF, 1, 2});
  ASSERT_EQ(grclass_Load(list, image.data(), image.size()), 0);
  EXPECT_EQ(saved(), image);
  // The last argument is added to the node indices of the image: 0, 1 and 2 become 1, 2 and 3. The
  // 0xFFFFFFFF for no paired node is not shifted.
  ASSERT_EQ(grclass_Append(list, image.data(), image.size(), 1), 0);
  EXPECT_EQ(saved(), words({4, 0, 0xFFFFFFFF, 1, 2, 1, 0xFFFFFFFF, 2, 3}));
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    uint32_t offset;
  };
  // The graph has nodes 0-3, so index 4 is the first bad one. A count of 2 needs five words in
  // all, and the first case has three.
  const Case cases[] = {
      {"shorter than its count", words({2, 0, 0xFFFFFFFF}), 0},
      {"a class node the graph lacks", words({1, 4, 0xFFFFFFFF}), 0},
      {"a paired node the graph lacks", words({1, 0, 7}), 0},
      {"an offset past the nodes", words({1, 0, 0xFFFFFFFF}), 0xFFFFFFFF},
      {"no count", {}, 0},
  };
  // Taken with four records in the list, so that a refused append which had already added
  // something would show.
  const std::vector<uint8_t> before = saved();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(grclass_Append(list, k.image.data(), k.image.size(), k.offset), 5416);
    EXPECT_EQ(saved(), before);
  }
}

TEST_F(ClassListTest, FailedAllocationsLeaveListAndGraphAsTheyWere) {
  GrammarClassList* other = nullptr;
  plat::faults::failAllocation(1);
  EXPECT_EQ(grclass_Create(graph, &other), 10);
  plat::faults::reset();
  const std::vector<uint8_t> image = words({2, 0, 0xFFFFFFFF, 1, 2});
  // Letting the first allocation through and failing the second stops the load partway; the list
  // must still save as empty, a lone zero count.
  plat::faults::failAllocation(2);
  EXPECT_EQ(grclass_Load(list, image.data(), image.size()), 10);
  plat::faults::reset();
  EXPECT_EQ(saved(), words({0}));
  // Two members, one of them with a set too large for the pool (its growth
  // comes from the heap), so that each step of the creation can fail.
  for (uint32_t i = 0; i < 70; ++i) ASSERT_EQ(grgraph_SetAppend(graph, &at(1)->successors, at(3)), 0u);
  // Made before a fault is armed, so that nth counts the allocations of the creation alone.
  NodeSet* members = setOf({0, 1});
  // Fails the first allocation, then the second and so on, until the creation needs fewer than nth
  // and succeeds.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    GrammarClass* r = nullptr;
    plat::faults::failAllocation(nth);
    const int status = grclass_FindOrCreate(list, members, nullptr, &r);
    plat::faults::reset();
    if (status == 0) {
      EXPECT_GT(nth, 2);
      break;
    }
    // Which of the two codes comes back depends on the step that failed, so either is accepted.
    EXPECT_TRUE(status == 10 || status == int(kOutOfMemory)) << status;
    EXPECT_EQ(grgraph_NodeCount(graph), 4u);
    // A failure after the class was entered in a member's set has to take that entry out again:
    // node 0 ends without a set and node 1 with its 70 items.
    EXPECT_EQ(at(0)->successors, nullptr);
    EXPECT_EQ(at(1)->successors->header & kGrSetCountMask, 70u);
    EXPECT_EQ(saved(), words({0}));
  }
}

TEST(FixArray, ZeroedItemsFreedAgain) {
  HeapHandle heap = nullptr;
  ASSERT_EQ(heap_Open2(&heap), 0u);
  FixArray a{};
  ASSERT_EQ(fixarray_Init(&a, heap, 3, 8), 0u);
  EXPECT_EQ(a.count, 3u);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(a.data), static_cast<uint8_t*>(a.data) + 24),
            std::vector<uint8_t>(24, 0));
  fixarray_Free(&a);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.count, 0u);
  // 0x10000 items of 0x10000 bytes make 2^32 bytes, more than a 32-bit size holds; the call
  // refuses instead of allocating a wrapped size.
  EXPECT_EQ(fixarray_Init(&a, heap, 0x10000, 0x10000), kOutOfMemory);
  plat::faults::failAllocation(1);
  EXPECT_EQ(fixarray_Init(&a, heap, 3, 8), kOutOfMemory);
  plat::faults::reset();
  EXPECT_EQ(a.data, nullptr);
  heap_Close(heap);
}

TEST_F(ClassListTest, CountedRecordsGrowAndSaveAsNodeIndices) {
  SeqRecord* r = nullptr;
  for (uint32_t i : {2u, 0u, 3u}) ASSERT_EQ(seqrec_Append(graph, &r, at(i)), 0u);
  // Grow adds to the count, here 3 + 2 = 5, and the new places are null.
  ASSERT_EQ(seqrec_Grow(graph, &r, 2), 0u);
  ASSERT_EQ(r->count, 5u);
  EXPECT_EQ(r->items[2], at(3));
  EXPECT_EQ(r->items[4], nullptr);
  const SeqRecord* records[] = {r, nullptr};
  uint32_t size = 0;
  ASSERT_EQ(grgraph_WriteSequences(records, 2, nullptr, &size), 0u);
  std::vector<uint8_t> out(size);
  ASSERT_EQ(grgraph_WriteSequences(records, 2, out.data(), &size), 0u);
  // The first record is its count 5, the indices 2, 0 and 3, and 0xFFFFFFFF for each null item;
  // the null record is a lone count of 0.
  EXPECT_EQ(out, words({5, 2, 0, 3, 0xFFFFFFFF, 0xFFFFFFFF, 0}));
  // 5 + 0xFFFF is 65540, past what 16 bits hold, and is refused with 270, not as lack of memory.
  EXPECT_EQ(seqrec_Grow(graph, &r, 0xFFFF), 270u);
  // A failed growth keeps the record.
  SeqRecord* const old = r;
  // Stops at the first growth that succeeds; from then on r may point to a different record, so
  // old is no longer compared.
  for (int nth = 1; nth < 4; ++nth) {
    plat::faults::failAllocation(nth);
    const QxResult status = seqrec_Grow(graph, &r, 100);
    plat::faults::reset();
    if (status == 0) break;
    EXPECT_EQ(status, kOutOfMemory);
    EXPECT_EQ(r, old);
  }
  seqrec_Free(graph, r);
}

}  // namespace
