#pragma once
// Variable-size records of the graph search: blocks of up to 256 bytes come
// from a pool through its free list for their size in words (recycled, never
// freed one by one), larger blocks from the heap.
#include <cstddef>

#include "recognizer/framework/fastallo.h"

namespace graphblock {

inline constexpr size_t kPoolBlockBytes = 1024;
inline constexpr size_t kPooledLimit = 4 * kFastAllocMaxWords;  // 256 bytes

// A block of `bytes` (not zeroed), or null.
void* take(FastAllocPool* pool, size_t bytes);
// A zero-filled block of `bytes`, or null.
void* takeZeroed(FastAllocPool* pool, size_t bytes);
// Gives back a block that take() made with the same size.
void give(FastAllocPool* pool, void* block, size_t bytes);

}  // namespace graphblock
