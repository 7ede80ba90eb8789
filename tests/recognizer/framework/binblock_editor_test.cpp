// Building and extending binary blocks with the editor.
#include <cstring>

#include "platform/plat_faults.h"
#include "recognizer/framework/binblock.h"
#include "tests/recognizer/framework/binblock_test_support.h"
#include "tests/recognizer/framework/framework_fixture.h"

namespace {

using qtest::Bytes;
using qtest::buildBlock;
using qtest::Chunk;

// The tests share one pattern: construct an editor, add chunks, finish, and compare what a
// separate reader finds with the chunks that went in.
class BinBlockEditorTest : public qtest::FrameworkTest {
 protected:
  // Finishes an editor and reads the block back.
  std::vector<Chunk> finishAndRead(BinBlockEditor* e, Bytes* bytes = nullptr) {
    // The block stays null if Finish fails, and the result is then an empty list. The block isn't
    // freed here: where the editor allocated it, the test must fetch it from e->reader.block and
    // free it itself.
    void* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(binblock::editorSlots(e).Finish(e, &block, &size), 0u);
    if (!block) return {};
    BinBlockReader r;
    EXPECT_EQ(BinBlockReader_Con(&r, block, size), 0u);
    std::vector<Chunk> chunks = qtest::readChunks(&r);
    if (bytes) bytes->assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
    return chunks;
  }
};

// AddChunk reserves the space and the caller fills it through the returned pointer. A failed
// ASSERT leaves only this helper, so the test goes on to its own checks.
void add(BinBlockEditor* e, uint32_t id, const std::string& text) {
  void* payload = nullptr;
  ASSERT_EQ(BinBlockEditor_AddChunk(e, id, &payload, uint32_t(text.size())), 0u);
  std::memcpy(payload, text.data(), text.size());
}

TEST_F(BinBlockEditorTest, CreatedThroughTheObjectModel) {
  void* object = HeapObject__Alloc(OOC_GetHeap(), sizeof(BinBlockEditor));
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(BinBlockEditor_ConNew(object, 0, 4, 64, 0x10000), 0u);
  EXPECT_EQ(OOC_IsInstanceOf(object, "BinBlockReader"), 1);
  auto* e = static_cast<BinBlockEditor*>(object);
  add(e, 1, "abc");
  void* payload = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(binblock::readerSlots(e).FindChunk(e, 1, &payload, &size), 0u);  // the editor's own records
  EXPECT_EQ(size, 3u);
  // An editor that isn't finished reports a missing id with 0x80002014, whereas a plain reader
  // gives 0x80003654.
  EXPECT_EQ(binblock::readerSlots(e).FindChunk(e, 2, &payload, &size), qx::result(0x80002014));
  BinBlockHeader h;
  // The header can be read before Finish; platform 1 comes from the constructor, as no argument
  // here sets it.
  ASSERT_EQ(binblock::readerSlots(e).GetHeader(e, &h), 0u);
  EXPECT_EQ(h.type, 64u);
  EXPECT_EQ(h.platform, 1u);
  void* block = nullptr;
  ASSERT_EQ(binblock::editorSlots(e).Finish(e, &block, &size), 0u);
  EXPECT_EQ(BinBlockReader_GetSize(e), size);  // the editor reads its finished block
  EXPECT_EQ(HeapObject__Delete(object), 0u);
  // The finished block belongs to the caller and outlives the editor, so it is freed separately
  // after the Delete.
  heap_Free(OOC_GetHeap(), block);
}

// Alignments 0 and 6 are refused with one code, unusable memory with another. The 20-byte buffer
// fails because it can't even hold the 24-byte header.
TEST_F(BinBlockEditorTest, ConstructorsRefuseBadArguments) {
  BinBlockEditor e;
  uint8_t small[20];
  EXPECT_EQ(BinBlockEditor_ConNew(&e, 0, 0, 32, 0x10000), qx::result(0x80002012));
  EXPECT_EQ(BinBlockEditor_ConNew(&e, 0, 6, 32, 0x10000), qx::result(0x80002012));
  EXPECT_EQ(BinBlockEditor_ConBuffer(&e, nullptr, 100, 4, 32, 0x10000), qx::result(0x80002006));
  EXPECT_EQ(BinBlockEditor_ConBuffer(&e, small, sizeof small, 4, 32, 0x10000), qx::result(0x80002006));
  EXPECT_EQ(BinBlockEditor_ConBlock(&e, nullptr, 0, 0, 0), qx::result(0x80002006));
}

// The header and one chunk head take 24 + 8 = 32 of the 48 bytes, which leaves 16 for a payload,
// so 17 is one too many. The refusal must use up nothing, as the 12-byte chunk that follows still
// has to fit.
TEST_F(BinBlockEditorTest, FullFixedBufferRefusesThenTakesASmallerChunk) {
  alignas(8) uint8_t buffer[48];
  BinBlockEditor e;
  ASSERT_EQ(BinBlockEditor_ConBuffer(&e, buffer, sizeof buffer, 4, 32, 0x10000), 0u);
  void* payload = nullptr;
  EXPECT_EQ(BinBlockEditor_AddChunk(&e, 1, &payload, 17), qx::result(0x8000200A));
  EXPECT_EQ(payload, nullptr);
  add(&e, 2, "0123456789ab");  // 24 + 8 + 12 = 44
  // Only 4 bytes are left after 44, so even an empty chunk fails for want of its 8-byte head.
  EXPECT_EQ(BinBlockEditor_AddChunk(&e, 3, &payload, 0), qx::result(0x8000200A));
  EXPECT_EQ(finishAndRead(&e), (std::vector<Chunk>{{2, "0123456789ab"}}));
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
}

TEST_F(BinBlockEditorTest, ChunkTakingTheRestOfTheBuffer) {
  alignas(8) uint8_t buffer[64];
  BinBlockEditor e;
  ASSERT_EQ(BinBlockEditor_ConBufferEx(&e, buffer, sizeof buffer, 4, 256, 0, 2, 1, 0x10000), 0u);
  add(&e, 1, "ab");
  void* payload = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(BinBlockEditor_AddChunkRest(&e, 256, &payload, &size), 0u);
  // The 12 is the first chunk: 8 bytes of head and "ab" padded from 2 to 4. The last 8 is the head
  // of this chunk, so 20 bytes remain for its payload.
  EXPECT_EQ(size, 64u - 24 - 12 - 8);
  std::memset(payload, 'r', size);
  // The previous call took all that was left, so a second one finds no room.
  EXPECT_EQ(BinBlockEditor_AddChunkRest(&e, 257, &payload, &size), qx::result(0x8000200A));
  Bytes bytes;
  const std::vector<Chunk> chunks = finishAndRead(&e, &bytes);
  EXPECT_EQ(bytes.size(), 64u);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1].payload, std::string(20, 'r'));
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
  // Created with a buffer size of 0, this editor has no fixed space whose rest could be given out,
  // so the call is refused with a code different from that of a full buffer.
  BinBlockEditor apart;
  ASSERT_EQ(BinBlockEditor_ConNew(&apart, 0, 4, 256, 0x10000), 0u);
  EXPECT_EQ(BinBlockEditor_AddChunkRest(&apart, 1, &payload, &size), qx::result(0x8000210E));
  EXPECT_EQ(BinBlockEditor_Term(&apart), 0u);
}

