// The compressed word automaton classes over blocks of the fixture writer:
// the bit reader, the Huffman decoders, the first-character table, and
// automata of several layouts looked up word by word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <set>

#include "platform/plat_faults.h"
#include "recognizer/framework/binblock.h"
#include "recognizer/lexicon/automaton/fsm.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tools/fixtures/automaton_writer.h"
#include "tools/fixtures/langdata_writer.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fixtures::AutomatonOptions;

// Builds automaton, Huffman and table blocks with the fixture writers, constructs the reading
// classes over them and compares what they decode with values worked out in the test. The layers
// are tested from the bottom up: bit reader, Huffman decoders, first-character table, then
// whole-word lookup. The fixture owns most of the constructed objects and the blocks of the
// automata it makes, and tear-down deletes the objects before it counts live blocks. Damaged
// blocks and failed allocations must give an error code.
const QxResult kPastEnd = qx::result(0x8760200F);
const QxResult kBadData = qx::result(0x87602012);

class FsmTest : public qtest::FrameworkTest {
 protected:
  void TearDown() override {
    plat::faults::reset();
    for (void* o : objects_) EXPECT_EQ(HeapObject__Delete(o), 0u);
    EXPECT_EQ(liveBlocks(), 0u);
    FrameworkTest::TearDown();
  }
  template <class T>
  T* make() {
    auto* o = static_cast<T*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(T)));
    // The object is listed before its constructor runs, so tear-down deletes it whatever that
    // constructor returns; a failed constructor must leave an object fit for deletion.
    objects_.push_back(o);
    return o;
  }
  // The automaton over a block the test keeps: the objects read it in place.
  EHashTableFSM* automaton(std::vector<uint8_t> block, QxResult expected = 0) {
    blocks_.push_back(std::move(block));
    auto* a = make<EHashTableFSM>();
    EXPECT_EQ(EHashTableFSM_Con(a, blocks_.back().data(), uint32_t(blocks_.back().size())), expected);
    return a;
  }
  std::vector<void*> objects_;
  // A deque, because push_back leaves references to its earlier elements valid: automata made
  // earlier go on reading their own vectors while more blocks are added.
  std::deque<std::vector<uint8_t>> blocks_;
};

TEST_F(FsmTest, TheBitReaderReadsLeastSignificantBitFirst) {
  const uint8_t bytes[] = {0xB2, 0x0F};  // 1011 0010, 0000 1111
  auto* b = make<EBitMap>();
  ASSERT_EQ(EBitMap_Con(b, bytes, 16), 0u);
  uint32_t v = 0;
  std::vector<uint32_t> bits;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(EBitMap_ReadBit(b, &v), 0u);
    bits.push_back(v);
  }
  EXPECT_EQ(bits, (std::vector<uint32_t>{0, 1, 0, 0}));
  ASSERT_EQ(EBitMap_ReadBits(b, 8, &v), 0u);  // bits 4-11: 1011, then 1111
  EXPECT_EQ(v, 0xFBu);
  ASSERT_EQ(EBitMap_SetPosition(b, 4), 0u);
  // The same four bits give a different number here because the first bit read becomes the
  // highest: 1101 instead of the 1011 that low-first order gives.
  ASSERT_EQ(EBitMap_ReadBitsMsb(b, 4, &v), 0u);  // bits 4-7 as read: 1, 1, 0, 1
  EXPECT_EQ(v, 0xDu);
  ASSERT_EQ(EBitMap_Move(b, -3), 0u);
  EXPECT_EQ(EBitMap_GetPosition(b), 5u);
  // The second argument is an exponent of two: 3 means a multiple of 8, so position 5 moves up to
  // 8.
  ASSERT_EQ(EBitMap_Align(b, 3), 0u);
  EXPECT_EQ(EBitMap_GetPosition(b), 8u);
  ASSERT_EQ(EBitMap_Align(b, 3), 0u);  // already on a multiple
  EXPECT_EQ(EBitMap_GetPosition(b), 8u);
  ASSERT_EQ(EBitMap_ReadBits(b, 8, &v), 0u);
  EXPECT_EQ(v, 0x0Fu);
  // Past the end nothing is read and the position stays.
  EXPECT_EQ(EBitMap_ReadBit(b, &v), kPastEnd);
  // The map has 16 bits and the reader stands at 16. Position 17, a move to -1, and 7 bits from
  // position 10 each leave the range by one.
  EXPECT_EQ(EBitMap_SetPosition(b, 17), kPastEnd);
  EXPECT_EQ(EBitMap_Move(b, -17), kPastEnd);
  ASSERT_EQ(EBitMap_SetPosition(b, 10), 0u);
  EXPECT_EQ(EBitMap_ReadBits(b, 7, &v), kPastEnd);
  EXPECT_EQ(EBitMap_ReadBits(b, 33, &v), kPastEnd);
  EXPECT_EQ(EBitMap_Align(b, 5), kPastEnd);
  EXPECT_EQ(EBitMap_GetPosition(b), 10u);
}

