// Creating, resetting and destroying the unit-sequence table, and the
// storage of its records.
#include <cstring>

#include "recognizer/engine/networks/seqtab_internal.h"
#include "runtime/qx_heap.h"

namespace seqtab {

// Manages the memory behind the sequence ids: records lie in a pool, one array finds them by id
// and another lists the ids in sorted order. That order is the one compareRecords defines: tag
// first, then length, then the states as raw bytes, so among equal lengths it need not be numeric.
// Cached ids are only meaningful while their records exist, which is why a reset empties the pool
// and both caches together.
int compareRecords(const uint8_t* a, const uint8_t* b) {
  const uint32_t ka = a[0] | uint32_t(a[1]) << 8, kb = b[0] | uint32_t(b[1]) << 8;
  if (ka != kb) return ka < kb ? -1 : 1;
  return std::memcmp(a + 2, b + 2, 2 * size_t(a[0]));
}

// The count must fit 16 bits. Each array is stored as soon as it has moved, but capacity rises
// only when both have grown, so a failure leaves the table usable at its old size.
bool reserve(UnitSeqTable* t, uint32_t capacity) {
  if (capacity <= t->capacity) return true;
  auto* entries = static_cast<uint8_t**>(heap_Realloc(t->heap, t->entries, capacity * sizeof(uint8_t*)));
  if (!entries) return false;
  t->entries = entries;
  auto* sorted = static_cast<uint16_t*>(heap_Realloc(t->heap, t->sorted, capacity * sizeof(uint16_t)));
  if (!sorted) return false;
  t->sorted = sorted;
  t->capacity = uint16_t(capacity);
  return true;
}

uint8_t* storeRecord(UnitSeqTable* t, const uint8_t* record) {
  // Two header bytes plus two per state, rounded up to 4-byte words: 3 states take 2 words, 4 take
  // 3.
  const uint32_t words = (2 * uint32_t(record[0]) + 5) / 4;
  // A block of this size given back earlier comes first.
  auto* block = static_cast<uint8_t*>(t->pool.freeLists[words]);
  if (block) {
    // A free block begins with the pointer to the next one, which must be taken out before the
    // record overwrites it.
    std::memcpy(&t->pool.freeLists[words], block, sizeof(void*));
  } else {
    block = static_cast<uint8_t*>(fastallo_Alloc(&t->pool, words));
  }
  if (block) std::memcpy(block, record, recordBytes(record));
  return block;
}

}  // namespace seqtab

extern "C" {

QxResult seqtab_Create(HeapHandle heap, const LangData* langData, uint32_t flags, uint16_t sortedCacheCapacity,
                       uint16_t growth, UnitSeqTable** out) {
  *out = nullptr;
  auto* t = static_cast<UnitSeqTable*>(heap_Calloc(heap, 1, sizeof(UnitSeqTable)));
  if (!t) return seqtab::kOutOfMemory;
  t->heap = heap;
  t->langData = langData;
  t->flags = flags;
  t->growth = growth;
  // The pool is set up before anything below can fail, because seqtab_Destroy frees through it.
  fastallo_Init(&t->pool, heap, seqtab::kPoolBlockBytes);
  t->probeSize = kSeqProbeBytes;
  t->probe = static_cast<uint8_t*>(heap_Calloc(heap, 1, kSeqProbeBytes));
  bool ok = t->probe != nullptr;
  if (ok && (flags & kSeqKeyCache)) {
    t->directCache = static_cast<uint16_t*>(heap_Alloc(heap, kSeqDirectSlots * sizeof(uint16_t)));
    ok = t->directCache != nullptr;
    // Each slot becomes 0xFFFF, which is above kSeqMaxId and so cannot be a real id.
    if (ok) std::memset(t->directCache, 0xFF, kSeqDirectSlots * sizeof(uint16_t));
    if (ok && !(flags & kSeqDirectCache) && sortedCacheCapacity) {
      t->sortedCache = static_cast<uint8_t*>(heap_Alloc(heap, 6 * size_t(sortedCacheCapacity)));
      ok = t->sortedCache != nullptr;
      t->sortedCapacity = ok ? sortedCacheCapacity : 0;
    }
  }
  if (!ok) {
    seqtab_Destroy(t);
    return seqtab::kOutOfMemory;
  }
  *out = t;
  return 0;
}

void seqtab_Reset(UnitSeqTable* t) {
  fastallo_FreeAll(&t->pool);
  fastallo_Init(&t->pool, t->heap, seqtab::kPoolBlockBytes);
  // The entries and sorted arrays keep their capacity for reuse; a count of 0 makes the stale
  // pointers in them unreachable through seqtab_States.
  t->count = 0;
  if (t->directCache) std::memset(t->directCache, 0xFF, kSeqDirectSlots * sizeof(uint16_t));
  t->sortedCount = 0;
}

void seqtab_Destroy(UnitSeqTable* t) {
  if (!t) return;
  seqtab_FreeCandidates(t);
  t->langData = nullptr;
  seqtab_Reset(t);
  heap_Free(t->heap, t->directCache);
  heap_Free(t->heap, t->sortedCache);
  heap_Free(t->heap, t->entries);
  heap_Free(t->heap, t->sorted);
  heap_Free(t->heap, t->probe);
  // seqtab_Reset has initialised the pool again, so it is freed once more before the table goes.
  fastallo_FreeAll(&t->pool);
  heap_Free(t->heap, t);
}

// The result points into the record itself: growing the table does not move it, but a reset frees
// it.
const uint16_t* seqtab_States(const UnitSeqTable* t, uint16_t id, uint32_t* length) {
  if (id >= t->count) {
    if (length) *length = 0;
    return nullptr;
  }
  const uint8_t* r = t->entries[id];
  if (length) *length = r[0];
  return reinterpret_cast<const uint16_t*>(r + 2);
}

// Both ids must be below count, as they are not checked here.
int seqtab_CompareIds(uint16_t a, uint16_t b, const UnitSeqTable* t) {
  return seqtab::compareRecords(t->entries[a], t->entries[b]);
}

}  // extern "C"
