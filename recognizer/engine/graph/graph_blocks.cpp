// Pool and heap blocks of the graph search.
#include "recognizer/engine/graph/graph_blocks.h"

#include <cstring>

#include "runtime/qx_heap.h"

namespace graphblock {
namespace {

// The free list a block of this size lives on: the pool hands out even word counts.
uint32_t listOf(size_t bytes) { return uint32_t(((bytes + 3) / 4 + 1) & ~size_t(1)); }

}  // namespace

void* take(FastAllocPool* pool, size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > kPooledLimit) return heap_Alloc(pool->heap, bytes);
  const uint32_t words = listOf(bytes);
  if (void* block = pool->freeLists[words]) {
    std::memcpy(&pool->freeLists[words], block, sizeof(void*));
    return block;
  }
  return fastallo_Alloc(pool, words);
}

void* takeZeroed(FastAllocPool* pool, size_t bytes) {
  void* block = take(pool, bytes);
  if (block) std::memset(block, 0, bytes);
  return block;
}

void give(FastAllocPool* pool, void* block, size_t bytes) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (bytes > kPooledLimit) {
    heap_Free(pool->heap, block);
    return;
  }
  const uint32_t words = listOf(bytes);
  std::memcpy(block, &pool->freeLists[words], sizeof(void*));
  pool->freeLists[words] = block;
}

}  // namespace graphblock
