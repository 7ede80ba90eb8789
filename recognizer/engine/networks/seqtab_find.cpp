// Probes, the search and insertion of sequences, and the key caches.
#include <algorithm>
#include <cstring>

#include "recognizer/engine/networks/seqtab_internal.h"
#include "runtime/qx_heap.h"

namespace seqtab {

// The halving both sorted searches use: lo = -1, hi = count, halving by
// arithmetic shifts. Answers the index that compares equal, or -1 with
// *insertAt where an absent record belongs.
template <class CompareAt>
int32_t halvingSearch(int32_t count, CompareAt compareAt, uint32_t* insertAt) {
  // Everything at or below lo sorts before the probe and everything from hi on sorts after it; -1
  // and count are bounds that are never read. With count 0, mid starts at -1, equal to lo, so the
  // loop is skipped and the insertion point is 0.
  int32_t lo = -1, hi = count, mid = (count - 1) >> 1;
  while (mid != hi && mid != lo) {
    const int c = compareAt(mid);
    // A hit returns at once and leaves *insertAt unwritten; only a miss sets it.
    if (c == 0) return mid;
    if (c > 0) {
      lo = mid;
    } else {
      hi = mid;
    }
    mid = (lo + hi) >> 1;
  }
  *insertAt = uint32_t(hi);
  return -1;
}

// The binary search of the sorted index.
bool search(const UnitSeqTable* t, const uint8_t* probe, uint16_t* foundId, uint32_t* insertAt) {
  const int32_t at = halvingSearch(
      int32_t(t->count), [&](int32_t mid) { return compareRecords(probe, t->entries[t->sorted[mid]]); }, insertAt);
  if (at < 0) return false;
  *foundId = t->sorted[at];
  return true;
}

// `at` must come from a search of this table with no insertion since, because the order of
// `sorted` rests on it alone.
QxResult insert(UnitSeqTable* t, const uint8_t* probe, uint32_t at, uint16_t* outId) {
  // Ids run from 0 to kSeqMaxId; beyond it nothing is inserted.
  if (t->count > kSeqMaxId) return kOverflow;
  if (t->count == t->capacity) {
    const uint32_t grown = std::min<uint32_t>(uint32_t(t->capacity) + t->growth, kSeqMaxId + 1);
    // Holds when growth is 0: the table then stays at its capacity and reports overflow.
    if (grown <= t->capacity) return kOverflow;
    if (!reserve(t, grown)) return kOutOfMemory;
  }
  // The record is stored before the index is touched, so a failure here leaves sorted, entries and
  // count as they were.
  uint8_t* record = storeRecord(t, probe);
  if (!record) return kOutOfMemory;
  // Only the sorted index shifts; ids are handed out in order of arrival and stay fixed. With
  // sorted {2, 0, 1} and at = 1, two ids move up and the new id 3 gives {2, 3, 0, 1}.
  std::memmove(t->sorted + at + 1, t->sorted + at, (t->count - at) * sizeof(uint16_t));
  const uint16_t id = t->count;
  t->sorted[at] = id;
  t->entries[id] = record;
  ++t->count;
  *outId = id;
  return 0;
}

}  // namespace seqtab

namespace {

// Left and right take no part, so keys that differ only there share a slot. Centre 5 at position 2
// gives 5 + 512 = 517; positions up to 3 keep the index below 1024.
uint32_t directIndex(UnitKey key) { return key.centre + 256u * key.position; }

// The sorted key cache: the same halving over 6-byte records by their key bytes.
bool searchCache(const UnitSeqTable* t, const uint8_t key[4], uint16_t* id, uint32_t* insertAt) {
  // A record is the four key bytes (left, centre, right, position) followed by the two bytes of
  // the id.
  auto record = [&](int32_t i) { return t->sortedCache + 6 * size_t(i); };
  const int32_t at = seqtab::halvingSearch(
      int32_t(t->sortedCount), [&](int32_t mid) { return std::memcmp(key, record(mid), 4); }, insertAt);
  if (at < 0) return false;
  std::memcpy(id, record(at) + 4, 2);
  return true;
}

QxResult viaProbe(UnitSeqTable* t, UnitKey key, uint16_t* outId, int insertAllowed) {
  if (key.position > 3) return seqtab::kInvalidKey;
  const uint8_t* probe = seqtab_ProbeFromKey(t, key);
  // A null probe means either no language data or too many states; both come back as kOverflow.
  if (!probe) return seqtab::kOverflow;
  return seqtab_Find(t, probe, outId, insertAllowed, nullptr);
}

}  // namespace