// The codes of the symbols, packed least significant bit first.
std::vector<uint8_t> encode(const fixtures::HuffmanBlock& h, const std::vector<uint32_t>& symbols) {
  std::vector<uint8_t> out;
  size_t n = 0;
  for (uint32_t s : symbols) {
    for (bool bit : h.codes.at(s)) {
      if (n % 8 == 0) out.push_back(0);
      if (bit) out.back() |= uint8_t(1u << (n % 8));
      ++n;
    }
  }
  out.push_back(0);
  return out;
}

TEST_F(FsmTest, HuffmanDecodersOfBothWidthsGiveBackTheSymbols) {
  // The value 70000 does not fit in 16 bits, so leaf values must be able to be wider than the
  // tree's nodes; symbol 0 checks that zero is an ordinary value.
  const std::map<uint32_t, uint64_t> frequencies = {{5, 1}, {7, 1}, {9, 2}, {70000, 4}, {0, 1}};
  const std::vector<uint32_t> message = {70000, 9, 0, 5, 7, 70000, 9, 5};
  for (int width : {8, 16}) {
    const fixtures::HuffmanBlock h = fixtures::writeHuffman(frequencies, width);
    auto* d = make<EHuffmanBitmap>();
    ASSERT_EQ(EHuffmanBitmap_Con(d, h.block.data(), uint32_t(h.block.size())), 0u) << width;
    EXPECT_TRUE(OOC_IsInstanceOf(d->huffman.tree, width == 8 ? "ETree08" : "ETree16"));
    EXPECT_TRUE(OOC_IsInstanceOf(d->huffman.leaves, width == 8 ? "ELeaf08" : "ELeaf16"));
    const std::vector<uint8_t> bits = encode(h, message);
    auto* b = make<EBitMap>();
    ASSERT_EQ(EBitMap_Con(b, bits.data(), uint32_t(bits.size() * 8)), 0u);
    size_t used = 0;
    for (uint32_t expected : message) {
      uint32_t symbol = 0;
      ASSERT_EQ(EHuffmanBitmap_Decode(d, b, &symbol), 0u);
      EXPECT_EQ(symbol, expected);
      used += h.codes.at(expected).size();
      EXPECT_EQ(EBitMap_GetPosition(b), used);
    }
  }
  // One symbol: no bits at all.
  const fixtures::HuffmanBlock one = fixtures::writeHuffman({{3, 9}});
  auto* d = make<EHuffmanBitmap>();
  ASSERT_EQ(EHuffmanBitmap_Con(d, one.block.data(), uint32_t(one.block.size())), 0u);
  auto* b = make<EBitMap>();
  // The reader is empty, so a decoder that asked for even one bit would get kPastEnd.
  ASSERT_EQ(EBitMap_Con(b, nullptr, 0), 0u);
  uint32_t symbol = 0;
  ASSERT_EQ(EHuffmanBitmap_Decode(d, b, &symbol), 0u);
  EXPECT_EQ(symbol, 3u);
}