// The 1 after the type selects the foreign byte order, which is why the expected block is built
// with true as its last argument.
TEST_F(BinBlockEditorTest, OwnBufferIsShrunkByFinish) {
  BinBlockEditor e;
  ASSERT_EQ(BinBlockEditor_ConNewEx(&e, 200, 4, 96, 1, 2, 1, 0x10000), 0u);
  add(&e, 1, "abc");
  add(&e, 2, "defgh");
  Bytes bytes;
  EXPECT_EQ(finishAndRead(&e, &bytes), (std::vector<Chunk>{{1, "abc"}, {2, "defgh"}}));
  // The 200 bytes asked for shrink to 52: the header, "abc" as 8 + 4 and "defgh" as 8 + 8.
  EXPECT_EQ(bytes.size(), 24u + 12 + 16);
  EXPECT_EQ(bytes, buildBlock(96, 0x10000, 4, {{1, "abc"}, {2, "defgh"}}, true));
  // The pointer has to be fetched before Term. After Finish the block is no longer the editor's to
  // release, so the test frees it.
  void* block = const_cast<unsigned char*>(e.reader.block);
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
  heap_Free(OOC_GetHeap(), block);
}

TEST_F(BinBlockEditorTest, UnfinishedOwnBufferIsReleasedByTerm) {
  BinBlockEditor e;
  ASSERT_EQ(BinBlockEditor_ConNew(&e, 64, 4, 96, 0x10000), 0u);
  add(&e, 1, "abc");
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);  // the sanitizer build reports a leak otherwise
}

