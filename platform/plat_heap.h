#pragma once
// Private growable heaps. Every block is tracked over malloc, so a heap can be
// destroyed with all its blocks still in it while the sanitizers still see
// overruns of individual blocks.
#include <cstddef>

namespace plat {

struct Heap;

// nullptr when the platform cannot create the heap. A maximum of 0 means
// growable without limit; a nonzero maximum caps the bytes in use.
Heap* heapCreate(size_t initialSize, size_t maximumSize);
// Frees every block and the heap; false (and nothing freed) when refused.
bool heapDestroy(Heap* heap);
// nullptr on failure. Size 0 gives a unique block of no usable bytes.
void* heapAlloc(Heap* heap, size_t size, bool zeroed);
// nullptr on failure with the old block untouched.
void* heapRealloc(Heap* heap, void* block, size_t size);
void heapFree(Heap* heap, void* block);
// Blocks currently allocated from the heap.
size_t heapBlockCount(const Heap* heap);
// The most bytes in use at once since the heap was created or the peak was
// last reset (block payloads, without the heap's own headers).
size_t heapPeakBytes(const Heap* heap);
// Starts the peak again from the bytes in use now.
void heapResetPeak(Heap* heap);

}  // namespace plat