extern "C" {

// The result points into the table's single probe buffer, so it holds only until the next probe is
// built.
const uint8_t* seqtab_ProbeFromKey(UnitSeqTable* t, UnitKey key) {
  if (!t->langData) return nullptr;
  const uint8_t window[3] = {key.left, key.centre, key.right};
  const LangDataSlots& s = t->langData->slots;
  // Counted first, so that the states never run past the probe buffer.
  const uint32_t n = s.expandKey(t->langData, window, key.position, nullptr, nullptr);
  if (n > kSeqMaxLength) return nullptr;
  s.expandKey(t->langData, window, key.position, reinterpret_cast<uint16_t*>(t->probe + 2), nullptr);
  t->probe[0] = uint8_t(n);
  // Tags are compared before states. With a zero tag, keys that expand to the same states share
  // one id; with the centre as tag, they share it only if their centres agree too.
  t->probe[1] = (t->flags & kSeqKeyTagZero) ? 0 : key.centre;
  return t->probe;
}

const uint8_t* seqtab_ProbeFromLiteral(UnitSeqTable* t, const uint16_t* states, uint32_t count) {
  // A null pointer is accepted with count 0, which makes an empty literal.
  if (count > kSeqMaxLength || (count && !states)) return nullptr;
  t->probe[0] = uint8_t(count);
  t->probe[1] = kSeqLiteralTag;
  if (count) std::memcpy(t->probe + 2, states, 2 * size_t(count));
  return t->probe;
}

QxResult seqtab_Find(UnitSeqTable* t, const uint8_t* probe, uint16_t* outId, int insertAllowed,
                     uint32_t* outNotFound) {
  // A caller's record longer than a pool record holds is refused here, not
  // only in the probe builders.
  if (probe[0] > kSeqMaxLength) return seqtab::kInvalidKey;
  uint16_t id = 0;
  uint32_t at = 0;
  const bool found = seqtab::search(t, probe, &id, &at);
  // Tells whether the sequence was absent before this call, so it is 1 even when the insertion
  // below succeeds.
  if (outNotFound) *outNotFound = !found;
  if (found) {
    *outId = id;
    return 0;
  }
  if (!insertAllowed) return kSeqNotFound;
  return seqtab::insert(t, probe, at, outId);
}

QxResult seqtab_InternLiteral(UnitSeqTable* t, const uint16_t* states, uint32_t count, uint16_t* outId) {
  const uint8_t* probe = seqtab_ProbeFromLiteral(t, states, count);
  if (!probe) return seqtab::kOverflow;
  return seqtab_Find(t, probe, outId, 1, nullptr);
}

QxResult seqtab_CachedKey(UnitSeqTable* t, UnitKey key, uint16_t* outId, int insertAllowed) {
  // Checked before directIndex, which needs a position of at most 3 to stay within its 1024 slots.
  if (key.position > 3) return seqtab::kInvalidKey;
  if (t->flags & kSeqDirectCache) {
    uint16_t& slot = t->directCache[directIndex(key)];
    if (slot != seqtab::kEmptySlot) {
      *outId = slot;
      return 0;
    }
    const QxResult r = viaProbe(t, key, outId, insertAllowed);
    // Only a success is remembered. A failed lookup leaves the slot empty, so a later call that
    // may insert can still fill it.
    if (r == 0) slot = *outId;
    return r;
  }
  const uint8_t bytes[4] = {key.left, key.centre, key.right, key.position};
  uint32_t at = 0;
  if (searchCache(t, bytes, outId, &at)) return 0;
  // In this mode a lookup answers from the cache alone: a sequence that reached the table by
  // another route is not found until its key has been interned.
  if (!insertAllowed) return kSeqNotFound;
  uint16_t id = 0;
  // Interning changes the sequence index but not the key cache, so `at` is still the right place
  // for the new cache record.
  const QxResult r = viaProbe(t, key, &id, 1);
  if (r != 0) return r;
  if (t->sortedCount == t->sortedCapacity) {
    // The capacity is a 16-bit field, hence the cap: 65530 with a growth of 16 becomes 65535, and
    // the next time the cache is full the call reports overflow. The sequence interned above stays
    // in the table.
    const uint32_t grown = std::min<uint32_t>(uint32_t(t->sortedCapacity) + t->growth, 0xFFFF);
    if (grown <= t->sortedCapacity) return seqtab::kOverflow;
    auto* cache = static_cast<uint8_t*>(heap_Realloc(t->heap, t->sortedCache, 6 * size_t(grown)));
    if (!cache) return seqtab::kOutOfMemory;
    t->sortedCache = cache;
    t->sortedCapacity = uint16_t(grown);
  }
  uint8_t* r6 = t->sortedCache + 6 * size_t(at);
  // Opens a gap of one 6-byte record. With 10 records and at = 7, the 18 bytes from offset 42 move
  // to 48.
  std::memmove(r6 + 6, r6, 6 * size_t(t->sortedCount - at));
  std::memcpy(r6, bytes, 4);
  std::memcpy(r6 + 4, &id, 2);
  ++t->sortedCount;
  *outId = id;
  return 0;
}

QxResult seqtab_InternKey(UnitSeqTable* t, UnitKey key, uint16_t* outId) {
  if (t->flags & kSeqKeyCache) return seqtab_CachedKey(t, key, outId, 1);
  return viaProbe(t, key, outId, 1);
}

// On a miss *outId keeps the value it had.
QxResult seqtab_LookupKey(UnitSeqTable* t, UnitKey key, uint16_t* outId) {
  if (t->flags & kSeqKeyCache) return seqtab_CachedKey(t, key, outId, 0);
  return viaProbe(t, key, outId, 0);
}

}  // extern "C"
