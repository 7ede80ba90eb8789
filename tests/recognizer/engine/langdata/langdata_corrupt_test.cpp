/*
 * Checks that langdata_Open accepts the sample language data and answers null once the bytes are
 * damaged. The damage is done at two levels. Most cases edit the chunk list and then have the
 * block written from it, so a single table is wrong inside a freshly built block; the other tests
 * cut or patch the finished bytes. Blocks go through the fixture's openBytes, or straight to
 * langdata_Open where the exact pointer matters.
 */
#include <cstring>
#include <functional>

#include "tools/fixtures/samples.h"
#include "tests/recognizer/engine/langdata/langdata_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fixtures::RawChunk;
using Chunks = std::vector<RawChunk>;

class LangDataCorrupt : public ldtest::LangDataTest {};

// Returns a reference into the list, so a caller's edit lands in the chunk itself. The list must
// not be empty, because a missing id records a failure and falls back to the first chunk.
RawChunk& find(std::vector<RawChunk>& chunks, uint32_t id) {
  for (RawChunk& c : chunks) {
    if (c.id == id) return c;
  }
  ADD_FAILURE() << "no chunk " << id;
  return chunks.front();
}
std::vector<uint8_t>& sub(Chunks& c, uint32_t id, uint32_t subId) { return find(find(c, id).subChunks, subId).bytes; }
std::vector<uint8_t>& top(Chunks& c, uint32_t id) { return find(c, id).bytes; }
// Copies in host byte order and needs no alignment. The caller must keep at + 2 within the vector.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// The baseline for the refusals below: if the untouched sample did not open, a null result there
// would prove nothing.
TEST_F(LangDataCorrupt, TheFullDescriptionOpens) {
  LangData* ld = open(fixtures::sampleLangData());
  ASSERT_NE(ld, nullptr);
  EXPECT_EQ(ld->slots.warpTables(ld)->defaultClass, 1u);
  EXPECT_NE(ld->slots.mixtureTable[0](ld), nullptr);
}

TEST_F(LangDataCorrupt, EveryTruncationIsRefused) {
  const std::vector<uint8_t> block = fixtures::writeLangData(fixtures::sampleLangData());
  for (size_t length = 0; length < block.size(); ++length) {
    // A copy of exactly `length` bytes, so that the sanitizer sees every overread.
    const std::vector<uint8_t> cut(block.begin(), block.begin() + length);
    // An empty vector may have a null or a non-null data(), so length 0 passes null explicitly and
    // the case is the same on each library.
    EXPECT_EQ(langdata_Open(qtest::objectHeap(), cut.empty() ? nullptr : cut.data(), cut.size()), nullptr) << length;
  }
}

// Offsets count bytes over 16-bit words. In the group lists 0x702, byte 4 is word 2, a bound; byte
// 6 is word 3, the first group member; byte 20 is word 10, an entry member.
TEST_F(LangDataCorrupt, InconsistentTablesAreRefused) {
  const struct {
    const char* what;
    std::function<void(Chunks&)> change;
  } cases[] = {
      {"language block short", [](Chunks& c) { top(c, 0x001).resize(100); }},
      {"rate chunk short", [](Chunks& c) { top(c, 0x200).resize(4); }},
      {"scorer scale short", [](Chunks& c) { top(c, 0x280).resize(2); }},
      {"inventory short", [](Chunks& c) { sub(c, 0x700, 0x701).resize(60); }},
      {"group lists short", [](Chunks& c) { sub(c, 0x700, 0x702).resize(10); }},
      {"group bound beyond the members", [](Chunks& c) { put16(sub(c, 0x700, 0x702), 4, 9); }},
      {"group member beyond the states", [](Chunks& c) { put16(sub(c, 0x700, 0x702), 6, 3); }},
      {"entry member beyond the groups", [](Chunks& c) { put16(sub(c, 0x700, 0x702), 20, 2); }},
      {"component counts disagree", [](Chunks& c) { sub(c, 0x700, 0x703)[0] = 3; }},
      {"first components fall", [](Chunks& c) { put32(sub(c, 0x700, 0x706), 8, 1); }},
      {"means short", [](Chunks& c) { sub(c, 0x700, 0x705).pop_back(); }},
      {"weights short", [](Chunks& c) { sub(c, 0x700, 0x704).pop_back(); }},
      {"full-mixture bitmap empty", [](Chunks& c) { sub(c, 0x700, 0x707).clear(); }},
      {"unit header short", [](Chunks& c) { sub(c, 0x800, 0x801).resize(8); }},
      {"tree nodes cut", [](Chunks& c) { sub(c, 0x800, 0x805).resize(12); }},
      {"tree roots short", [](Chunks& c) { sub(c, 0x800, 0x804).resize(4); }},
      {"root beyond the nodes", [](Chunks& c) { put16(sub(c, 0x800, 0x804), 2, 99); }},
      {"answer table missing", [](Chunks& c) { find(c, 0x800).subChunks.erase(find(c, 0x800).subChunks.begin() + 2); }},
      {"nearest entries cut", [](Chunks& c) { top(c, 0x600).resize(top(c, 0x600).size() - 3); }},
      {"nearest phone count raised", [](Chunks& c) { put16(top(c, 0x600), 0, 200); }},
      {"warp member beyond the codebook", [](Chunks& c) { put16(top(c, 0xB00), 12 + 12 + 4, 7); }},
      {"warp table shorter than the codewords", [](Chunks& c) { put16(top(c, 0xB00), 34, 2); }},
      {"warp list without its end", [](Chunks& c) { top(c, 0xB00).resize(top(c, 0xB00).size() - 2); }},
      {"warp header cut", [](Chunks& c) { top(c, 0xB00).resize(6); }},
      {"priors longer than the chunk", [](Chunks& c) { put32(top(c, 0x400), 0, 2); }},
      {"projection longer than the chunk", [](Chunks& c) { put16(top(c, 0x300), 0, 2); }},
      {"phoneme symbols short", [](Chunks& c) { sub(c, 0x900, 0x903).resize(20); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new chunk list for each case keeps one case's damage out of the next.
    Chunks chunks = fixtures::langDataChunks(fixtures::sampleLangData());
    c.change(chunks);
    const std::vector<uint8_t> block = fixtures::writeBlock(16, chunks);
    EXPECT_EQ(openBytes(block), nullptr);
  }
}

TEST_F(LangDataCorrupt, ChunkSizeBeyondTheBlockIsRefused) {
  std::vector<uint8_t> block = fixtures::writeLangData(fixtures::sampleLangData());
  // The size field sits at byte 28 and the chunk's data follows it, so a size equal to the whole
  // block must run past the end.
  put32(block, 28, uint32_t(block.size()));  // the first chunk's size
  EXPECT_EQ(openBytes(block), nullptr);
}

}  // namespace
