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

namespace {

constexpr uint8_t kNeutral = 3;

class UnitGraphTest : public ldtest::LangDataTest {
 protected:
  void SetUp() override {
    ldtest::LangDataTest::SetUp();
    fixtures::LangDataDesc d = minimal();
    d.units = fixtures::sampleUnitTables();
    ld_ = open(d);
    ASSERT_NE(ld_, nullptr);
    ASSERT_EQ(seqtab_Create(OOC_GetHeap(), ld_, 0, 0, 200, &table), 0u);
  }
  void TearDown() override {
    for (UnitGraph* g : graphs) ugraph_Destroy(g);
    seqtab_Destroy(table);
    ldtest::LangDataTest::TearDown();
  }
  UnitGraph* create(uint32_t variant) {
    UnitGraph* g = nullptr;
    EXPECT_EQ(ugraph_Create(OOC_GetHeap(), variant, table, 1, kNeutral, kNeutral, &g), 0u);
    if (g) graphs.push_back(g);
    return g;
  }
  UnitNode* add(UnitGraph* g, std::vector<uint16_t> units, uint32_t kind = kUgKindPhonetic, UgAddInfo* info = nullptr) {
    UnitNode* last = nullptr;
    EXPECT_EQ(ugraph_AddUnits(g, units.data(), uint32_t(units.size()), kind, info, &last), 0u);
    return last;
  }
  uint16_t key(uint8_t l, uint8_t c, uint8_t r, uint8_t p) {
    uint16_t id = 0;
    EXPECT_EQ(seqtab_InternKey(table, UnitKey{l, c, r, p}, &id), 0u);
    return id;
  }
  static std::vector<uint16_t> labelsUp(const UnitNode* n) {
    std::vector<uint16_t> out;
    for (; n->parent; n = n->parent) out.insert(out.begin(), n->label);
    return out;
  }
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
  EXPECT_EQ(labelsUp(add(chained, {0, 1, 2})),
            (std::vector<uint16_t>{key(kNeutral, 0, 1, 1), key(0, 1, 2, 0), key(1, 2, kNeutral, 2)}));
  UnitGraph* open = create(1);
  EXPECT_EQ(labelsUp(add(open, {0, 1, 2})), (std::vector<uint16_t>{key(kNeutral, 0, kNeutral, 1),
                                                                    key(kNeutral, 1, kNeutral, 0),
                                                                    key(kNeutral, 2, kNeutral, 2)}));
  EXPECT_EQ(labelsUp(add(open, {1})), (std::vector<uint16_t>{key(kNeutral, 1, kNeutral, 3)}));
  EXPECT_EQ(open->maxDepth, 3u);
  EXPECT_EQ(open->nodeCount, 5u);
}

TEST_F(UnitGraphTest, TheSameWordTwiceAddsNothingAndKeepsOneMark) {
  UnitGraph* g = create(0);
  UnitNode* end = add(g, {0, 1});
  ASSERT_EQ(ugraph_SetWordEnd(g, end, 11), 0u);
  const uint32_t nodes = g->nodeCount;
  UgAddInfo info{};
  UnitNode* again = add(g, {0, 1}, kUgKindPhonetic, &info);
  EXPECT_EQ(again, end);
  EXPECT_EQ(info.newNodes, 0u);
  ASSERT_EQ(ugraph_SetWordEnd(g, again, 12), 0u);
  EXPECT_EQ(g->nodeCount, nodes);
  EXPECT_EQ(g->wordEnds, 1u);
  EXPECT_EQ(ugraph_Payload(end), 12u);
  EXPECT_TRUE(ugraph_Children(g->root)[0].count & kUgWordStart);
}

TEST_F(UnitGraphTest, ParentsFollowArraysThatMove) {
  UnitGraph* g = create(0);
  UnitNode* shortWord = add(g, {0});
  ASSERT_EQ(ugraph_SetWordEnd(g, shortWord, 5), 0u);  // a word end without children
  UnitNode* longWord = add(g, {0, 1, 2});             // gives it children: the payload moves in front
  ASSERT_EQ(ugraph_SetWordEnd(g, longWord, 6), 0u);
  UnitNode* first = ugraph_Children(g->root);
  EXPECT_EQ(ugraph_Payload(first), 5u);
  add(g, {0, 2});  // the child array of the first node grows and moves
  add(g, {1, 2});  // and the root's
  first = ugraph_Children(g->root);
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
  ugraph_FreeChildren(g, first);
  EXPECT_EQ(ugraph_Payload(first), 5u);
  EXPECT_EQ(g->wordEnds, 1u);
}

TEST_F(UnitGraphTest, ClearingAWordEndPrunesWhatLeadsNowhere) {
  UnitGraph* g = create(0);
  UnitNode* shortWord = add(g, {1, 2}, 0);
  ASSERT_EQ(ugraph_SetWordEnd(g, shortWord, 1), 0u);
  ASSERT_EQ(ugraph_SetWordEnd(g, add(g, {1, 2, 3, 4, 5, 6}, 0), 2), 0u);
  ASSERT_EQ(ugraph_SetWordEnd(g, add(g, {1, 2, 7, 8}, 0), 3), 0u);
  ASSERT_EQ(ugraph_SetWordEnd(g, add(g, {9, 9, 9, 9}, 0), 4), 0u);
  EXPECT_EQ(g->nodeCount, 7u);
  // The long word's last two nodes go; the branch point stays.
  ASSERT_EQ(ugraph_ClearWordEnd(g, add(g, {1, 2, 3, 4, 5, 6}, 0)), 0u);
  EXPECT_EQ(g->nodeCount, 5u);
  EXPECT_EQ(g->wordEnds, 3u);
  UnitNode* first = ugraph_Children(g->root);
  ASSERT_EQ(first->count & kUgChildMask, 1u);
  EXPECT_EQ(ugraph_Children(first)[0].parent, first);
  EXPECT_EQ(ugraph_Payload(first), 1u);
  // A word of its own goes back to (and with) its word start.
  ASSERT_EQ(ugraph_ClearWordEnd(g, add(g, {9, 9, 9, 9}, 0)), 0u);
  EXPECT_EQ(g->root->count & kUgChildMask, 1u);
  EXPECT_EQ(g->nodeCount, 3u);
  // A word end with children only loses its mark.
  ASSERT_EQ(ugraph_ClearWordEnd(g, ugraph_Children(g->root)), 0u);
  EXPECT_EQ(g->nodeCount, 3u);
  EXPECT_EQ(g->wordEnds, 1u);
  EXPECT_EQ(ugraph_Children(ugraph_Children(g->root))->parent, ugraph_Children(g->root));
}

TEST_F(UnitGraphTest, PositionsAmongSiblingsStopAt255) {
  UnitGraph* g = create(0);
  UgAddInfo info{};
  for (uint16_t s = 0; s < 300; ++s) add(g, {s}, 0, &info);
  EXPECT_EQ(info.position, 255u);
  EXPECT_EQ(g->root->count & kUgChildMask, 300u);
  add(g, {7}, 0, &info);
  EXPECT_EQ(info.position, 7u);
}

TEST_F(UnitGraphTest, ImageLoadsWhatItWrites) {
  UnitGraph* g = create(4);
  ASSERT_EQ(ugraph_SetWordEnd(g, add(g, {0, 1, 2}), 1), 0u);
  ASSERT_EQ(ugraph_SetWordEnd(g, add(g, {0, 1}), 2), 0u);
  ASSERT_EQ(ugraph_SetWordEnd(g, add(g, {2}), 3), 0u);
  const std::vector<uint8_t> bytes = image(g);
  // Single-child nodes that are not word ends take one u16.
  EXPECT_EQ(bytes.size(), 12 + 4 * g->nodeCount - 2 * 1);
  std::vector<uintptr_t> payloads(g->wordEnds);
  uint32_t size = 0;
  ASSERT_EQ(ugraph_WriteImage(g, nullptr, &size, payloads.data()), 0u);
  std::vector<uint8_t> scratch(size);
  ASSERT_EQ(ugraph_WriteImage(g, scratch.data(), &size, payloads.data()), 0u);
  EXPECT_EQ(payloads, (std::vector<uintptr_t>{1, 2, 3}));  // the two words part at their second phoneme
  UnitGraph* back = nullptr;
  ASSERT_EQ(ugraph_Load(OOC_GetHeap(), bytes.data(), bytes.size(), table, &back), 0u);
  graphs.push_back(back);
  EXPECT_EQ(back->nodeCount, g->nodeCount);
  EXPECT_EQ(back->wordEnds, 3u);
  EXPECT_EQ(back->maxDepth, 3u);
  EXPECT_EQ(back->contextA, 1u);
  EXPECT_EQ(image(back), bytes);
  EXPECT_EQ(ugraph_CheckCompatible(g, bytes.data(), bytes.size()), 0u);
  UnitGraph* other = create(5);
  EXPECT_EQ(ugraph_CheckCompatible(other, bytes.data(), bytes.size()), 5416u);
}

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
    ASSERT_EQ(ugraph_Load(OOC_GetHeap(), bytes.data(), bytes.size(), table, &g), 0u);
    graphs.push_back(g);
    EXPECT_EQ(g->nodeCount, 7u);
    EXPECT_EQ(g->wordEnds, 4u);
    const UnitNode* second = ugraph_Children(g->root) + 1;
    EXPECT_EQ(second->count, kUgWordStart | kUgWordEnd | 2);
    EXPECT_EQ(ugraph_Children(second)[1].parent, second);
  }
}

