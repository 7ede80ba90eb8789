/*
 * Builds small chunked blocks, with the editor or by hand from raw words, and checks what the
 * reader makes of them: finds, walks, both byte orders and damaged input. The heap is set first,
 * then Con, then the other calls; an editor needs Finish before its block has a final size, and
 * Term comes after that. Blocks are cut to their exact length, so that a read past the end leaves
 * the vector. The last tests cover required versions, the room in an editor and the size
 * calculator, whose sums must agree with what the editor writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognizer/ce5/framework/binblock.h"
#include "runtime/qx_heap.h"
#include "tests/runtime/resource_fixture.h"

namespace {

class Ce5BinBlockTest : public qtest::OpenHeapTest {
 protected:
  // A block of the given type with chunks 7 ("abc") and 9 (8 bytes), in a
  // buffer of exactly its size.
  std::vector<uint8_t> twoChunks(uint32_t type = 64, int foreign = 0, uint32_t platform = 1) {
    // Larger than the 52 bytes needed; the resize at the end cuts it down. The editor writes
    // straight into this memory, so the vector must not be reallocated while the editor is in use.
    std::vector<uint8_t> buffer(256);
    BinBlockEditor e;
    e.reader.heapObject.heap = heap;
    EXPECT_EQ(BinBlockEditor_ConBufferEx(&e, buffer.data(), uint32_t(buffer.size()), 4, type, foreign, 2, platform,
                                         0x10000),
              0u);
    void* p = nullptr;
    EXPECT_EQ(BinBlockEditor_AddChunk(&e, 7, &p, 3), 0u);
    std::memcpy(p, "abc", 3);
    EXPECT_EQ(BinBlockEditor_AddChunk(&e, 9, &p, 8), 0u);
    std::memset(p, 0x55, 8);
    void* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(BinBlockEditor_Finish(&e, &block, &size), 0u);
    EXPECT_EQ(block, buffer.data());
    EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
    // Shrinking a vector keeps the bytes before the cut, and size counts the padding after "abc"
    // too.
    buffer.resize(size);
    return buffer;
  }

  // Con takes no heap argument, so the heap has to be in place before it is called.
  BinBlockReader reader() {
    BinBlockReader r;
    r.heapObject.heap = heap;
    return r;
  }
};

TEST_F(Ce5BinBlockTest, WrittenBlockReadsBackInBothByteOrders) {
  for (int foreign : {0, 1}) {
    std::vector<uint8_t> block = twoChunks(64, foreign);
    // Header, head of chunk 7, "abc" padded from 3 to 4 bytes, head of chunk 9 and its data: 52 in
    // all.
    EXPECT_EQ(block.size(), 24u + 8 + 4 + 8 + 8);
    BinBlockReader r = reader();
    ASSERT_EQ(BinBlockReader_Con(&r, block.data(), block.size()), 0u);
    EXPECT_EQ(BinBlockReader_IsForeignOrder(&r), foreign);
    EXPECT_EQ(BinBlockReader_GetType(&r), 64u);
    EXPECT_EQ(BinBlockReader_GetSize(&r), block.size());
    void* p = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(BinBlockReader_FindChunk(&r, 7, &p, &size), 0u);
    // The size is the 3 bytes asked for, though the data takes up 4 in the block.
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    EXPECT_EQ(static_cast<uint8_t*>(p)[3], 0xAA);  // padding
    // Absent, though 8 lies between two ids that exist: a find needs the exact id.
    EXPECT_EQ(BinBlockReader_FindChunk(&r, 8, &p, &size), qx::result(0x80002014));
    EXPECT_EQ(BinBlockReader_HasChunk(&r, 9), 1);
    // The walk sees both chunks, then reports the end.
    uint32_t id = 0;
    ASSERT_EQ(BinBlockReader_Rewind(&r), 0u);
    ASSERT_EQ(BinBlockReader_NextChunk(&r, &id, &size, &p), 0u);
    EXPECT_EQ(id, 7u);
    ASSERT_EQ(BinBlockReader_NextChunk(&r, &id, &size, &p), 0u);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(BinBlockReader_NextChunk(&r, &id, &size, &p), qx::result(0x80002014));
    EXPECT_EQ(BinBlockReader_Term(&r), 0u);
  }
}

TEST_F(Ce5BinBlockTest, OpeningChecksNeitherPlatformNorVersion) {
  std::vector<uint8_t> block = twoChunks(128, 0, 7);
  BinBlockReader r = reader();
  EXPECT_EQ(BinBlockReader_Con(&r, block.data(), block.size()), 0u);
  uint32_t platform = 0;
  // A null pointer skips the output that is not wanted.
  BinBlockReader_GetEncoding(&r, &platform, nullptr);
  EXPECT_EQ(platform, 7u);
  EXPECT_EQ(BinBlockReader_Con(&r, nullptr, 0), qx::result(0x80002006));
  // Ten bytes cannot hold the 24 of a header; this gets the same code as no block at all.
  EXPECT_EQ(BinBlockReader_Con(&r, block.data(), 10), qx::result(0x80002006));
}

TEST_F(Ce5BinBlockTest, ChunksPastTheGivenLengthAreNeverRead) {
  std::vector<uint8_t> block = twoChunks();
  // The header still claims the whole block; only the first chunk is given.
  BinBlockReader r = reader();
  // 36 bytes: exactly the header, the head of chunk 7 and its padded data, against the 52 in the
  // header.
  ASSERT_EQ(BinBlockReader_Con(&r, block.data(), 24 + 8 + 4), 0u);
  void* p = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(BinBlockReader_FindChunk(&r, 7, &p, &size), 0u);
  EXPECT_NE(BinBlockReader_FindChunk(&r, 9, &p, &size), 0u);
  // A chunk head whose size runs past the end.
  BinBlockReader cut = reader();
  // 34 bytes: the head of chunk 7 is whole and announces 3 bytes, but only 2 are left.
  ASSERT_EQ(BinBlockReader_Con(&cut, block.data(), 24 + 8 + 2), 0u);
  EXPECT_EQ(BinBlockReader_FindChunk(&cut, 7, &p, &size), qx::result(0x8000210A));
}

// Host-order bytes of a header and of words after it.
std::vector<uint8_t> header(uint32_t type, uint32_t size, uint16_t alignment, std::initializer_list<uint32_t> words) {
  const BinBlockHeader h{type, 0x10000, size, alignment, 1, 2, 1};
  std::vector<uint8_t> b(sizeof h + 4 * words.size());
  std::memcpy(b.data(), &h, sizeof h);
  size_t at = sizeof h;
  for (uint32_t w : words) {
    std::memcpy(b.data() + at, &w, 4);
    at += 4;
  }
  return b;
}

// Opening reads only the marker, so the other header fields are met by the
// walks: each stops inside the bytes given, with not found or a bad chunk.
TEST_F(Ce5BinBlockTest, MalformedBlocksStopEveryWalk) {
  const QxResult none = qx::result(0x80002014), bad = qx::result(0x8000210A);
  // The find looks for chunk 1. The alignment rows and the size below the header do contain it,
  // yet give not found, since such a header allows no walk. The two size 400 rows hold only chunk
  // 2, and the walk must end at byte 32. A chunk of 9 bytes with 8 left is bad. So is the huge
  // one: its end, 32 + 0xFFFFFFF0, would wrap to 16 in 32 bits and seem to lie inside the block.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    QxResult find;
  } cases[] = {
      {"alignment 0", header(32, 40, 0, {1, 0, 0, 0}), none},
      {"alignment 12", header(32, 40, 12, {1, 0, 0, 0}), none},
      {"size below the header", header(32, 20, 4, {1, 0}), none},
      {"size beyond the bytes", header(32, 400, 4, {2, 0}), none},
      {"headerless size beyond the bytes", header(16, 400, 4, {2, 0}), none},
      {"chunk beyond the end", header(32, 40, 4, {1, 9, 0, 0}), bad},
      {"huge chunk", header(32, 40, 4, {1, 0xFFFFFFF0, 0, 0}), bad},
      {"a chunk head cut short", header(32, 40, 4, {2}), none},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> copy = c.bytes;  // exactly its size, for the sanitizer
    BinBlockReader r = reader();
    ASSERT_EQ(BinBlockReader_Con(&r, copy.data(), copy.size()), 0u) << c.what;
    // Both outputs start out neither null nor zero, to show that a failed find clears them.
    void* p = &r;
    uint32_t size = 7;
    EXPECT_EQ(BinBlockReader_FindChunk(&r, 1, &p, &size), c.find) << c.what;
    EXPECT_EQ(p, nullptr) << c.what;
    EXPECT_EQ(size, 0u) << c.what;
    uint32_t id = 0;
    // The cap turns an endless walk into a failure instead of a hang. A sound walk cannot reach 4:
    // at most 40 bytes are given, and the 16 after the header hold two empty chunks.
    int chunks = 0;
    ASSERT_EQ(BinBlockReader_Rewind(&r), 0u);
    while (BinBlockReader_NextChunk(&r, &id, &size, &p) == 0 && chunks < 4) ++chunks;
    EXPECT_LT(chunks, 4) << c.what;
    EXPECT_NE(BinBlockReader_NextChunk(&r, &id, &size, &p), 0u) << c.what;  // the walk stays ended
    EXPECT_EQ(BinBlockReader_Term(&r), 0u);
  }
}

TEST_F(Ce5BinBlockTest, RequiredVersions) {
  EXPECT_EQ(BinBlock_GetRequiredVersion(16), 0x00010001u);
  EXPECT_EQ(BinBlock_GetRequiredVersion(64), 0x00010000u);
  EXPECT_EQ(BinBlock_GetRequiredVersion(112), 0x00010000u);
  EXPECT_EQ(BinBlock_GetRequiredVersion(80), 0x00020000u);
  // Type 128 gives 0, and yet a block of that type opens, as the platform test shows.
  EXPECT_EQ(BinBlock_GetRequiredVersion(128), 0u);
  // A higher number is not enough: for type 96, 0x00010100 fails where 0x00010000 passes.
  EXPECT_FALSE(BinBlock_IsVersionCompatible(0x00010100, BinBlock_GetRequiredVersion(96)));
  EXPECT_TRUE(BinBlock_IsVersionCompatible(0x00010000, BinBlock_GetRequiredVersion(96)));
}

TEST_F(Ce5BinBlockTest, EditorLimits) {
  uint8_t buffer[48];
  BinBlockEditor e;
  e.reader.heapObject.heap = heap;
  EXPECT_EQ(BinBlockEditor_ConBuffer(&e, buffer, sizeof buffer, 0, 64, 0x10000), qx::result(0x80002012));
  // Term follows the refused Con as well, before the same editor is set up again.
  BinBlockEditor_Term(&e);
  ASSERT_EQ(BinBlockEditor_ConBuffer(&e, buffer, sizeof buffer, 4, 64, 0x10000), 0u);
  void* p = nullptr;
  // 48 less the header and one head leaves 16, so 17 is one byte too many. The editor stays
  // usable: the next add succeeds.
  EXPECT_EQ(BinBlockEditor_AddChunk(&e, 1, &p, 17), qx::result(0x8000200A));  // full
  ASSERT_EQ(BinBlockEditor_AddChunk(&e, 1, &p, 4), 0u);
  EXPECT_EQ(BinBlockEditor_RemoveChunk(&e, 2), qx::result(0x8000210E));  // only the last one
  EXPECT_EQ(BinBlockEditor_RemoveChunk(&e, 1), 0u);
  uint32_t rest = 0;
  ASSERT_EQ(BinBlockEditor_AddChunkRest(&e, 3, &p, &rest), 0u);
  // The removed chunk gave its room back. Had it kept its 12 bytes, only 4 would be left here.
  EXPECT_EQ(rest, 48u - 24 - 8);
  EXPECT_EQ(BinBlockEditor_FindChunk(&e, 3, &p, &rest), 0u);
  EXPECT_EQ(BinBlockEditor_FindChunk(&e, 1, &p, &rest), qx::result(0x80002014));
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);

  // A heap editor has no fixed buffer to fill; its block is the caller's.
  ASSERT_EQ(BinBlockEditor_ConNew(&e, 16, 4, 32, 0x10000), 0u);  // room for one head and 8 bytes
  EXPECT_EQ(BinBlockEditor_AddChunkRest(&e, 3, &p, &rest), qx::result(0x8000210E));
  ASSERT_EQ(BinBlockEditor_AddChunk(&e, 5, &p, 8), 0u);
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(BinBlockEditor_Finish(&e, &block, &size), 0u);
  BinBlockHeader h{};
  EXPECT_EQ(BinBlockEditor_GetHeader(&e, &h), 0u);
  EXPECT_EQ(h.platform, 0u);  // built into the text-to-speech server, whose blocks carry 0
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
  // 24 for the header, 8 for the head and 8 of data: the 16 asked for in ConNew leave out the
  // header.
  EXPECT_EQ(size, 40u);
  // The block outlives Term and goes back to the heap that was given to the editor.
  heap_Free(heap, block);
}

TEST_F(Ce5BinBlockTest, SizeCalculatorMatchesTheEditor) {
  BinBlockSizeCalc c;
  c.heapObject.heap = heap;
  ASSERT_EQ(BinBlockSizeCalc_Con(&c, 4), 0u);
  // The same sizes in the same order as twoChunks: (8 + 4) + (8 + 8) = 28, and 52 with the header.
  BinBlockSizeCalc_AddChunk(&c, 3);
  BinBlockSizeCalc_AddChunk(&c, 8);
  EXPECT_EQ(BinBlockSizeCalc_GetTotalSize(&c), twoChunks().size());
  EXPECT_EQ(BinBlockSizeCalc_GetChunksSize(&c), twoChunks().size() - 24);
  EXPECT_EQ(BinBlockSizeCalc_Con(&c, 3), qx::result(0x80002012));
}

}  // namespace
