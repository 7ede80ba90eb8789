// The small-block pool.
#include "recognizer/framework/fastallo.h"

#include <cstring>

#include "runtime/qx_heap.h"

namespace {

// Growth step of the block pointer array, so it is reallocated once per 64 heap blocks.
constexpr uint32_t kBlockArrayStep = 64;

// Words handed out per request and per heap block are kept even.
constexpr uint32_t evenUp(uint32_t words) { return (words + 1) & ~1u; }
// Keeps wordsLeft even: a 1020-byte block has 255 words, of which 254 are used.
constexpr uint32_t evenDown(uint32_t words) { return words & ~1u; }

}  // namespace

extern "C" {

void fastallo_Init(FastAllocPool* pool, HeapHandle heap, uint16_t blockSize) {
  std::memset(pool, 0, sizeof *pool);
  pool->heap = heap;
  pool->blockSize = blockSize;
}

// Does not search the free lists; callers pop from them first. A request for 5 words takes 6.
void* fastallo_Alloc(FastAllocPool* pool, uint32_t words) {
  if (words == 0 || words > kFastAllocMaxWords) return nullptr;
  words = evenUp(words);
  if (pool->wordsLeft < words) {
    const uint32_t blockWords = evenDown(pool->blockSize / 4u);
    // A 256-byte block holds exactly 64 words, so this refuses requests only for smaller block
    // sizes.
    if (words > blockWords) return nullptr;
    if (pool->blockCount == pool->blockCapacity) {
      const uint32_t capacity = pool->blockCapacity + kBlockArrayStep;
      void* grown = heap_Realloc(pool->heap, pool->blocks, capacity * sizeof(void*));
      if (!grown) return nullptr;
      pool->blocks = static_cast<void**>(grown);
      pool->blockCapacity = capacity;
    }
    // Both heap calls come before the current block is given up, so after a null answer the pool
    // can still serve smaller requests from it.
    void* block = heap_Alloc(pool->heap, pool->blockSize);
    if (!block) return nullptr;
    // The rest of the current block becomes a free block of its size.
    if (pool->wordsLeft > 0) {
      // The remainder is even and smaller than a request of at most 64, so it is 2 to 62 words: a
      // valid list index, with room for an 8-byte link.
      void** rest = reinterpret_cast<void**>(pool->position);
      *rest = pool->freeLists[pool->wordsLeft];
      pool->freeLists[pool->wordsLeft] = rest;
    }
    pool->blocks[pool->blockCount++] = block;
    pool->position = static_cast<uint32_t*>(block);
    pool->wordsLeft = uint16_t(blockWords);
  }
  uint32_t* result = pool->position;
  pool->position += words;
  pool->wordsLeft = uint16_t(pool->wordsLeft - words);
  return result;
}

void fastallo_FreeAll(FastAllocPool* pool) {
  // The blocks go before the array that holds their addresses. Afterwards wordsLeft is 0, so the
  // next fastallo_Alloc starts a new block.
  for (uint32_t i = 0; i < pool->blockCount; ++i) heap_Free(pool->heap, pool->blocks[i]);
  if (pool->blocks) heap_Free(pool->heap, pool->blocks);
  pool->blocks = nullptr;
  pool->blockCount = 0;
  pool->blockCapacity = 0;
  pool->position = nullptr;
  pool->wordsLeft = 0;
  std::memset(pool->freeLists, 0, sizeof pool->freeLists);
}

}  // extern "C"
