// The backtrace ring.
#include "recognizer/engine/graph/backtrace_ring.h"

#include <cstring>

#include "recognizer/engine/graph/graph_status.h"
#include "runtime/qx_heap.h"

namespace {

// 32766 is 0x7FFE, the far-link value, so a direct distance this large would be read as one of the
// two reserved links.
constexpr uint32_t kDistanceLimit = 32766;  // distances from here on take a holder
constexpr uint16_t kHalfBit = 0x8000;
constexpr uint16_t kLinkMask = 0x7FFF;
constexpr uint32_t kMaxPayload = 250;

uint8_t* at(const BacktraceRing* r, uint32_t index) {
  void* e = nullptr;
  return pagedarray_Get(r->elements, index, &e) == 0 ? static_cast<uint8_t*>(e) : nullptr;
}

uint16_t linkOf(const BacktraceRing* r, const uint8_t* e) {
  uint16_t link;
  std::memcpy(&link, e + r->linkOffset, sizeof link);
  return link;
}

void setLink(const BacktraceRing* r, uint8_t* e, uint32_t link) {
  const uint16_t v = uint16_t(link | (uint32_t(r->half) << 15));
  std::memcpy(e + r->linkOffset, &v, sizeof v);
}

uint32_t payloadU32(const uint8_t* e) {
  uint32_t v;
  std::memcpy(&v, e, sizeof v);
  return v;
}

bool isMarker(const BacktraceRing* r, const uint8_t* e) {
  // A far-link holder carries the same link value as a marker, so the top payload bit has to be
  // tested as well.
  return (linkOf(r, e) & kLinkMask) == kBtNotWordEnd && (payloadU32(e) & kBtMarkerBit);
}

int appendRaw(BacktraceRing* r, uint8_t** element, uint32_t* index) {
  void* e = nullptr;
  if (pagedarray_Append(r->elements, &e, index)) return graphstatus::kNoMemory;
  *element = static_cast<uint8_t*>(e);
  std::memset(e, 0, pagedarray_ElementSize(r->elements));
  // Tells btring_FlipHalf that the current half now has an element and the next run needs the
  // other one.
  r->halfUsed = 1;
  return 0;
}

}  // namespace

