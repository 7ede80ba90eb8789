// Tree network images: their layout, saving and loading again byte for byte
// (twice from one buffer, from read-only memory, relocated by an earlier
// load, written in the other byte order), a table of corrupted images that
// are refused, and every allocation failure of the load.
#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/engine/langdata/langdata_byteorder.h"
#include "tests/recognizer/engine/networks/tree_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<std::vector<std::vector<uint16_t>>>;

enum : uint32_t { kHeader = 28, kSampleEntries = 5 };

uint32_t get32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Header word i of an image.
uint32_t head(const Bytes& b, uint32_t i) { return get32(b, 4 * i); }
// Where node record i starts.
size_t nodeAt(const Bytes& b, uint32_t i) { return kHeader + 8 * size_t(head(b, 5)) + 8 * size_t(i); }

class TreeImageTest : public treetest::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    other.heap = heap;
    other.langData = in.langData;
  }
  void TearDown() override {
    asrspill_ReleaseNetworks(&other);
    TreeTest::TearDown();
  }
  // Start -> "a b" (2) | "a b" (3) | "b" (4) -> end, and "a b" -> "b" -> end: paths of two words.
  // Images load as for a context of the sample's five entries.
  void buildSample() {
    in.maxPathLength = 2;
    fixtures::ContextImageDesc d =
        fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{0, 1}}, {{0, 1}}, {{1}}});
    d.entries[2].successors = {1, 4};
    ASSERT_EQ(build(d), 0u);
  }
  Bytes save(const RecognizerInstance& from, uint32_t swap = 0) {
    uint32_t size = 0;
    EXPECT_EQ(asrspill_WriteNetworkImage(&from, nullptr, &size, swap), 0u);
    Bytes image(size);
    EXPECT_EQ(asrspill_WriteNetworkImage(&from, image.data(), &size, swap), 0u);
    return image;
  }
  std::string loadedShape(const void* image, size_t size) {
    asrspill_ReleaseNetworks(&other);
    if (asrspill_LoadTreeNetwork(&other, kSampleEntries, image, size) != 0) return "refused";
    return shapeOf(other.treeNetwork->tree, prefixtree_Root(other.treeNetwork->tree));
  }
  RecognizerInstance other{};
};

TEST_F(TreeImageTest, LayoutAndReloadByteForByte) {
  buildSample();
  const Bytes image = save(in);
  const PrefixTree* t = tree();
  uint32_t tableBytes = 0;
  seqtab_WriteImage(in.treeNetwork->table, nullptr, &tableBytes);
  const uint32_t c = head(image, 1);
  EXPECT_EQ(head(image, 0), 0u);  // the variant
  EXPECT_EQ(head(image, 2), in.treeNetwork->table->count);
  EXPECT_EQ(head(image, 3), 8 * c);
  EXPECT_EQ(head(image, 4), tableBytes);
  EXPECT_EQ(head(image, 5), t->wordEndCount);
  EXPECT_EQ(head(image, 6), 2u);
  EXPECT_EQ(image.size(), kHeader + 8 * (t->wordEndCount + c) + tableBytes);
  EXPECT_EQ(get32(image, nodeAt(image, 0)), 1u);  // the root's first child

  // Loaded twice from one buffer: the same tree, saved to the same bytes.
  other.maxPathLength = 7;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(loadedShape(image.data(), image.size()), shape());
    EXPECT_EQ(other.maxPathLength, 2u);
    EXPECT_EQ(other.wordEnds, reinterpret_cast<const WordEndEntry*>(image.data() + kHeader));
    EXPECT_EQ(save(other), image);
    EXPECT_EQ(asrspill_EstimateTreeAccuracy(&other), asrspill_EstimateTreeAccuracy(&in));
  }
  // The loaded table names the same states by every id.
  for (uint16_t id = 0; id < in.treeNetwork->table->count; ++id) {
    uint32_t n = 0, m = 0;
    const uint16_t* a = seqtab_States(in.treeNetwork->table, id, &n);
    const uint16_t* b = seqtab_States(other.treeNetwork->table, id, &m);
    ASSERT_EQ(n, m);
    EXPECT_EQ(std::vector<uint16_t>(a, a + n), std::vector<uint16_t>(b, b + m)) << id;
  }

  // From read-only memory.
  const long page = 4096;
  const size_t span = (image.size() + page - 1) / page * page;
  void* map = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  std::memcpy(map, image.data(), image.size());
  ASSERT_EQ(mprotect(map, span, PROT_READ), 0);
  EXPECT_EQ(loadedShape(map, image.size()), shape());
  EXPECT_EQ(save(other), image);
  asrspill_ReleaseNetworks(&other);
  munmap(map, span);
}

