// The bytes of binary blocks, checked against arrays written out by hand.
#include <cstring>

#include "recognizer/framework/binblock.h"
#include "tests/recognizer/framework/binblock_test_support.h"
#include "tests/recognizer/framework/framework_fixture.h"

namespace {

using qtest::Bytes;
using qtest::buildBlock;

class BinBlockFormatTest : public qtest::FrameworkTest {};

// Type 32, version 1.0.0, A = 4, chunk 7 with the payload ABCDE.
const Bytes kOneChunk = {
    0x20, 0, 0, 0,  0, 0, 1, 0,  40, 0, 0, 0,  4, 0,  1, 0,  2, 0, 0, 0,  1, 0, 0, 0,  // header
    7, 0, 0, 0,     5, 0, 0, 0,                                                      // chunk head at 24
    'A', 'B', 'C', 'D', 'E', 0xAA, 0xAA, 0xAA,                                       // payload at 32
};

// The same block written in the other byte order.
const Bytes kOneChunkForeign = {
    0, 0, 0, 0x20,  0, 1, 0, 0,  0, 0, 0, 40,  0, 4,  0, 1,  0, 0, 0, 2,  0, 0, 0, 1,
    0, 0, 0, 7,     0, 0, 0, 5,
    'A', 'B', 'C', 'D', 'E', 0xAA, 0xAA, 0xAA,
};

// Type 16 version 1.0.0 stores the size without the header: 12, not 36.
const Bytes kHeaderless = {
    16, 0, 0, 0,  0, 0, 1, 0,  12, 0, 0, 0,  4, 0,  1, 0,  2, 0, 0, 0,  1, 0, 0, 0,
    3, 0, 0, 0,   4, 0, 0, 0,  'w', 'x', 'y', 'z',
};

// The length field keeps the true 5 while the payload is filled up with 0xAA to 8, which gives 24
// + 8 + 8 = 40 bytes.
TEST_F(BinBlockFormatTest, OneChunkHostOrder) {
  EXPECT_EQ(buildBlock(32, 0x10000, 4, {{7, "ABCDE"}}), kOneChunk);
}

// Only the numbers change their byte order; payload and padding stay as they are.
TEST_F(BinBlockFormatTest, OneChunkForeignOrder) {
  EXPECT_EQ(buildBlock(32, 0x10000, 4, {{7, "ABCDE"}}, true), kOneChunkForeign);
}

TEST_F(BinBlockFormatTest, HeaderlessSizeRule) {
  EXPECT_EQ(buildBlock(16, 0x10000, 4, {{3, "wxyz"}}), kHeaderless);
  // Any other version of type 16 counts the header.
  Bytes v12 = buildBlock(16, 0x10200, 4, {{3, "wxyz"}});
  // All 36 bytes are counted here: 24 of header, 8 of chunk head and 4 of payload.
  ASSERT_EQ(v12.size(), 36u);
  EXPECT_EQ(v12[8], 36);
}

TEST_F(BinBlockFormatTest, WideAlignmentPadsHeaderHeadAndPayload) {
  const Bytes b = buildBlock(48, 0x10000, 16, {{9, "ABCDE"}, {10, ""}});
  // header 24 -> 32, head 8 -> 16: chunk at 32, payload at 48 + 16 bytes, empty chunk at 64.
  ASSERT_EQ(b.size(), 80u);
  EXPECT_EQ(b[8], 80);
  EXPECT_EQ(b[12], 16);
  EXPECT_EQ(b[32], 9);
  EXPECT_EQ(b[36], 5);
  EXPECT_EQ(std::string(b.begin() + 48, b.begin() + 53), "ABCDE");
  // The 11 bytes after the text bring the payload to 16, and the recorded length of 5 keeps them
  // out of what a reader returns.
  for (int i = 53; i < 64; ++i) EXPECT_EQ(b[i], 0xAA) << i;
  EXPECT_EQ(b[64], 10);
  EXPECT_EQ(b[68], 0);
}

TEST_F(BinBlockFormatTest, BufferEditorWritesTheSameBytes) {
  alignas(8) uint8_t buffer[64];
  // A known filler makes a stray write visible: the block ends at 40, so byte 40 must still hold
  // 0x55 at the end.
  std::memset(buffer, 0x55, sizeof buffer);
  BinBlockEditor editor;
  ASSERT_EQ(BinBlockEditor_ConBuffer(&editor, buffer, sizeof buffer, 4, 32, 0x10000), 0u);
  void* payload = nullptr;
  ASSERT_EQ(BinBlockEditor_AddChunk(&editor, 7, &payload, 5), 0u);
  // The payload lies directly in the caller's buffer, behind the 24-byte header and the 8-byte
  // head.
  EXPECT_EQ(payload, buffer + 32);
  std::memcpy(payload, "ABCDE", 5);
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(BinBlockEditor_Finish(&editor, &block, &size), 0u);
  // Finish hands back the caller's own buffer, so there is nothing to free.
  EXPECT_EQ(block, buffer);
  EXPECT_EQ(Bytes(buffer, buffer + size), kOneChunk);
  EXPECT_EQ(buffer[40], 0x55);  // nothing written past the block
  EXPECT_EQ(BinBlockEditor_Term(&editor), 0u);
}

// Payloads of 5, 0 and 17 bytes cover padding, an empty chunk and one that passes a 16-byte step.
// At alignment 16 they take 32 + 16 + 48 = 96 bytes, and with the header 128; at 4 the total is 24
// + 16 + 8 + 28 = 76.
TEST_F(BinBlockFormatTest, SizeCalculatorMatchesTheFinishedBlock) {
  for (uint32_t alignment : {4u, 8u, 16u}) {
    BinBlockSizeCalc calc;
    ASSERT_EQ(BinBlockSizeCalc_Con(&calc, alignment), 0u);
    BinBlockSizeCalc_AddChunk(&calc, 5);
    BinBlockSizeCalc_AddChunk(&calc, 0);
    BinBlockSizeCalc_AddChunk(&calc, 17);
    const Bytes b = buildBlock(64, 0x10000, alignment, {{1, "12345"}, {2, ""}, {3, std::string(17, 'q')}});
    EXPECT_EQ(BinBlockSizeCalc_GetTotalSize(&calc), b.size()) << alignment;
    // The header is padded too: 24 is already a multiple of 4 and 8, but grows to 32 at alignment
    // 16.
    EXPECT_EQ(BinBlockSizeCalc_GetChunksSize(&calc), b.size() - (alignment == 16 ? 32u : 24u)) << alignment;
  }
  BinBlockSizeCalc bad;
  EXPECT_EQ(BinBlockSizeCalc_Con(&bad, 0), qx::result(0x80002012));
}

TEST_F(BinBlockFormatTest, StringEntries) {
  uint8_t entry[12];
  std::memset(entry, 0xEE, sizeof entry);
  // An entry is a 4-byte id and the text with its terminator, rounded up to 4: "abc" takes 4 + 4 =
  // 8, while "abcd" takes 4 + 5 = 9 and so 12.
  EXPECT_EQ(BinBlock_WriteStringEntry(16, "abc", entry), 8u);
  EXPECT_EQ(Bytes(entry, entry + 8), (Bytes{16, 0, 0, 0, 'a', 'b', 'c', 0}));
  // Without a destination only the needed size is returned, so a caller can measure first.
  EXPECT_EQ(BinBlock_WriteStringEntry(16, "abcd", nullptr), 12u);
  EXPECT_EQ(BinBlock_WriteStringEntry(16, nullptr, entry), 0u);
  uint32_t id = 0;
  const char* text = nullptr;
  // The return value is the distance to the next entry; 0 means that nothing was read, as with the
  // null id pointer below.
  EXPECT_EQ(BinBlock_ReadStringEntry(entry, &id, &text), 8u);
  EXPECT_EQ(id, 16u);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(BinBlock_ReadStringEntry(entry, nullptr, &text), 0u);
}

}  // namespace
