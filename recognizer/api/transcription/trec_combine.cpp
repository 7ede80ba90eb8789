// trec_CombineLists: the sorted, cut list of the combinations of two lists
// of alternative transcriptions.
#include "recognizer/api/transcription/trec_combine.h"

#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace {

constexpr QxResult kNoMemory = qx::result(0x8760200A);

// Both containers arrive as untyped pointers, so the flag must match what the caller holds: true
// for the queues A and B, false for the sorted list.
TranscriptionRecord* at(void* container, uint32_t i, bool queue) {
  return static_cast<TranscriptionRecord*>(queue ? PtrQueue_GetAt(container, i) : PtrList_GetAt(container, i));
}
// Sums and comparisons are done in 32-bit unsigned arithmetic, so a score with its top bit set
// ranks after those without it.
uint32_t score(const TranscriptionRecord* r) { return uint32_t(r->score); }

// Records live on the heap of the containers that hold them.
void freeRecord(HeapHandle heap, void* record) { trec_Free(static_cast<TranscriptionRecord*>(record), heap); }

// Step 2: B's records into an empty A, the first maxN kept.
QxResult moveAll(void* a, void* b, uint32_t maxN) {
  QxResult first = 0;
  for (uint32_t moved = 0; !PtrQueue_IsEmpty(b);) {
    void* record = PtrQueue_Front(b);
    PtrQueue_Pop(b);
    // A record beyond the limit also leaves r at 0, so the next test repeats the limit check to
    // tell it from a record that was pushed.
    const QxResult r = (maxN == 0 || moved < maxN) ? PtrQueue_Push(a, record) : 0;
    if (r == 0 && (maxN == 0 || moved < maxN)) {
      ++moved;
      continue;
    }
    freeRecord(ooc::heapOf(a), record);
    if (r != 0 && first == 0) first = r;
  }
  return first;
}

void freeFrom(PtrList* list, uint32_t from) {
  for (uint32_t i = from; i < PtrList_GetCount(list); ++i) freeRecord(ooc::heapOf(list), PtrList_GetAt(list, i));
}

// Step 5: the combinations in ascending order in the list.
QxResult combine(void* a, void* b, uint32_t kindMask, uint32_t maxN, PtrList* list) {
  const HeapHandle heap = ooc::heapOf(a);
  const uint32_t nA = PtrQueue_GetCount(a), nB = PtrQueue_GetCount(b);
  for (uint32_t j = 0; j < nB; ++j) {
    const TranscriptionRecord* rb = at(b, j, true);
    // The all-kinds value is tested separately because a record of kind 0 would fail the bit test
    // with any mask.
    if (kindMask != kTrecAllKinds && (rb->kind & kindMask) == 0) continue;
    for (uint32_t i = 0; i < nA; ++i) {
      const TranscriptionRecord* ra = at(a, i, true);
      const uint32_t s = score(ra) + score(rb);
      const uint32_t held = PtrList_GetCount(list);
      uint32_t p;
      // Once maxN records are held, the one at maxN - 1 is the worst that will be kept. With maxN
      // 3 and scores 10, 20, 30, a sum of 30 is skipped, while 25 goes in at 2 and pushes 30 past
      // the limit, where it stays until the caller cuts the list.
      if (maxN == 0 || held < maxN) p = trec_FindInsertPos(list, s);
      else p = s >= score(at(list, maxN - 1, false)) ? maxN : trec_FindInsertPos(list, s);
      if (maxN != 0 && p >= maxN) continue;
      auto* record = static_cast<TranscriptionRecord*>(heap_Calloc(heap, 1, sizeof(TranscriptionRecord)));
      if (!record) return kNoMemory;
      QxResult r = trec_Concat(record, heap, ra, rb);
      if (r != 0) {
        heap_Free(heap, record);
        return qx::resultNumber(r) == qx::generic(0x0A) ? kNoMemory : r;
      }
      if ((r = PtrList_InsertAt(list, p, record)) != 0) {
        freeRecord(heap, record);
        return r;
      }
    }
  }
  return 0;
}

}  // namespace

extern "C" {

// The strict comparison puts an equal score behind those already there: 20 into 10, 20, 20, 30
// gives 3.
uint32_t trec_FindInsertPos(void* list, uint32_t s) {
  const uint32_t n = PtrList_GetCount(list);
  for (uint32_t i = 0; i < n; ++i) {
    if (score(at(list, i, false)) > s) return i;
  }
  return n;
}

QxResult trec_CombineLists(void* a, void* b, uint32_t kindMask, uint32_t maxN) {
  const uint32_t nA = PtrQueue_GetCount(a), nB = PtrQueue_GetCount(b);
  if (nA == 0) return nB == 0 ? 0 : moveAll(a, b, maxN);
  if (nB == 0) return 0;
  // The product is formed in 64 bits, since 65536 times 65536 would wrap to 0 in 32, and is then
  // capped to what the list's capacity can express.
  const uint64_t capacity = uint64_t(nA) * nB;
  PtrList list;
  // The heap must be set before construction, and the clean-up paths later free the records on the
  // heap they read from this list.
  ooc::placeOn(&list, ooc::heapOf(a));
  QxResult r = PtrList_Con(&list, capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(capacity), 1);
  if (r == 0) r = combine(a, b, kindMask, maxN, &list);
  // A has not been touched yet, so failing here leaves its records as they were.
  if (r != 0) {
    freeFrom(&list, 0);
    PtrList_Term(&list);
    return r;
  }
  // A's records give way to the combinations.
  while (!PtrQueue_IsEmpty(a)) {
    freeRecord(ooc::heapOf(a), PtrQueue_Front(a));
    PtrQueue_Pop(a);
  }
  const uint32_t n = PtrList_GetCount(&list);
  for (uint32_t i = 0; i < n; ++i) {
    if (maxN != 0 && i >= maxN) {
      freeRecord(ooc::heapOf(a), PtrList_GetAt(&list, i));
      continue;
    }
    // The refused record is still ours, so freeing starts at i; those before it already belong to
    // A.
    if ((r = PtrQueue_Push(a, PtrList_GetAt(&list, i))) != 0) {
      freeFrom(&list, i);
      PtrList_Term(&list);
      return r;
    }
  }
  return PtrList_Term(&list);
}

}  // extern "C"