// A Huffman block from raw chunks.
std::vector<uint8_t> huffmanBlock(const std::vector<uint8_t>& tree, const std::vector<uint8_t>& leaves,
                                  uint32_t type = kFsmHuffmanBlockType) {
  return fixtures::writeBlock(type, {{kFsmChunkTree, tree, {}}, {kFsmChunkLeaves, leaves, {}}});
}

TEST_F(FsmTest, ATreeThatDoesNotHoldTogetherIsRefused) {
  // count 3, width 8: root (1, 2), two leaves 0 and 1; leaves of 4 bits.
  const std::vector<uint8_t> good = {3, 0, 8, 0, 1, 2, 255, 0, 255, 1};
  const std::vector<uint8_t> leaves = {4, 0, 0x21};
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    QxResult result;
  };
  std::vector<uint8_t> childOut = good, leafOut = good, width = good, shortTree = good;
  // Each copy differs from good in one byte: the root's second child becomes node 3 of nodes 0 to
  // 2, the last leaf asks for value 2 where only 0 and 1 exist, the width becomes 12, and the
  // count claims a fourth node that has no bytes.
  childOut[5] = 3;
  leafOut[9] = 2;
  width[2] = 12;
  shortTree[0] = 4;
  const Case cases[] = {
      {"good", huffmanBlock(good, leaves), 0},
      {"child beyond the nodes", huffmanBlock(childOut, leaves), kBadData},
      {"leaf beyond the values", huffmanBlock(leafOut, leaves), kBadData},
      {"node width 12", huffmanBlock(width, leaves), kBadData},
      {"fewer nodes than counted", huffmanBlock(shortTree, leaves), kBadData},
      {"0 bits per value", huffmanBlock(good, {0, 0, 0x21}), kBadData},
      {"another block type", huffmanBlock(good, leaves, kFsmBlockType), qx::result(0x80003651)},
      {"no leaves", fixtures::writeBlock(kFsmHuffmanBlockType, {{kFsmChunkTree, good, {}}}), qx::result(0x80003654)},
  };
  for (const Case& c : cases) {
    auto* d = make<EHuffman>();
    EXPECT_EQ(EHuffman_Con(d, c.block.data(), uint32_t(c.block.size())), c.result) << c.what;
  }
  // A cycle in a tree that passed: decoding stops at the tree's size.
  std::vector<uint8_t> cycle = {2, 0, 8, 0, 1, 0, 255, 0};  // node 0's bit-0 child is node 0
  // Both child indices are below the count of 2, so the constructor accepts the tree; only
  // decoding can notice the loop.
  const std::vector<uint8_t> block = huffmanBlock(cycle, leaves);
  auto* d = make<EHuffmanBitmap>();
  ASSERT_EQ(EHuffmanBitmap_Con(d, block.data(), uint32_t(block.size())), 0u);
  const uint8_t zeros[4] = {};
  auto* b = make<EBitMap>();
  // Each zero bit leads back to node 0. With 32 bits available, the expected kBadData, not
  // kPastEnd, shows that the step limit ended the walk, and the position goes back to where
  // decoding began.
  ASSERT_EQ(EBitMap_Con(b, zeros, 32), 0u);
  uint32_t symbol = 0;
  EXPECT_EQ(EHuffmanBitmap_Decode(d, b, &symbol), kBadData);
  EXPECT_EQ(EBitMap_GetPosition(b), 0u);
}

