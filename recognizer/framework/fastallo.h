#pragma once
// FASTALLO: a pool that carves small blocks of 32-bit words out of large heap
// blocks and frees them all at once. Its users keep 65 free lists in the
// pool, indexed by a block's size in words: a released block is pushed on the
// list for its size (its first pointer links the list) and a new block is
// popped from that list before the pool is asked.
//
// Blocks are counted in 32-bit words, but every request is rounded up to an
// even number of words, so each block is 8-aligned and can hold the free-list
// link and pointer fields on a 64-bit host.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

enum { kFastAllocMaxWords = 64, kFastAllocFreeLists = kFastAllocMaxWords + 1 };

typedef struct FastAllocPool {
  HeapHandle heap;
  uint16_t blockSize;   // bytes per heap block: a multiple of 4, 256 to 65535
  uint16_t wordsLeft;   // words still free in the current block
  uint32_t blockCount;  // heap blocks allocated so far
  uint32_t blockCapacity;
  void** blocks;
  uint32_t* position;   // next free word of the current block
  void* freeLists[kFastAllocFreeLists];  // head k: free blocks of k words
} FastAllocPool;

// Zeroes the control block and sets heap and block size; allocates nothing.
void fastallo_Init(FastAllocPool* pool, HeapHandle heap, uint16_t blockSize);
// `words` consecutive 32-bit words (1 to 64), or null.
void* fastallo_Alloc(FastAllocPool* pool, uint32_t words);
// Frees every heap block and the block array, and forgets every free list and
// the current position with them; heap and block size stay.
void fastallo_FreeAll(FastAllocPool* pool);

}  // extern "C"