TEST_F(UnitGraphTest, BadImagesAreRefused) {
  for (uint16_t id = 0; id < 3; ++id) key(kNeutral, uint8_t(id), kNeutral, 3);
  const std::vector<uint8_t> good = fixtures::writeUnitGraph(sampleDesc());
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
  std::vector<Case> cases = {
      {"word-end count that does not match", poke16(good, 8, 3)},
      {"label beyond the table", with(sampleDesc(), [](auto& d) { d.root.children[1].children[0].label = 50; })},
      {"root label beyond the table", with(sampleDesc(), [](auto& d) { d.root.label = 9; })},
      {"child count beyond the image", poke16(good, 14, 0x3FFF)},
      {"context unit beyond a byte", poke16(good, 2, 0x100)},
  };
  for (size_t cut = 0; cut < good.size(); ++cut)
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitGraph* g = nullptr;
    EXPECT_EQ(ugraph_Load(OOC_GetHeap(), c.image.data(), c.image.size(), table, &g), 5416u);
    EXPECT_EQ(g, nullptr);
  }
  int nth = 1;
  for (;; ++nth) {  // every allocation of a load fails in turn
    UnitGraph* g = nullptr;
    plat::faults::failAllocation(nth);
    const QxResult r = ugraph_Load(OOC_GetHeap(), good.data(), good.size(), table, &g);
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