TEST_F(FsmTest, TheFirstCharacterTableFindsCharactersAndIndices) {
  // Each entry gives a character, its start and the number of indices it covers. The base is the
  // sum of the counts before it: 4 for c, and 4 + 2 = 6 for x.
  const std::vector<fixtures::FirstEntry> entries = {{u'a', 3, 4}, {u'c', 7, 2}, {u'x', 1, 5}};
  for (uint32_t width : {1u, 2u}) {
    const std::vector<uint8_t> block = fixtures::writeFirstNodeTable(entries, width);
    auto* t = make<EHashTableFirstNode>();
    ASSERT_EQ(EHashTableFirstNode_Con(t, nullptr, block.data(), uint32_t(block.size())), 0u);
    uint32_t base = 9, start = 9;
    ASSERT_EQ(EHashTableFirstNode_Find(t, u'c', &base, &start), 1);
    EXPECT_EQ(base, 4u);
    EXPECT_EQ(start, 7u);
    ASSERT_EQ(EHashTableFirstNode_Find(t, u'x', &base, &start), 1);
    EXPECT_EQ(base, 6u);
    EXPECT_EQ(EHashTableFirstNode_Find(t, u'b', &base, &start), 0);
    EXPECT_EQ(EHashTableFirstNode_Find(t, u'z', &base, &start), 0);
    uint16_t c = 0;
    uint32_t rest = 0;
    // Index 5 is past the 4 indices of a, which leaves 5 - 4 = 1 within c. The counts add up to
    // 11, so 10 is the last index that can be found.
    ASSERT_EQ(EHashTableFirstNode_FromIndex(t, 5, &c, &rest, &start), 1);
    EXPECT_EQ(c, u'c');
    EXPECT_EQ(rest, 1u);
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(EHashTableFirstNode_FromIndex(t, 11, &c, &rest, &start), 0);
  }
  const std::vector<uint8_t> unsorted = fixtures::writeFirstNodeTable({{u'c', 0, 1}, {u'a', 0, 1}});
  auto* t = make<EHashTableFirstNode>();
  EXPECT_EQ(EHashTableFirstNode_Con(t, nullptr, unsorted.data(), uint32_t(unsorted.size())), kBadData);
}

// A word's index: its rank when the end of a word counts as the terminal label.
uint32_t rankOf(const std::set<std::u16string>& words, const std::u16string& word, uint16_t terminal) {
  // The end of a word compares as the terminal label. With label 0, the words a, ab and abc rank
  // 0, 1 and 2; with 0xFFFF the longer words come first and the same three rank 2, 1 and 0.
  auto at = [terminal](const std::u16string& w, size_t i) { return i < w.size() ? uint32_t(w[i]) : terminal; };
  std::vector<std::u16string> order(words.begin(), words.end());
  std::sort(order.begin(), order.end(), [&](const std::u16string& a, const std::u16string& b) {
    for (size_t i = 0;; ++i) {
      if (at(a, i) != at(b, i)) return at(a, i) < at(b, i);
      // Without this exit, comparing a word with itself would never end; equal words must also
      // answer false for the sort to be valid.
      if (i >= a.size() || i >= b.size()) return false;
    }
  });
  return uint32_t(std::find(order.begin(), order.end(), word) - order.begin());
}

struct Lookup {
  int accepted;
  // For an accepted word, matched is the position of its last character; for a refused one it is
  // the length of the longest prefix that is a word.
  uint32_t index, matched;
};
Lookup look(EHashTableFSM* a, const std::u16string& w) {
  Lookup l{9, 9, 9};
  l.accepted = EHashTableFSM_Lookup(a, reinterpret_cast<const uint16_t*>(w.data()), uint32_t(w.size()), &l.index,
                                    &l.matched);
  return l;
}