TEST_F(TreeImageTest, RootOnlyTreeAndRefusedSaves) {
  uint32_t size = 0;
  EXPECT_EQ(asrspill_WriteNetworkImage(&in, nullptr, &size, 0), kTreeNoNetwork);
  in.reduceNextActivation = 1;  // no word active: the root alone
  ASSERT_EQ(build(fixtures::wordList(fixtures::languageBlock("ENU test"), Words{{{0}}}, 128)), 0u);
  uint32_t tableBytes = 0;
  seqtab_WriteImage(in.treeNetwork->table, nullptr, &tableBytes);
  const Bytes image = save(in);
  EXPECT_EQ(image.size(), kHeader + 8 + tableBytes);
  EXPECT_EQ(get32(image, kHeader), 0u);
  EXPECT_EQ(loadedShape(image.data(), image.size()), shape());

  Bytes buffer(image.size() + 1, 0xEE);
  size = uint32_t(buffer.size());
  EXPECT_EQ(asrspill_WriteNetworkImage(&in, buffer.data(), &size, 0), kTreeSizeMismatch);
  EXPECT_EQ(buffer, Bytes(image.size() + 1, 0xEE));
}

// An image saved in the other byte order holds the same fields reversed.
TEST_F(TreeImageTest, OtherByteOrder) {
  buildSample();
  const Bytes image = save(in);
  Bytes swapped = save(in, 1);
  ASSERT_EQ(swapped.size(), image.size());
  EXPECT_NE(swapped, image);
  const uint32_t w = head(image, 5), c = head(image, 1);
  langdata_SwapArray(swapped.data(), 7 + 2 * w, 4);
  for (uint32_t i = 0; i < c; ++i) {
    langdata_SwapArray(swapped.data() + nodeAt(image, i), 1, 4);
    langdata_SwapArray(swapped.data() + nodeAt(image, i) + 4, 2, 2);
  }
  const size_t table = nodeAt(image, c);
  langdata_SwapArray(swapped.data() + table, uint32_t(image.size() - table) / 2, 2);
  EXPECT_EQ(swapped, image);
}

// An image loaded in place on the target and stored again: links are
// 32-bit addresses from the node area's, the variant sits in bits 24-31.
TEST_F(TreeImageTest, RelocatedImage) {
  in.treeVariant = 1;
  buildSample();
  const Bytes image = save(in);
  Bytes relocated = image;
  const uint32_t base = 0xFFFFFF00;  // the addresses wrap past 2^32
  put32(relocated, 0, base);
  put32(relocated, 24, head(image, 6) | 1u << 16 | 1u << 24);
  for (uint32_t i = 0; i < head(image, 1); ++i) {
    uint16_t count;
    std::memcpy(&count, relocated.data() + nodeAt(image, i) + 6, 2);
    if (count) put32(relocated, nodeAt(image, i), base + 8 * get32(image, nodeAt(image, i)));
  }
  EXPECT_EQ(loadedShape(relocated.data(), relocated.size()), shape());
  EXPECT_EQ(other.treeNetwork->tree->variant, 1u);
  other.treeVariant = 1;
  EXPECT_EQ(save(other), image);
}

