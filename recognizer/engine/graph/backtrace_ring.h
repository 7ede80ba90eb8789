#pragma once
// The backtrace ring of the graph search: an append-only array of
// fixed-size elements, each a small payload (the graph decoder's: the
// word's grammar entry and its score) and a 16-bit link back to the element
// of the word end it continues from. The elements appended for one word end
// form a run of its alternative histories, best first; a half bit that
// alternates from run to run tells consecutive runs apart. Frame markers in
// the ring give a word end's frame. The N-best builder walks the links back.
//
// Link word: bit 15 the element's half bit; bits 0-14 the distance back to
// the predecessor (0 to 32765), 0x7FFE for a far link (the element just
// before holds the distance as a u32), or 0x7FFF for an element that is not
// a word end: a far-link holder (payload u32 below 2^31, the distance) or a
// frame marker (payload u32 = frame | 0x80000000).
//
// Element 0 is the root the decoder appends at every start; walks back end
// there. Results: 0, 10 out of memory, 1 for an index or argument the ring
// cannot serve.
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/tos/paged_array.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct GrammarNode GrammarNode;

typedef struct BacktraceRing {
  PagedArray* elements;  // 2000 per page
  HeapHandle heap;
  uint8_t half;          // current half bit
  uint8_t halfUsed;      // 1 once an element was appended in the current half
  uint8_t linkOffset;    // payload size rounded up to even, at least 4
  uint8_t payloadSize;
  int32_t frameCounter;  // number of the last frame marker; -1 when none
} BacktraceRing;

// The graph decoder's payload: the word's grammar entry, then its score.
typedef struct BtWordEnd {
  GrammarNode* entry;
  uint16_t score;
} BtWordEnd;

enum : uint32_t {
  kBtElementsPerPage = 2000,
  kBtFarLink = 0x7FFE,
  kBtNotWordEnd = 0x7FFF,
  kBtMarkerBit = 0x80000000u,
  kBtNoPredecessor = 0xFFFFFFFFu,  // the root's predecessor (index -1)
  kBtBadIndex = 3,                 // btring_GetHalf on an index beyond the ring
  // The graph decoder's payload bytes and where its score sits.
  kBtWordEndPayload = offsetof(BtWordEnd, score) + sizeof(uint16_t),
  kBtWordEndScoreOffset = offsetof(BtWordEnd, score),
  kBtWordEndAlignment = alignof(BtWordEnd),
};

// 1 for a payload above 250 bytes or an alignment that is not a power of two.
int btring_Create(HeapHandle heap, BacktraceRing** out, uint32_t payloadSize, uint32_t alignment);
// Removes every element; frame counter -1, half 0.
void btring_Reset(BacktraceRing* ring);
void btring_Destroy(BacktraceRing* ring);
uint32_t btring_Count(const BacktraceRing* ring);
// Appends a word end linked to the predecessor, which must lie before it
// (kBtNoPredecessor only for the first element; else 1). A distance of 32766
// or more takes a holder first; the word end's address and index come back.
int btring_AppendLink(BacktraceRing* ring, void** element, uint32_t predecessor, uint32_t* index);
// btring_AppendLink, then the payload copied in.
int btring_Append(BacktraceRing* ring, const void* payload, uint32_t predecessor, uint32_t* index);
// The element, or null for a holder or marker; 1 for a bad index.
int btring_Get(const BacktraceRing* ring, uint32_t index, void** element);
// As btring_Get; answers half bit + 1, or kBtBadIndex (address null).
int btring_GetHalf(const BacktraceRing* ring, uint32_t index, void** element);
// The predecessor of a word end; 1 for a bad index or an element that is
// not a word end.
int btring_Predecessor(const BacktraceRing* ring, uint32_t index, uint32_t* predecessor);
// A new half when the current one was used.
void btring_FlipHalf(BacktraceRing* ring);
// The run of consecutive elements around index with its half bit (first 0
// when the run reaches the start); 1 for a bad index.
int btring_Run(const BacktraceRing* ring, uint32_t index, uint32_t* first, uint32_t* last);
// Flips the half and appends a marker of the next frame.
int btring_AddFrameMarker(BacktraceRing* ring);
// The frame of the nearest marker before index, or 0.
void btring_MarkerFrame(const BacktraceRing* ring, uint32_t index, uint32_t* frame);
// first = 1 + the nearest marker before index (0 when none); last = the
// element before the next marker at or after index, or the last element.
void btring_MarkerSpan(const BacktraceRing* ring, uint32_t index, uint32_t* first, uint32_t* last);
// The u16 at a byte offset of an element's payload (the scores the N-best
// builder reads).
uint16_t btring_PayloadU16(const void* element, uint32_t offset);

}  // extern "C"
