// Reading binary blocks: both byte orders, iteration, search, validation
// and refusal of malformed blocks.
#include <cstring>

#include "recognizer/framework/binblock.h"
#include "tests/recognizer/framework/binblock_test_support.h"
#include "tests/recognizer/framework/framework_fixture.h"

namespace {

using qtest::Bytes;
using qtest::buildBlock;
using qtest::Chunk;

class BinBlockReaderTest : public qtest::FrameworkTest {};

// Two payloads that need padding around an empty one, so a walk has to step correctly over both
// kinds.
const std::vector<Chunk> kChunks = {{7, "ABCDE"}, {8, ""}, {9, "0123456789"}};

TEST_F(BinBlockReaderTest, ReadsBothByteOrders) {
  for (bool foreign : {false, true}) {
    const Bytes b = buildBlock(32, 0x10000, 4, kChunks, foreign);
    BinBlockReader r;
    ASSERT_EQ(BinBlockReader_Con(&r, b.data(), b.size()), 0u);
    EXPECT_EQ(BinBlockReader_IsForeignOrder(&r), foreign ? 1 : 0);
    EXPECT_EQ(BinBlockReader_GetType(&r), 32u);
    EXPECT_EQ(BinBlockReader_GetVersion(&r), 0x10000u);
    EXPECT_EQ(BinBlockReader_GetSize(&r), b.size());
    EXPECT_EQ(BinBlockReader_GetHeaderSize(&r), 24u);
    EXPECT_EQ(BinBlockReader_GetAlignment(&r), 4u);
    // The 9s are replaced only if GetEncoding really fills both outputs.
    uint32_t platform = 9, width = 9;
    EXPECT_EQ(BinBlockReader_GetEncoding(&r, &platform, &width), 2u);
    EXPECT_EQ(platform, 1u);
    EXPECT_EQ(width, 2u);
    BinBlockHeader h;
    ASSERT_EQ(BinBlockReader_GetHeader(&r, &h), 0u);
    EXPECT_EQ(h.size, b.size());
    // The other fields arrive in host order, but the marker is left as stored: the foreign bytes
    // 0, 1 read as 0x0100, which tells the two orders apart.
    EXPECT_EQ(h.marker, foreign ? 0x0100 : 1);
    EXPECT_EQ(qtest::readChunks(&r), kChunks);
    void* payload = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(BinBlockReader_FindChunk(&r, 9, &payload, &size), 0u);
    EXPECT_EQ(std::string(static_cast<char*>(payload), size), "0123456789");
    // A failed search also clears both outputs, so the results of the successful one before it
    // can't be mistaken for a match.
    EXPECT_EQ(BinBlockReader_FindChunk(&r, 5, &payload, &size), 0x80003654u);
    EXPECT_EQ(payload, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(binblock::readerSlots(&r).HasChunk(&r, 8), 1);
    EXPECT_EQ(binblock::readerSlots(&r).HasChunk(&r, 6), 0);
    EXPECT_EQ(BinBlockReader_Term(&r), 0u);
  }
}

TEST_F(BinBlockReaderTest, NextChunkBeforeRewindAndAfterTheLast) {
  const Bytes b = buildBlock(32, 0x10000, 4, {{1, "x"}});
  BinBlockReader r;
  ASSERT_EQ(BinBlockReader_Con(&r, b.data(), b.size()), 0u);
  // The outputs start nonzero and non-null to show that a call returning no chunk resets them.
  uint32_t id = 5, size = 5;
  void* payload = &id;
  // A new reader isn't placed on the first chunk: until Rewind is called, NextChunk answers as if
  // the end had been reached.
  EXPECT_EQ(BinBlockReader_NextChunk(&r, &id, &size, &payload), 0x80003654u);
  EXPECT_EQ(id | size, 0u);
  EXPECT_EQ(payload, nullptr);
  BinBlockReader_Rewind(&r);
  EXPECT_EQ(BinBlockReader_NextChunk(&r, &id, &size, &payload), 0u);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(BinBlockReader_NextChunk(&r, &id, &size, &payload), 0x80003654u);
  EXPECT_EQ(payload, nullptr);
}

// The block has 48 bytes but stores 24, as its header isn't counted. A walk that took 24 for the
// end would stop before the first chunk, so size, iteration and search must agree on 48.
TEST_F(BinBlockReaderTest, HeaderlessBlockHasOneEndForEveryWalk) {
  const Bytes b = buildBlock(16, 0x10000, 4, {{3, "wxyz"}, {4, "ab"}});
  BinBlockReader r;
  ASSERT_EQ(BinBlockReader_Con(&r, b.data(), b.size()), 0u);
  EXPECT_EQ(BinBlockReader_GetSize(&r), b.size());
  EXPECT_EQ(qtest::readChunks(&r), (std::vector<Chunk>{{3, "wxyz"}, {4, "ab"}}));
  EXPECT_EQ(BinBlockReader_HasChunk(&r, 4), 1);
}

TEST_F(BinBlockReaderTest, FindChunkInSearchesAGivenRange) {
  // A payload that is itself a run of chunks.
  const Bytes inner = buildBlock(32, 0x10000, 4, {{21, "in"}, {22, "ner"}});
  // Skipping the first 24 bytes drops the inner header and leaves just the two chunks, 12 bytes
  // each, as the payload.
  const Bytes b = buildBlock(32, 0x10000, 4, {{1, std::string(inner.begin() + 24, inner.end())}});
  BinBlockReader r;
  ASSERT_EQ(BinBlockReader_Con(&r, b.data(), b.size()), 0u);
  void* outer = nullptr;
  uint32_t outerSize = 0;
  ASSERT_EQ(BinBlockReader_FindChunk(&r, 1, &outer, &outerSize), 0u);
  void* payload = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(BinBlockReader_FindChunkIn(&r, outer, outerSize, 22, &payload, &size), 0u);
  EXPECT_EQ(std::string(static_cast<char*>(payload), size), "ner");
  // An empty range holds no chunk, so this is an ordinary "not found" and not a bad argument.
  EXPECT_EQ(BinBlockReader_FindChunkIn(&r, outer, 0, 21, &payload, &size), 0x80003654u);
  // A range reaching past the block is refused.
  EXPECT_EQ(BinBlockReader_FindChunkIn(&r, outer, b.size(), 21, &payload, &size), qx::result(0x80002006));
}

// Host-order header of a block over a few chunk bytes, for malformed cases.
Bytes header(uint32_t type, uint32_t version, uint32_t size, uint16_t alignment, uint16_t marker, uint32_t platform) {
  // The size is stored as given, even where it disagrees with the bytes that follow; the malformed
  // cases depend on that.
  BinBlockHeader h{type, version, size, alignment, marker, 2, platform};
  Bytes b(sizeof h);
  std::memcpy(b.data(), &h, sizeof h);
  return b;
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes word(uint32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// The constructor refuses a bad header, while a bad chunk is noticed only when a walk reaches it.
// In "chunk beyond the end" the payload starts at 32 and has 8 bytes but claims 9. In "huge chunk"
// 32 + 0xFFFFFFF0 would wrap to 16 in 32 bits and seem to lie inside the block. The 6 trailing
// bytes are too few for a head, so that search just ends without a match.
TEST_F(BinBlockReaderTest, MalformedBlocksAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
    QxResult construct;  // 0: constructs, then every walk must stop safely
    QxResult find;
  } cases[] = {
      {"empty", {}, 0x80002006, 0},
      {"short header", Bytes(23, 0), 0x80002006, 0},
      {"size beyond the buffer", header(32, 0x10000, 40, 4, 1, 1) + word(1) + word(0), 0x80002106, 0},
      {"size below the header", header(32, 0x10000, 20, 4, 1, 1), 0x80002106, 0},
      {"alignment 0", header(32, 0x10000, 24, 0, 1, 1), 0x80002012, 0},
      {"alignment 12", header(32, 0x10000, 24, 12, 1, 1), 0x80002012, 0},
      {"platform 2", header(32, 0x10000, 24, 4, 1, 2), 0x8000210B, 0},
      {"headerless size beyond", header(16, 0x10000, 24, 4, 1, 1) + word(1) + word(0), 0x80002106, 0},
      {"chunk beyond the end", header(32, 0x10000, 40, 4, 1, 1) + word(1) + word(9) + Bytes(8, 0), 0, 0x8000210A},
      {"huge chunk", header(32, 0x10000, 40, 4, 1, 1) + word(1) + word(0xFFFFFFF0) + Bytes(8, 0), 0, 0x8000210A},
      {"trailing bytes", header(32, 0x10000, 30, 4, 1, 1) + Bytes(6, 0), 0, 0x80003654},
  };
  for (const Case& c : cases) {
    // An exact-size copy, so the sanitizer sees any read past the end.
    std::vector<uint8_t> copy(c.bytes);
    BinBlockReader r;
    const QxResult got = BinBlockReader_Con(&r, copy.empty() ? nullptr : copy.data(), copy.size());
    EXPECT_EQ(got, qx::result(c.construct)) << c.what;
    if (got != 0) continue;
    void* payload = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(BinBlockReader_FindChunk(&r, 1, &payload, &size), c.find) << c.what;
    EXPECT_EQ(payload, nullptr) << c.what;
    // The chunks found don't matter here; the walk only has to end without leaving the copy.
    qtest::readChunks(&r);
    BinBlockEditor e;
    // The editor is stricter than the reader: it also refuses the blocks that construct above,
    // including the one with mere trailing bytes.
    EXPECT_NE(BinBlockEditor_ConBlock(&e, copy.data(), copy.size(), 16, 0), 0u) << c.what;
  }
}

TEST_F(BinBlockReaderTest, VersionTable) {
  struct Case {
    uint32_t type, required;
  } cases[] = {{16, 0x10200}, {32, 0x10000}, {256, 0x10000}, {320, 0x10000}, {80, 0x20000},
               {112, 0x20000}, {144, 0x20100}, {160, 0x20100}, {17, 0}, {336, 0}};
  // Types 17 and 336 have no entry, and 0 says so.
  for (const Case& c : cases) EXPECT_EQ(BinBlock_GetRequiredVersion(c.type), c.required) << c.type;
  // Within the same major version an older or equal version passes, so 0x10105 is accepted against
  // 0x10200. The newer 0x10300 and the other major version 0x20000 are not.
  EXPECT_EQ(BinBlock_IsVersionCompatible(0x10105, 0x10200), 1);
  EXPECT_EQ(BinBlock_IsVersionCompatible(0x10200, 0x10200), 1);
  EXPECT_EQ(BinBlock_IsVersionCompatible(0x10300, 0x10200), 0);
  EXPECT_EQ(BinBlock_IsVersionCompatible(0x20000, 0x10200), 0);
}

// Each flag bit switches on one check, and the first that fails decides the result. The foreign
// block fails under 32, 64 and 16 alike, which makes the order visible when they are combined. Its
// size argument of 0 does no harm because the size check, bit 2, is never chosen for it.
TEST_F(BinBlockReaderTest, ValidateRunsTheChosenChecksInOrder) {
  const Bytes host = buildBlock(32, 0x10000, 4, kChunks);
  const Bytes foreign = buildBlock(32, 0x10300, 8, kChunks, true);
  const uint32_t n = uint32_t(host.size());
  struct Case {
    const Bytes* block;
    uint32_t size, type, flags;
    QxResult expected;
  } cases[] = {
      {&host, n, 32, 0x7F, 0},
      {&host, n, 48, 1, 0x80003651},
      {&host, n + 4, 32, 2, 0x80002106},
      {&host, n + 4, 48, 3, 0x80003651},  // type before size
      {&foreign, 0, 32, 32, 0x80003648},
      {&foreign, 0, 32, 64, 0x80003649},
      {&foreign, 0, 32, 16, 0x80003652},
      {&foreign, 0, 32, 4, 0},
      {&foreign, 0, 32, 32 | 64 | 16, 0x80003648},  // version before alignment and order
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BinBlock_Validate(c.block->data(), c.block->size(), c.size, c.type, c.flags), c.expected)
        << c.flags;
  }
  EXPECT_EQ(BinBlock_Validate(nullptr, 0, 0, 0, 0), qx::result(0x80002006));
  // A start address that is off by 2 has its own code, even with no check chosen.
  EXPECT_EQ(BinBlock_Validate(host.data() + 2, host.size() - 2, 0, 0, 0), qx::result(0x80002010));
}

TEST_F(BinBlockReaderTest, NameTableCheck) {
  uint8_t table[32];
  uint32_t used = BinBlock_WriteStringEntry(16, "en-US", table);
  // The second entry starts where the first ended: "en-US" takes 4 + 6 = 10 bytes, rounded to 12,
  // so both together fill 24 of the 32.
  used += BinBlock_WriteStringEntry(17, "other", table + used);
  const Bytes b = buildBlock(96, 0x10000, 4,
                             {{1, "x"}, {kBinBlockNameTableId, std::string(reinterpret_cast<char*>(table), used)}});
  // Only an entry that has the id but a different text gives 5211. An id that isn't listed, or a
  // block without a name table, passes with 0.
  EXPECT_EQ(BinBlock_CheckName(b.data(), b.size(), 16, "en-US"), 0u);
  EXPECT_EQ(BinBlock_CheckName(b.data(), b.size(), 16, "de-DE"), 5211u);
  EXPECT_EQ(BinBlock_CheckName(b.data(), b.size(), 0x10000000, "de-DE"), 5211u);  // id in the other order
  EXPECT_EQ(BinBlock_CheckName(b.data(), b.size(), 18, "de-DE"), 0u);
  const Bytes noTable = buildBlock(96, 0x10000, 4, {{1, "x"}});
  EXPECT_EQ(BinBlock_CheckName(noTable.data(), noTable.size(), 16, "de-DE"), 0u);
  // An entry without its terminator inside the table is not read.
  const Bytes cut = buildBlock(96, 0x10000, 4, {{kBinBlockNameTableId, std::string("\x10\0\0\0abc", 7)}});
  // The explicit length of 7 keeps the zero bytes of the id in the string and leaves out the
  // terminator. The entry is therefore skipped, and the name counts as not listed instead of
  // different.
  EXPECT_EQ(BinBlock_CheckName(cut.data(), cut.size(), 16, "de-DE"), 0u);
}

}  // namespace