TEST_F(TreeImageTest, CorruptedImagesAreRefused) {
  buildSample();
  const Bytes image = save(in);
  const uint32_t c = head(image, 1), w = head(image, 5), s = head(image, 2);
  ASSERT_GE(w, 2u);
  // A leaf: the last node record; an inner node below the root: record 1.
  const size_t leaf = nodeAt(image, c - 1), inner = nodeAt(image, 1), table = nodeAt(image, c);
  ASSERT_NE(get32(image, inner), 0u);
  ASSERT_NE(image[table], 0);  // the first sequence has a state
  struct Case {
    const char* what;
    std::function<void(Bytes&)> corrupt;
  };
  const Case cases[] = {
      {"no nodes", [](Bytes& b) { put32(b, 4, 0); }},
      {"node bytes that disagree", [&](Bytes& b) { put32(b, 12, 8 * c + 8); }},
      {"a table beyond the image", [&](Bytes& b) { put32(b, 16, head(b, 4) + 2); }},
      {"a table shorter than its records", [&](Bytes& b) { put32(b, 16, head(b, 4) - 2); }},
      {"more sequences than records", [&](Bytes& b) { put32(b, 8, s + 1); }},
      {"a record longer than the table", [&](Bytes& b) { put32(b, table, 0x7FFF); }},
      {"more word ends than fit", [&](Bytes& b) { put32(b, 20, 0x20000000); }},
      {"a root that is its own child", [&](Bytes& b) { put32(b, nodeAt(b, 0), 0); }},
      {"children beyond the nodes", [&](Bytes& b) { put32(b, inner, c); }},
      {"a link back to an earlier node", [&](Bytes& b) { put32(b, inner, 1); }},
      {"a node with two parents", [&](Bytes& b) { put32(b, nodeAt(b, 2), get32(b, inner)); }},
      {"an unreached node", [&](Bytes& b) { b[nodeAt(b, 0) + 6] -= 1; }},
      {"a label the table lacks", [&](Bytes& b) { b[leaf + 4] = uint8_t(s); b[leaf + 5] = uint8_t(s >> 8); }},
      {"a leaf naming a missing word end", [&](Bytes& b) { put32(b, leaf, uint32_t(-1 - int32_t(w))); }},
      {"a leaf naming an entry past the context's", [&](Bytes& b) { put32(b, leaf, kSampleEntries); }},
      {"a leaf naming entry 0x7FFFFFFF", [&](Bytes& b) { put32(b, leaf, 0x7FFFFFFF); }},
      {"a word end naming an entry past the context's", [&](Bytes& b) { put32(b, kHeader, kSampleEntries); }},
      {"a state the model lacks", [&](Bytes& b) { b[table + 2] = 0xFF; b[table + 3] = 0x7F; }},
      {"a word end pointing forward", [&](Bytes& b) { put32(b, kHeader + 4, 0); }},
      {"a count with the indirect bit", [&](Bytes& b) { b[inner + 7] |= 0x80; }},
      {"high path bits without relocation", [&](Bytes& b) { b[27] = 1; }},
      {"a table record without its closing zero", [&](Bytes& b) { b[b.size() - 1] = 1; }},
      {"a relocated link off the record grid", [&](Bytes& b) { put32(b, 24, head(b, 6) | 1u << 16); put32(b, 0, 4); }},
  };
  const size_t before = blocks();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes bad = image;
    k.corrupt(bad);
    EXPECT_EQ(loadedShape(bad.data(), bad.size()), "refused");
    EXPECT_EQ(other.treeNetwork, nullptr);
    EXPECT_EQ(blocks(), before);
  }
  for (size_t size = 0; size < image.size(); ++size) {
    EXPECT_EQ(loadedShape(image.data(), size), "refused") << size;
  }
  Bytes shifted(image.size() + 4);
  std::memcpy(shifted.data() + 1, image.data(), image.size());
  EXPECT_EQ(loadedShape(shifted.data() + 1, image.size()), "refused");  // not 4-aligned
  EXPECT_EQ(loadedShape(nullptr, 100), "refused");
  EXPECT_EQ(other.system.outOfMemory, 0);
  EXPECT_EQ(blocks(), before);
}

TEST_F(TreeImageTest, AllocationFailures) {
  buildSample();
  const Bytes image = save(in);
  const size_t before = blocks();
  int nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE(nth);
    plat::faults::failAllocation(nth);
    const uint32_t status = asrspill_LoadTreeNetwork(&other, kSampleEntries, image.data(), image.size());
    plat::faults::reset();
    if (status == 0) break;
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(other.treeNetwork, nullptr);
    EXPECT_EQ(blocks(), before);
  }
  EXPECT_GT(nth, 4);  // holder, tree, node slots, check marks, then the table's
  EXPECT_EQ(save(other), image);
}

}  // namespace
