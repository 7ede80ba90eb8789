/*
 * Puts a bookkeeping header in front of each malloc block and threads the headers on a circular
 * list per heap. heapAlloc, heapRealloc and heapFree keep the list and the byte counts in step
 * through link and unlink, under the heap's mutex, and heapDestroy walks the list to free what is
 * left. The header's owner field lets a heap refuse a block that belongs to another.
 */
#include "platform/plat_heap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/plat_faults.h"

namespace plat {

namespace {

// Header in front of every block: links of the heap's block list. 32 bytes
// keep the caller's part aligned as malloc aligns.
struct alignas(16) BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
  size_t size;
  Heap* owner;
};
static_assert(sizeof(BlockHeader) == 32);

}  // namespace

struct Heap {
  std::mutex mutex;
  // A sentinel linked to itself, so link and unlink need no special case for an empty list or its
  // ends.
  BlockHeader head{&head, &head, 0, nullptr};
  size_t blocks = 0;
  size_t bytes = 0;
  size_t peak = 0;
  size_t maximum = 0;
};

namespace {

BlockHeader* headerOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

// The block's size must be set before this call, as it is added to bytes here and taken off again
// by unlink.
void link(Heap* h, BlockHeader* b) {
  b->owner = h;
  b->next = h->head.next;
  b->prev = &h->head;
  h->head.next->prev = b;
  h->head.next = b;
  ++h->blocks;
  h->bytes += b->size;
  if (h->bytes > h->peak) h->peak = h->bytes;
}

void unlink(Heap* h, BlockHeader* b) {
  b->prev->next = b->next;
  b->next->prev = b->prev;
  --h->blocks;
  h->bytes -= b->size;
}

bool overLimit(const Heap* h, size_t extra) {
  return h->maximum != 0 && h->bytes + extra > h->maximum;
}

}  // namespace

Heap* heapCreate(size_t /*initialSize*/, size_t maximumSize) {
  if (faults::heapCreateShouldFail()) return nullptr;
  Heap* h = new (std::nothrow) Heap;
  if (h) h->maximum = maximumSize;
  return h;
}

// Takes no lock, so no other thread may still be in a call on this heap.
bool heapDestroy(Heap* heap) {
  if (!heap || faults::heapDestroyRefused()) return false;
  BlockHeader* b = heap->head.next;
  while (b != &heap->head) {
    BlockHeader* next = b->next;
    std::free(b);
    b = next;
  }
  delete heap;
  return true;
}

void* heapAlloc(Heap* heap, size_t size, bool zeroed) {
  if (!heap || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  std::lock_guard<std::mutex> guard(heap->mutex);
  // The fault is asked first, so an allocation that the limit would refuse still uses up a step of
  // the countdown.
  if (faults::allocationShouldFail() || overLimit(heap, size)) return nullptr;
  void* raw = zeroed ? std::calloc(1, sizeof(BlockHeader) + size) : std::malloc(sizeof(BlockHeader) + size);
  if (!raw) return nullptr;
  BlockHeader* b = static_cast<BlockHeader*>(raw);
  b->size = size;
  link(heap, b);
  return b + 1;
}

void* heapRealloc(Heap* heap, void* block, size_t size) {
  // Passed on before the lock is taken, because heapAlloc locks the same non-recursive mutex.
  if (!block) return heapAlloc(heap, size, false);
  if (!heap || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  std::lock_guard<std::mutex> guard(heap->mutex);
  BlockHeader* old = headerOf(block);
  if (old->owner != heap) return nullptr;
  if (faults::allocationShouldFail()) return nullptr;
  // Only the growth counts: with a maximum of 1000 and 900 bytes in use, going from 100 to 150
  // needs 50 and passes.
  if (size > old->size && overLimit(heap, size - old->size)) return nullptr;
  // Allocate anew and copy, so the old block stays untouched on failure and
  // the list never holds a moved header.
  BlockHeader* b = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (!b) return nullptr;
  std::memcpy(b + 1, block, old->size < size ? old->size : size);
  b->size = size;
  // Unlinking the old block before linking the new one keeps both sizes from being counted at
  // once, which would raise the peak.
  unlink(heap, old);
  std::free(old);
  link(heap, b);
  return b + 1;
}

void heapFree(Heap* heap, void* block) {
  if (!heap || !block) return;
  std::lock_guard<std::mutex> guard(heap->mutex);
  BlockHeader* b = headerOf(block);
  if (b->owner != heap) return;
  unlink(heap, b);
  b->owner = nullptr;
  std::free(b);
}

size_t heapBlockCount(const Heap* heap) { return heap ? heap->blocks : 0; }

size_t heapPeakBytes(const Heap* heap) {
  if (!heap) return 0;
  std::lock_guard<std::mutex> guard(const_cast<Heap*>(heap)->mutex);
  return heap->peak;
}

void heapResetPeak(Heap* heap) {
  if (!heap) return;
  std::lock_guard<std::mutex> guard(heap->mutex);
  heap->peak = heap->bytes;
}

}  // namespace plat
