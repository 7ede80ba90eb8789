#pragma once
// A growable ring of pointer-sized entries embedded in its owner. The owner
// keeps its own read cursor and write pointer: it appends at the write
// pointer (wrapping from the last slot to the start) and calls grow when the
// write pointer reaches the read cursor. Capacities and counts are in entries.
// Results: 0 success, 10 out of memory.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

typedef uintptr_t RingEntry;

typedef struct RingBuf32 {
  RingEntry* start;  // null until the first growth
  RingEntry* head;   // read position kept by the ring
  RingEntry* tail;   // write position kept by the ring
  RingEntry* last;   // the buffer's final entry
  HeapHandle heap;
} RingBuf32;

enum { kRingFirstEntries = 256, kRingGrowthEntries = 200, kRingOutOfMemory = 10 };

void ringbuf32_Init(RingBuf32* ring, HeapHandle heap);
void ringbuf32_Free(RingBuf32* ring);
uint32_t ringbuf32_Capacity(const RingBuf32* ring);
// Entries between the ring's head and tail.
uint32_t ringbuf32_Count(const RingBuf32* ring);
// The first growth makes 256 entries with everything at the start. Later ones
// take the full ring, with *readCursor as its oldest entry, into a buffer 200
// entries larger, oldest first: the read cursor and the ring's head come to
// the new start, the write pointer and the ring's tail just after the copied
// entries.
int ringbuf32_Grow(RingBuf32* ring, RingEntry** writePointer, RingEntry** readCursor);

}  // extern "C"
