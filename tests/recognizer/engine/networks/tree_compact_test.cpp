// The compact encoding of prefix trees: the bytes of a small tree by hand,
// a built tree written, read back and written again, the images and trees
// the form refuses, allocation failures, and merging an image into a tree.
#include <cstring>
#include <functional>

#include "platform/plat_faults.h"
#include "recognizer/engine/networks/tree_nodes.h"
#include "tests/recognizer/engine/networks/tree_fixture.h"

namespace treetest {
namespace {

using Bytes = std::vector<uint8_t>;

// A node of a hand-made tree: inner nodes have children, leaves a payload.
struct Hand {
  uint16_t label;
  int32_t payload;
  std::vector<Hand> kids;
};
Hand leaf(int32_t payload) { return {7, payload, {}}; }  // leaves carry the root's label

class TreeCompactTest : public TreeTest {
 protected:
  void TearDown() override {
    for (PrefixTree* t : made) asrspill_TreeDestroy(t);
    TreeTest::TearDown();
  }
  void fill(PrefixTree* t, TreeNode* node, const Hand& h) {
    for (const Hand& k : h.kids) {
      TreeNode* child = treenodes::growChildren(t, node, k.label);
      ASSERT_NE(child, nullptr);
      if (k.kids.empty()) child->link = uintptr_t(intptr_t(k.payload));
    }
    for (size_t i = 0; i < h.kids.size(); ++i) {
      if (!h.kids[i].kids.empty()) fill(t, treenodes::children(node) + i, h.kids[i]);
    }
  }
  // A built tree of that shape and word-end list, destroyed with the test.
  PrefixTree* hand(const Hand& root, const std::vector<WordEndEntry>& ends, uint32_t variant = 0) {
    PrefixTree* t = treenodes::newTree(heap, nullptr, variant);
    made.push_back(t);
    t->root = treenodes::takeArray(t, 1);
    *t->root = TreeNode{0, root.label, 0};
    t->rootLabel = root.label;
    t->maxPathLength = 2;
    fill(t, t->root, root);
    if (!ends.empty()) {
      auto* list = static_cast<WordEndEntry*>(heap_Alloc(heap, ends.size() * sizeof(WordEndEntry)));
      std::memcpy(list, ends.data(), ends.size() * sizeof(WordEndEntry));
      t->wordEnds = list;
      t->wordEndCapacity = t->wordEndCount = uint32_t(ends.size());
    }
    return t;
  }
  Bytes write(const PrefixTree* t) {
    uint32_t size = 0;
    EXPECT_EQ(asrspill_TreeWriteCompact(t, nullptr, &size), 0u);
    Bytes out(size);
    EXPECT_EQ(asrspill_TreeWriteCompact(t, out.data(), &size), 0u);
    return out;
  }
  // The shape of the image read back over a table of `labels` sequences,
  // or "refused".
  std::string loaded(const Bytes& image, size_t length, uint16_t labels = 10) {
    UnitSeqTable table{};
    table.count = labels;
    PrefixTree* t = nullptr;
    const QxResult r = asrspill_TreeLoadCompact(heap, image.data(), length, &table, &t);
    if (r != 0) {
      EXPECT_EQ(t, nullptr);
      return r == 5394 ? "refused" : "status " + std::to_string(r);
    }
    made.push_back(t);
    return shapeOf(t, prefixtree_Root(t));
  }
  static std::vector<std::pair<uint32_t, int32_t>> endsOf(const PrefixTree* t) {
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (uint32_t i = 0; i < t->wordEndCount; ++i) out.push_back({t->wordEnds[i].word, t->wordEnds[i].previous});
    return out;
  }
  std::vector<PrefixTree*> made;
};

// Root 7 with "3" (whose one child is the leaf of entry 5) and the leaf of
// word end 0 (word 70000).
const Hand kSmall{7, 0, {{3, 0, {leaf(5)}}, leaf(-1)}};

TEST_F(TreeCompactTest, TheBytesOfASmallTree) {
  const PrefixTree* t = hand(kSmall, {{70000, -1}});
  const Bytes image = write(t);
  const uint32_t header[6] = {0, 4, 10, 1, 2, 2 | 4};  // packed words, u16 distances
  Bytes expected(reinterpret_cast<const uint8_t*>(header), reinterpret_cast<const uint8_t*>(header) + 24);
  const Bytes rest = {0x81, 0x11, 0x70,  // 70000 packed in 3 bytes
                      2,    0,           // distance 0 - (-1) + 1
                      0,                 // padding
                      7,    0,    2, 0,  // root label and count
                      3,    0x80,        // one child: label | 0x8000
                      0x00, 0x60, 1, 0,  // leaf -1: 0x60000001, high half first
                      0x00, 0x40, 5, 0};  // leaf 5: 0x40000005
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(image, expected);
  EXPECT_EQ(loaded(image, image.size()), "7[3[7:5] 7:-1]");
  // A wrong size writes nothing.
  Bytes buffer(image.size() + 1, 0xEE);
  uint32_t size = uint32_t(buffer.size());
  EXPECT_EQ(asrspill_TreeWriteCompact(t, buffer.data(), &size), kTreeSizeMismatch);
  EXPECT_EQ(buffer, Bytes(image.size() + 1, 0xEE));
  size = 0;
  EXPECT_EQ(asrspill_TreeSizeCompact(t, &size), 0u);
  EXPECT_EQ(size, image.size());
}

// A tree built from a context (two-word paths through word ends) comes back
// with its nodes, word ends, variant and path length, and writes the same
// bytes again.
TEST_F(TreeCompactTest, ABuiltTreeReadsBackAndWritesAlike) {
  in.maxPathLength = 2;
  in.treeVariant = 1;
  fixtures::ContextImageDesc d = fixtures::wordList(fixtures::languageBlock("ENU test"), {{{0, 1}}, {{0, 1}}, {{1}}});
  d.entries[2].successors = {1, 4};
  ASSERT_EQ(build(d), 0u);
  const Bytes image = write(tree());
  uint32_t flags;
  std::memcpy(&flags, image.data() + 20, 4);
  EXPECT_EQ(flags, 1u | 4u);
  PrefixTree* back = nullptr;
  ASSERT_EQ(asrspill_TreeLoadCompact(heap, image.data(), image.size(), in.treeNetwork->table, &back), 0u);
  made.push_back(back);
  EXPECT_EQ(shapeOf(back, prefixtree_Root(back)), shape());
  EXPECT_EQ(endsOf(back), endsOf(tree()));
  EXPECT_EQ(back->variant, 1u);
  EXPECT_EQ(back->maxPathLength, 2u);
  EXPECT_EQ(back->imageBacked, 0u);
  EXPECT_EQ(back->table, in.treeNetwork->table);
  EXPECT_EQ(write(back), image);
}

TEST_F(TreeCompactTest, ImagesThatDoNotHoldTogetherAreRefused) {
  const Bytes image = write(hand(kSmall, {{70000, -1}}));
  auto put32 = [](Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> corrupt;
    uint16_t labels = 10;
  };
  const Case cases[] = {
      {"no word form", [&](Bytes& b) { put32(b, 20, 4); }},
      {"both word forms", [&](Bytes& b) { put32(b, 20, 1 | 2 | 4); }},
      {"unknown flags", [&](Bytes& b) { put32(b, 20, 2 | 4 | 16); }},
      {"no nodes", [&](Bytes& b) { put32(b, 4, 0); }},
      {"one node more than the codes", [&](Bytes& b) { put32(b, 4, 5); }},
      {"code bytes that disagree", [&](Bytes& b) { put32(b, 8, 12); }},
      {"more word ends than fit", [&](Bytes& b) { put32(b, 12, 0x10000000); }},
      {"a packed value not in its shortest form", [&](Bytes& b) { b[24] = 0x80; b[25] = 0; b[26] = 1; }},
      {"a word end before itself", [&](Bytes& b) { b[27] = 1; }},
      {"a padding byte that is not 0", [&](Bytes& b) { b[29] = 1; }},
      {"a root label the table lacks", [](Bytes&) {}, 7},
      {"a leaf naming a missing word end", [&](Bytes& b) { b[38] = 2; }},
      {"a count of no children", [&](Bytes& b) { b[34] = 0; b[35] = 0; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes bad = image;
    k.corrupt(bad);
    EXPECT_EQ(loaded(bad, bad.size(), k.labels), "refused");
  }
  const size_t before = blocks();
  for (size_t length = 0; length < image.size(); ++length) EXPECT_EQ(loaded(image, length), "refused") << length;
  EXPECT_EQ(blocks(), before);
  PrefixTree* t = nullptr;
  EXPECT_EQ(asrspill_TreeLoadCompact(heap, image.data(), image.size(), nullptr, &t), 5394u);  // no table
}

TEST_F(TreeCompactTest, TreesTheFormCannotHoldAreRefused) {
  uint32_t size = 0;
  EXPECT_EQ(asrspill_TreeSizeCompact(hand({7, 0, {leaf(0x20000000)}}, {}), &size), 5394u);
  EXPECT_EQ(asrspill_TreeSizeCompact(hand({7, 0, {leaf(1)}}, {{0x800000, -1}}), &size), 5394u);
  // A node of 0x4000 children.
  PrefixTree* wide = hand({7, 0, {{3, 0, {leaf(1)}}}}, {});
  TreeNode* node = treenodes::children(wide->root);
  treenodes::freeChildren(wide, node);
  TreeNode* kids = treenodes::takeArray(wide, 0x4000);
  ASSERT_NE(kids, nullptr);
  for (uint32_t i = 0; i < 0x4000; ++i) kids[i] = TreeNode{1, 7, 0};
  node->link = reinterpret_cast<uintptr_t>(kids);
  node->count = 0x4000;
  EXPECT_EQ(asrspill_TreeSizeCompact(wide, &size), 5394u);
  node->count = 0x3FFF;
  EXPECT_EQ(asrspill_TreeSizeCompact(wide, &size), 0u);
  // One child with a label of bit 15 takes the form of a count.
  const Bytes image = write(hand({7, 0, {{0x8001, 0, {leaf(1)}}}}, {}));
  EXPECT_EQ(image.size(), 24u + 4 + 4 + 4);
  EXPECT_EQ(loaded(image, image.size(), 0x8002), "7[32769[7:1]]");
}

TEST_F(TreeCompactTest, EveryFailedAllocationOfALoadIsCleanedUp) {
  const Bytes image = write(hand(kSmall, {{70000, -1}}));
  const size_t before = blocks();
  int nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE(nth);
    plat::faults::failAllocation(nth);
    const std::string shape = loaded(image, image.size());
    plat::faults::reset();
    if (shape != "status " + std::to_string(qx::result(0x8000200A))) {
      EXPECT_EQ(shape, "7[3[7:5] 7:-1]");
      break;
    }
    EXPECT_EQ(blocks(), before);
  }
  EXPECT_GT(nth, 2);
}

// The image's inner nodes join the tree's children of the same label; its
// leaves come last, their words moved on by the offset and their word ends
// by the tree's old count; its word-end list follows the tree's.
TEST_F(TreeCompactTest, AnImageMergesIntoATree) {
  PrefixTree* t = hand(kSmall, {{4, -1}});
  const Bytes image = write(hand({7, 0, {{3, 0, {leaf(6), {9, 0, {leaf(-1)}}}}, {4, 0, {leaf(2)}}}}, {{1, -1}}));
  std::vector<uint16_t> identity(10);
  for (uint16_t i = 0; i < 10; ++i) identity[i] = i;
  ASSERT_EQ(asrspill_TreeMergeCompact(t, image.data(), image.size(), 10, identity.data(), 10), 0u);
  EXPECT_EQ(shapeOf(t, prefixtree_Root(t)), "7[3[7:5 7:16 9[7:-2]] 7:-1 4[7:12]]");
  EXPECT_EQ(endsOf(t), (std::vector<std::pair<uint32_t, int32_t>>{{4, -1}, {11, -1}}));

  // Labels through the map.
  PrefixTree* mapped = hand({7, 0, {leaf(1)}}, {});
  std::vector<uint16_t> map = {0, 0, 0, 5, 0, 0, 0, 7, 0, 0};
  ASSERT_EQ(asrspill_TreeMergeCompact(mapped, write(hand({7, 0, {{3, 0, {leaf(2)}}}}, {})).data(), 24 + 4 + 2 + 4, 0,
                                      map.data(), 10),
            0u);
  EXPECT_EQ(shapeOf(mapped, prefixtree_Root(mapped)), "7[7:1 5[7:2]]");

  // Refusals leave the tree as it was.
  const std::string before = shapeOf(t, prefixtree_Root(t));
  const Bytes other = write(hand(kSmall, {{70000, -1}}, 1));
  EXPECT_EQ(asrspill_TreeMergeCompact(t, other.data(), other.size(), 0, identity.data(), 10), 5416u);
  EXPECT_EQ(asrspill_TreeMergeCompact(t, image.data(), image.size() - 1, 0, identity.data(), 10), 5394u);
  EXPECT_EQ(asrspill_TreeMergeCompact(t, image.data(), image.size(), 0, identity.data(), 5), 5394u);  // label 9
  EXPECT_EQ(shapeOf(t, prefixtree_Root(t)), before);
  EXPECT_EQ(t->wordEndCount, 2u);
}

}  // namespace
}  // namespace treetest