TEST_F(FsmTest, EveryWordOfTheSetGetsItsOwnIndexInEveryLayout) {
  const std::set<std::u16string> words = {u"a",  u"ab",  u"abc", u"b",   u"ba",     u"cab", u"cat",
                                          u"do", u"dog", u"dot", u"\u00e9t\u00e9", u"zz"};
  struct Case {
    const char* what;
    AutomatonOptions options;
  };
  auto with = [](auto change) {
    AutomatonOptions o;
    change(o);
    return o;
  };
  const Case cases[] = {
      {"defaults", {}},
      {"nodes on bytes", with([](AutomatonOptions& o) { o.shift = 3; })},
      {"every target written out", with([](AutomatonOptions& o) { o.threshold = 0; })},
      {"every target coded", with([](AutomatonOptions& o) { o.threshold = 200; })},
      {"16-bit trees", with([](AutomatonOptions& o) { o.nodeWidth = 16; })},
      {"version 2.0.0", with([](AutomatonOptions& o) { o.version = 0x20000; })},
      {"16-bit counts", with([](AutomatonOptions& o) { o.countsWidth = 2; })},
      {"terminal label last", with([](AutomatonOptions& o) { o.terminal = 0xFFFF; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EHashTableFSM* a = automaton(fixtures::writeAutomaton({words.begin(), words.end()}, c.options));
    std::set<uint32_t> seen;
    for (const std::u16string& w : words) {
      const Lookup l = look(a, w);
      EXPECT_EQ(l.accepted, 1);
      EXPECT_EQ(l.index, rankOf(words, w, c.options.terminal));
      EXPECT_EQ(l.matched, w.size() - 1);
      seen.insert(l.index);
    }
    EXPECT_EQ(seen.size(), words.size());
    // Words not in the set: the longest prefix that is in it.
    struct Miss {
      std::u16string word;
      std::u16string prefix;
    };
    // A prefix counts only if it is itself a word: ca leads on to cab and cat but is not one, so
    // it reports length 0, while abcd falls back to abc with length 3.
    for (const Miss& m : {Miss{u"abx", u"ab"}, Miss{u"dogs", u"dog"}, Miss{u"ca", u""}, Miss{u"x", u""},
                          Miss{u"abcd", u"abc"}, Miss{u"d", u""}}) {
      const Lookup l = look(a, m.word);
      EXPECT_EQ(l.accepted, 0);
      EXPECT_EQ(l.matched, m.prefix.size());
      // Index 0 is also a real word's index, so it means nothing until accepted and matched have
      // been looked at.
      EXPECT_EQ(l.index, m.prefix.empty() ? 0 : rankOf(words, m.prefix, c.options.terminal));
    }
  }
  EHashTableFSM* a = automaton(fixtures::writeAutomaton({words.begin(), words.end()}));
  EXPECT_EQ(look(a, u"").accepted, 0);
  // The explicit length keeps the zero character in the string; a plain literal would stop at it
  // and look up a, which is accepted.
  EXPECT_EQ(look(a, std::u16string(u"a\0", 2)).accepted, 0);  // the terminal label inside a word
  uint32_t index = 9;
  EXPECT_EQ(EHashTableFSM_Lookup(a, reinterpret_cast<const uint16_t*>(u"cat"), 3, &index, nullptr), 1);
  EXPECT_EQ(index, rankOf(words, u"cat", 0));
}

TEST_F(FsmTest, AThousandWordsAreFoundAndOthersAreNot) {
  std::mt19937 random(7);
  std::set<std::u16string> words;
  while (words.size() < 1000) {
    std::u16string w(1 + random() % 7, u'a');
    for (char16_t& ch : w) ch = char16_t(u'a' + random() % 5);
    words.insert(w);
  }
  EHashTableFSM* a = automaton(fixtures::writeAutomaton({words.begin(), words.end()}));
  for (const std::u16string& w : words) {
    const Lookup l = look(a, w);
    ASSERT_EQ(l.accepted, 1);
    EXPECT_EQ(l.index, rankOf(words, w, 0));
  }
  for (int i = 0; i < 200; ++i) {
    // Lengths up to 9 and the extra letter f go beyond what the set was built from, so draws can
    // miss, while a chance hit is still judged by words.count.
    std::u16string w(1 + random() % 9, u'a');
    for (char16_t& ch : w) ch = char16_t(u'a' + random() % 6);
    EXPECT_EQ(look(a, w).accepted, words.count(w) ? 1 : 0);
  }
}

// A block with one chunk's payload replaced.
std::vector<uint8_t> replaced(const std::vector<uint8_t>& block, uint32_t id, const std::vector<uint8_t>& payload) {
  BinBlockReader reader;
  EXPECT_EQ(BinBlockReader_Con(&reader, block.data(), block.size()), 0u);
  std::vector<fixtures::RawChunk> chunks;
  BinBlockReader_Rewind(&reader);
  uint32_t chunkId = 0, size = 0;
  void* p = nullptr;
  // Chunks are copied in their order until the reader returns nonzero; only the one with the given
  // id gets the new payload, and an id that is not there leaves the contents as they were.
  while (BinBlockReader_NextChunk(&reader, &chunkId, &size, &p) == 0) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    chunks.push_back({chunkId, chunkId == id ? payload : std::vector<uint8_t>(bytes, bytes + size), {}});
  }
  BinBlockReader_Term(&reader);
  return fixtures::writeBlock(kFsmBlockType, chunks);
}

TEST_F(FsmTest, ABlockThatDoesNotHoldTogetherIsRefused) {
  const std::vector<uint8_t> good = fixtures::writeAutomaton({u"ab", u"b"});
  // Constants: node count, first count (2), terminal, shift, width, threshold.
  auto constants = [](uint32_t nodes, uint8_t shift, uint8_t width) {
    // The node count takes three bytes, most significant first, so 0xFFFFFF is the largest that
    // fits. The count of first characters stays 2, matching a and b in good; that is why the
    // one-entry table below is refused.
    return std::vector<uint8_t>{uint8_t(nodes >> 16), uint8_t(nodes >> 8), uint8_t(nodes), 2, 0, 0, 0,
                                shift,                width,               4};
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    QxResult result;
  };
  const Case cases[] = {
      {"shift above 16", replaced(good, kFsmChunkConstants, constants(1, 17, 8)), kBadData},
      {"address width 0", replaced(good, kFsmChunkConstants, constants(1, 0, 0)), kBadData},
      {"nodes beyond the bit stream", replaced(good, kFsmChunkConstants, constants(0xFFFFFF, 0, 8)), kBadData},
      {"a start beyond the nodes", replaced(good, kFsmChunkConstants, constants(1, 0, 8)), kBadData},
      {"short constants", replaced(good, kFsmChunkConstants, {0, 0, 1}), kBadData},
      {"a table of another count",
       replaced(good, kFsmChunkFirstNode, fixtures::writeFirstNodeTable({{u'a', 0, 1}})), kBadData},
      {"empty weights", replaced(good, kFsmChunkWeight, {}), qx::result(0x80002006)},
  };
  for (const Case& c : cases) automaton(c.block, c.result);
  // Every truncation is refused without a read past it.
  for (size_t n = 0; n < good.size(); n += 3) {
    // The copy holds exactly n bytes, so a read beyond the cut would leave the vector's contents
    // instead of landing in the rest of the good block.
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    auto* a = make<EHashTableFSM>();
    EXPECT_NE(EHashTableFSM_Con(a, cut.empty() ? nullptr : cut.data(), uint32_t(n)), 0u) << n;
  }
}

TEST_F(FsmTest, EachFailedAllocationLeavesNothingBehind) {
  const std::vector<uint8_t> block = fixtures::writeAutomaton({u"one", u"two", u"three"});
  // Round nth fails the nth allocation of the constructor. The loop ends with the first success,
  // when the constructor makes fewer than nth allocations; the limit of 100 keeps it finite.
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 100);
    // Allocated before the fault is armed, so the failure hits the constructor, and outside make()
    // because each object must be gone before live blocks are counted in the same round.
    auto* a = static_cast<EHashTableFSM*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(EHashTableFSM)));
    plat::faults::failAllocation(nth);
    const QxResult r = EHashTableFSM_Con(a, block.data(), uint32_t(block.size()));
    plat::faults::reset();
    if (r == 0) {
      EXPECT_EQ(look(a, u"two").accepted, 1);
      EXPECT_EQ(HeapObject__Delete(a), 0u);
      EXPECT_GT(nth, 10);
      break;
    }
    EXPECT_EQ(r, qx::result(0x8760200A)) << nth;
    EXPECT_EQ(HeapObject__Delete(a), 0u);
    EXPECT_EQ(liveBlocks(), 0u) << nth;
  }
}

}  // namespace
