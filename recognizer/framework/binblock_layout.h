#pragma once
// What the reader, editor and checks of this framework share beyond the
// format rules of binblock_format.h.
#include <cstring>

#include "recognizer/framework/binblock.h"

namespace binblock {

// The reader's slots with the two that the editor overrides given.
constexpr BinBlockReaderSlots readerSlotsWith(QxResult (*findChunk)(void*, uint32_t, void**, uint32_t*),
                                              QxResult (*getHeader)(void*, BinBlockHeader*)) {
  return {BinBlockReader_HasChunk,   BinBlockReader_GetSize,        BinBlockReader_GetHeaderSize,
          BinBlockReader_GetVersion, BinBlockReader_GetType,        BinBlockReader_GetAlignment,
          BinBlockReader_IsForeignOrder, BinBlockReader_GetEncoding, BinBlockReader_Rewind,
          BinBlockReader_NextChunk,  findChunk,                     BinBlockReader_FindChunkIn,
          getHeader};
}

// One chunk of a walk over [0, end) of base, or why the walk stopped.
struct ChunkStep {
  QxResult result;  // 0: a chunk; 0x80003654: no further chunk; 0x8000210A: a chunk crossing the end
  uint32_t id, size;
  uint64_t payload, next;  // offsets
};

QxResult notFound();
QxResult crossesEnd();

inline ChunkStep chunkAt(const unsigned char* base, uint64_t pos, uint64_t end, uint32_t alignment, bool swap) {
  const ChunkWalk c = walkChunk(base, pos, end, alignment, swap);
  if (c.stop == ChunkWalk::kNoMore) return {notFound(), 0, 0, 0, 0};
  if (c.stop == ChunkWalk::kCrossesEnd) return {crossesEnd(), 0, 0, 0, 0};
  return {0, c.id, c.size, c.payload, c.next};
}

}  // namespace binblock

namespace binblock {

// Bytes the chunks of a record list take when laid out on alignment A.
uint64_t chunksSize(const BinBlockChunkRecord* first, uint32_t alignment);
// Writes each record's head, payload copy and 0xAA padding from offset pos
// of dst on, and points the records at their copies (freeing the payloads
// the editor owned). Answers the offset after the last chunk.
uint64_t layOutChunks(BinBlockChunkRecord* first, unsigned char* dst, uint64_t pos, uint32_t alignment, bool swap);

}  // namespace binblock