extern "C" {

int btring_Create(HeapHandle heap, BacktraceRing** out, uint32_t payloadSize, uint32_t alignment) {
  *out = nullptr;
  if (payloadSize > kMaxPayload || alignment == 0 || (alignment & (alignment - 1))) return 1;
  auto* r = static_cast<BacktraceRing*>(heap_Calloc(heap, 1, sizeof(BacktraceRing)));
  if (!r) return graphstatus::kNoMemory;
  r->heap = heap;
  r->payloadSize = uint8_t(payloadSize);
  uint32_t offset = (payloadSize + 1) & ~1u;
  // At least 4 bytes come before the link because holders and markers store a u32 there, even when
  // the payload is smaller. A 10-byte payload with alignment 8 puts the link at 10 and makes the
  // element 16 bytes.
  r->linkOffset = uint8_t(offset < 4 ? 4 : offset);
  const uint32_t size = (r->linkOffset + 2u + alignment - 1) & ~(alignment - 1);
  r->frameCounter = -1;
  if (pagedarray_Create(heap, size, kBtElementsPerPage, &r->elements)) {
    btring_Destroy(r);
    return graphstatus::kNoMemory;
  }
  *out = r;
  return 0;
}

void btring_Reset(BacktraceRing* ring) {
  pagedarray_Clear(ring->elements);
  ring->frameCounter = -1;
  ring->half = 0;
  ring->halfUsed = 0;
}

void btring_Destroy(BacktraceRing* ring) {
  if (!ring) return;
  pagedarray_Destroy(ring->elements);
  heap_Free(ring->heap, ring);
}

uint32_t btring_Count(const BacktraceRing* ring) { return ring->elements->used; }

int btring_AppendLink(BacktraceRing* ring, void** element, uint32_t predecessor, uint32_t* index) {
  const uint32_t n = ring->elements->used;
  // A link must lead back, so that every walk ends at the root.
  if (predecessor == kBtNoPredecessor ? n != 0 : predecessor >= n) return 1;
  uint8_t* e = nullptr;
  uint32_t i = 0;
  if (int r = appendRaw(ring, &e, &i)) return r;
  // For the root, 0 - 0xFFFFFFFF wraps to 1. btring_Predecessor later computes 0 - 1 and so gives
  // kBtNoPredecessor back.
  const uint32_t distance = i - predecessor;
  if (distance < kDistanceLimit) {
    setLink(ring, e, distance);
  } else {
    // The element just appended becomes the holder and the word end takes the next slot, so the
    // distance is worked out again. With predecessor 0 and a first slot of 32766, the word end
    // lands at 32767 and the holder stores 32767. Both get the current half bit and stay in one
    // run.
    uint8_t* holder = e;
    if (int r = appendRaw(ring, &e, &i)) return r;
    const uint32_t far = i - predecessor;
    std::memcpy(holder, &far, sizeof far);
    setLink(ring, holder, kBtNotWordEnd);
    setLink(ring, e, kBtFarLink);
  }
  *element = e;
  if (index) *index = i;
  return 0;
}

int btring_Append(BacktraceRing* ring, const void* payload, uint32_t predecessor, uint32_t* index) {
  void* e = nullptr;
  if (int r = btring_AppendLink(ring, &e, predecessor, index)) return r;
  std::memcpy(e, payload, ring->payloadSize);
  return 0;
}

int btring_Get(const BacktraceRing* ring, uint32_t index, void** element) {
  *element = nullptr;
  uint8_t* e = at(ring, index);
  if (!e) return 1;
  // A holder or marker still counts as a valid index: the result is 0 and the element stays null,
  // so a caller has to check both.
  if ((linkOf(ring, e) & kLinkMask) != kBtNotWordEnd) *element = e;
  return 0;
}

int btring_GetHalf(const BacktraceRing* ring, uint32_t index, void** element) {
  if (btring_Get(ring, index, element)) return kBtBadIndex;
  // Adding 1 gives 1 or 2, which cannot be mistaken for kBtBadIndex. The element is fetched again
  // because the address is null for holders and markers, which have a half bit too.
  return (linkOf(ring, at(ring, index)) >> 15) + 1;
}

int btring_Predecessor(const BacktraceRing* ring, uint32_t index, uint32_t* predecessor) {
  const uint8_t* e = at(ring, index);
  if (!e) return 1;
  const uint32_t link = linkOf(ring, e) & kLinkMask;
  if (link == kBtNotWordEnd) return 1;
  if (link != kBtFarLink) {
    *predecessor = index - link;
    return 0;
  }
  const uint8_t* holder = index ? at(ring, index - 1) : nullptr;
  if (!holder) return 1;
  *predecessor = index - payloadU32(holder);
  return 0;
}

void btring_FlipHalf(BacktraceRing* ring) {
  // Without this test, two flips with no append between them would return to the old half, and the
  // next elements would merge into the previous run.
  if (!ring->halfUsed) return;
  ring->half = uint8_t(1 - ring->half);
  ring->halfUsed = 0;
}

int btring_Run(const BacktraceRing* ring, uint32_t index, uint32_t* first, uint32_t* last) {
  const uint8_t* e = at(ring, index);
  if (!e) return 1;
  const uint16_t half = linkOf(ring, e) & kHalfBit;
  // Only the half bit is compared, so holders and markers count as part of a run.
  uint32_t f = index;
  while (f > 0 && (linkOf(ring, at(ring, f - 1)) & kHalfBit) == half) --f;
  uint32_t l = index;
  const uint32_t count = ring->elements->used;
  while (l + 1 < count && (linkOf(ring, at(ring, l + 1)) & kHalfBit) == half) ++l;
  *first = f;
  *last = l;
  return 0;
}

int btring_AddFrameMarker(BacktraceRing* ring) {
  // The flip comes first so that the marker does not extend the run before it. Word ends appended
  // later share the marker's run unless the half is flipped again.
  btring_FlipHalf(ring);
  uint8_t* e = nullptr;
  if (int r = appendRaw(ring, &e, nullptr)) return r;
  // The counter starts at -1, so the first marker is frame 0 with payload 0x80000000. It moves
  // only after the append has succeeded.
  ++ring->frameCounter;
  const uint32_t payload = uint32_t(ring->frameCounter) | kBtMarkerBit;
  std::memcpy(e, &payload, sizeof payload);
  setLink(ring, e, kBtNotWordEnd);
  return 0;
}

void btring_MarkerFrame(const BacktraceRing* ring, uint32_t index, uint32_t* frame) {
  *frame = 0;
  const uint32_t count = ring->elements->used;
  // The scan starts one below index, so a marker at index itself is not considered. An index past
  // the end is cut to the element count.
  for (uint32_t i = index < count ? index : count; i-- > 0;) {
    const uint8_t* e = at(ring, i);
    if (isMarker(ring, e)) {
      *frame = payloadU32(e) & ~kBtMarkerBit;
      return;
    }
  }
}

void btring_MarkerSpan(const BacktraceRing* ring, uint32_t index, uint32_t* first, uint32_t* last) {
  const uint32_t count = ring->elements->used;
  *first = 0;
  for (uint32_t i = index < count ? index : count; i-- > 0;) {
    if (isMarker(ring, at(ring, i))) {
      *first = i + 1;
      break;
    }
  }
  *last = count ? count - 1 : 0;
  // This scan includes index, unlike the backward one. With markers at 1 and 4, index 3 gives the
  // span 2 to 3, and so does index 4, the marker that closes it.
  for (uint32_t i = index; i < count; ++i) {
    if (isMarker(ring, at(ring, i))) {
      *last = i ? i - 1 : 0;
      break;
    }
  }
}

uint16_t btring_PayloadU16(const void* element, uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(element) + offset, sizeof v);
  return v;
}

}  // extern "C"