// Only the first chunk with the id goes: of 1, 2, 1 the "a" is removed and the later "c" stays in
// its place. A chunk added afterwards goes to the end.
TEST_F(BinBlockEditorTest, RemoveChunk) {
  BinBlockEditor e;
  ASSERT_EQ(BinBlockEditor_ConNew(&e, 0, 4, 32, 0x10000), 0u);
  add(&e, 1, "a");
  add(&e, 2, "b");
  add(&e, 1, "c");
  EXPECT_EQ(BinBlockEditor_RemoveChunk(&e, 1), 0u);
  EXPECT_EQ(BinBlockEditor_RemoveChunk(&e, 5), qx::result(0x80002014));
  add(&e, 3, "d");
  EXPECT_EQ(finishAndRead(&e), (std::vector<Chunk>{{2, "b"}, {1, "c"}, {3, "d"}}));
  void* block = const_cast<unsigned char*>(e.reader.block);
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
  heap_Free(OOC_GetHeap(), block);

  alignas(8) uint8_t buffer[64];
  // The same variable can be constructed anew because Term has ended its first use. An editor
  // working in a caller's buffer refuses removal, even of its only chunk.
  ASSERT_EQ(BinBlockEditor_ConBuffer(&e, buffer, sizeof buffer, 4, 32, 0x10000), 0u);
  add(&e, 1, "a");
  EXPECT_EQ(BinBlockEditor_RemoveChunk(&e, 1), qx::result(0x8000210E));
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
}

TEST_F(BinBlockEditorTest, FailedAddLeavesTheEditorUnchanged) {
  BinBlockEditor e;
  ASSERT_EQ(BinBlockEditor_ConNew(&e, 0, 4, 32, 0x10000), 0u);
  add(&e, 1, "a");
  void* payload = nullptr;
  // The count starts at this call, so 2 lets the record be allocated and fails the payload. The
  // record must then be undone, or an extra chunk 2 would show up in the finished block.
  plat::faults::failAllocation(2);  // the payload, after the record
  EXPECT_EQ(BinBlockEditor_AddChunk(&e, 2, &payload, 4), qx::result(0x8000200A));
  plat::faults::failAllocation(1);  // the record
  EXPECT_EQ(BinBlockEditor_AddChunk(&e, 2, &payload, 4), qx::result(0x8000200A));
  EXPECT_EQ(finishAndRead(&e), (std::vector<Chunk>{{1, "a"}}));
  void* block = const_cast<unsigned char*>(e.reader.block);
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
  heap_Free(OOC_GetHeap(), block);
}

// Covers both byte orders, with and without extra room, and with the alignment kept or changed.
// The byte order of the original must survive in each case.
TEST_F(BinBlockEditorTest, ExtendsAnExistingBlock) {
  const std::vector<Chunk> start = {{1, "abcde"}, {2, "xy"}};
  struct Case {
    bool foreign;
    uint32_t extra, alignment;
  } cases[] = {{false, 0, 0}, {false, 64, 0}, {false, 64, 16}, {true, 64, 4}, {true, 0, 8}, {false, 64, 8}};
  for (const Case& c : cases) {
    const Bytes original = buildBlock(48, 0x10000, 4, start, c.foreign);
    BinBlockEditor e;
    ASSERT_EQ(BinBlockEditor_ConBlock(&e, original.data(), original.size(), c.extra, c.alignment), 0u);
    add(&e, 3, "new");
    Bytes bytes;
    EXPECT_EQ(finishAndRead(&e, &bytes), (std::vector<Chunk>{{1, "abcde"}, {2, "xy"}, {3, "new"}}))
        << c.extra << " " << c.alignment;
    // Alignment 0 keeps that of the original, which is 4. A new one lays out the old chunks again:
    // the result is 24 + 16 + 12 + 12 = 64 bytes at alignment 4, but 24 + 16 + 16 + 16 = 72 at 8.
    const uint32_t alignment = c.alignment ? c.alignment : 4;
    EXPECT_EQ(bytes, buildBlock(48, 0x10000, alignment, {{1, "abcde"}, {2, "xy"}, {3, "new"}}, c.foreign))
        << c.extra << " " << c.alignment;
    void* block = const_cast<unsigned char*>(e.reader.block);
    EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
    heap_Free(OOC_GetHeap(), block);
  }
}

// The size stored for this type and version leaves out the header, so it must grow from 12 to 24
// while the whole block grows from 36 to 48 bytes.
TEST_F(BinBlockEditorTest, ExtendsAHeaderlessBlock) {
  const Bytes original = buildBlock(16, 0x10000, 4, {{3, "wxyz"}});
  BinBlockEditor e;
  ASSERT_EQ(BinBlockEditor_ConBlock(&e, original.data(), original.size(), 16, 0), 0u);
  add(&e, 4, "ab");
  Bytes bytes;
  finishAndRead(&e, &bytes);
  EXPECT_EQ(bytes, buildBlock(16, 0x10000, 4, {{3, "wxyz"}, {4, "ab"}}));
  void* block = const_cast<unsigned char*>(e.reader.block);
  EXPECT_EQ(BinBlockEditor_Term(&e), 0u);
  heap_Free(OOC_GetHeap(), block);
}

}  // namespace
