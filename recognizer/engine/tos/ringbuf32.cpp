// The growable ring of the graph decoder's active list.
#include "recognizer/engine/tos/ringbuf32.h"

#include <cstring>

#include "runtime/qx_heap.h"

extern "C" {

// Keeps a ring in one heap buffer and replaces it with a larger one on request, unrolling the
// entries so the oldest comes first. Init must come before the other calls and frees nothing, so
// it is not a way to empty a ring in use. The ring's own head and tail are set here only by init,
// free and growth; the owner's cursors are passed in separately.
void ringbuf32_Init(RingBuf32* ring, HeapHandle heap) { *ring = RingBuf32{nullptr, nullptr, nullptr, nullptr, heap}; }

void ringbuf32_Free(RingBuf32* ring) {
  heap_Free(ring->heap, ring->start);
  ring->start = ring->head = ring->tail = ring->last = nullptr;
}

uint32_t ringbuf32_Capacity(const RingBuf32* ring) {
  return ring->start ? static_cast<uint32_t>(ring->last - ring->start + 1) : 0;
}

uint32_t ringbuf32_Count(const RingBuf32* ring) {
  if (!ring->start) return 0;
  auto count = static_cast<uint32_t>(ring->tail - ring->head);
  // With capacity 256, head at slot 250 and tail at slot 10, the difference is -240 and the sum
  // 16.
  if (ring->tail < ring->head) count += ringbuf32_Capacity(ring);
  return count;
}

int ringbuf32_Grow(RingBuf32* ring, RingEntry** writePointer, RingEntry** readCursor) {
  if (!ring->start) {
    auto* buffer = static_cast<RingEntry*>(heap_Alloc(ring->heap, sizeof(RingEntry) * kRingFirstEntries));
    if (!buffer) return kRingOutOfMemory;
    ring->start = ring->head = ring->tail = buffer;
    ring->last = buffer + kRingFirstEntries - 1;
    *writePointer = *readCursor = buffer;
    return 0;
  }
  const uint32_t capacity = ringbuf32_Capacity(ring);
  auto* buffer = static_cast<RingEntry*>(
      heap_Alloc(ring->heap, sizeof(RingEntry) * (static_cast<size_t>(capacity) + kRingGrowthEntries)));
  // The old buffer and both of the owner's pointers are still intact here.
  if (!buffer) return kRingOutOfMemory;
  // Oldest first: from the read cursor to the last slot, then from the start
  // up to the read cursor.
  RingEntry* head = *readCursor;
  // With capacity 256 and the read cursor at slot 100, 156 entries are copied first, then the 100
  // before the cursor; writing resumes at slot 256 and the last slot is 455.
  const size_t upper = static_cast<size_t>(ring->last - head + 1);
  std::memcpy(buffer, head, sizeof(RingEntry) * upper);
  std::memcpy(buffer + upper, ring->start, sizeof(RingEntry) * (head - ring->start));
  heap_Free(ring->heap, ring->start);
  ring->start = ring->head = buffer;
  ring->tail = buffer + capacity;
  ring->last = buffer + capacity + kRingGrowthEntries - 1;
  *readCursor = buffer;
  *writePointer = buffer + capacity;
  return 0;
}

}  // extern "C"
