// Laying out an editor's chunk records: heads, payload copies and padding.
#include <cstring>

#include "recognizer/framework/binblock_layout.h"
#include "runtime/qx_heap.h"

namespace binblock {

// The sum is kept in 64 bits, so 32-bit chunk sizes cannot wrap it. With alignment 16, a 5-byte
// payload counts 16 for its head and 16 padded.
uint64_t chunksSize(const BinBlockChunkRecord* first, uint32_t alignment) {
  uint64_t total = 0;
  for (const BinBlockChunkRecord* c = first; c; c = c->next)
    total += chunkHeadSize(alignment) + roundUp(c->size, alignment);
  return total;
}

// The caller provides room for chunksSize bytes from dst + pos; the result is the position after
// the last padding.
uint64_t layOutChunks(BinBlockChunkRecord* first, unsigned char* dst, uint64_t pos, uint32_t alignment, bool swap) {
  for (BinBlockChunkRecord* c = first; c; c = c->next) {
    storeChunkHead(dst + pos, c->id, c->size, alignment, swap);
    unsigned char* payload = dst + pos + chunkHeadSize(alignment);
    if (c->size) std::memmove(payload, c->payload, c->size);
    const uint64_t padded = roundUp(c->size, alignment);
    std::memset(payload + c->size, kPadByte, size_t(padded - c->size));
    // The old payload may be freed only after the copy. The record then points into dst and no
    // longer owns its bytes, so they are not freed separately.
    if (c->owned & 1u) heap_Free(OOC_GetHeap(), c->payload);
    c->payload = payload;
    c->owned = 0;
    pos += chunkHeadSize(alignment) + padded;
  }
  return pos;
}

}  // namespace binblock
