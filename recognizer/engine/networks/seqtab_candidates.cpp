// The candidate set: the distinct state sequences a key can take when the
// context on one side is open, interned together.
#include <algorithm>
#include <cstring>

#include "recognizer/engine/networks/seqtab_internal.h"
#include "runtime/qx_heap.h"

namespace {

enum : int32_t { kBeyondIds = -1, kNoMemory = -2 };
enum : uint32_t { kStatesPerRecord = 10 };

// The candidate as a sequence record in the probe buffer.
const uint8_t* probeOf(UnitSeqTable* t, const LangDataCandidate& c) {
  t->probe[0] = c.length;
  t->probe[1] = 0;
  std::memcpy(t->probe + 2, c.states, 2 * size_t(c.length));
  return t->probe;
}

// The table's order between two candidates (their tags are both 0).
int compareCandidates(const LangDataCandidate& a, const LangDataCandidate& b) {
  if (a.length != b.length) return a.length < b.length ? -1 : 1;
  return std::memcmp(a.states, b.states, 2 * size_t(a.length));
}

}  // namespace

extern "C" {

QxResult seqtab_PrepareCandidates(UnitSeqTable* t, uint16_t n) {
  seqtab_FreeCandidates(t);
  const size_t bytes = n * (sizeof(LangDataCandidate) + kStatesPerRecord * sizeof(uint16_t));
  auto* block = static_cast<uint8_t*>(heap_Calloc(t->heap, 1, bytes ? bytes : 1));
  if (!block) return seqtab::kOutOfMemory;
  t->candidates.records = reinterpret_cast<LangDataCandidate*>(block);
  t->candidates.states = reinterpret_cast<uint16_t*>(block + n * sizeof(LangDataCandidate));
  t->candidates.recordLimit = n;
  t->candidates.stateLimit = uint16_t(kStatesPerRecord * n);
  t->candidates.count = 0;
  t->candidatesReady = 1;
  return 0;
}

void seqtab_FreeCandidates(UnitSeqTable* t) {
  if (t->candidatesReady) heap_Free(t->heap, t->candidates.records);
  std::memset(&t->candidates, 0, sizeof t->candidates);
  t->candidatesReady = 0;
}

int32_t seqtab_InsertCandidate(UnitSeqTable* t, LangDataCandidate* c, uint32_t lo, uint32_t hi,
                               uint32_t* outPosition) {
  // The probe buffer and a pool record hold kSeqMaxLength states.
  if (c->length > kSeqMaxLength) return int32_t(seqtab::kInvalidKey);
  const uint8_t* probe = probeOf(t, *c);
  hi = std::min<uint32_t>(hi, t->count);
  lo = std::min(lo, hi);
  // The table's halving over the positions [lo, hi) only.
  int32_t low = int32_t(lo) - 1, high = int32_t(hi), mid = (low + high) >> 1;
  while (mid != high && mid != low) {
    const int cmp = seqtab::compareRecords(probe, t->entries[t->sorted[mid]]);
    if (cmp == 0) {
      c->isNew = 0;
      c->id = t->sorted[mid];
      *outPosition = uint32_t(mid);
      return 0;
    }
    if (cmp > 0) {
      low = mid;
    } else {
      high = mid;
    }
    mid = (low + high) >> 1;
  }
  // A range that does not hold the sequence's place is searched in full.
  uint32_t at = uint32_t(high);
  const bool belowRange = lo > 0 && seqtab::compareRecords(probe, t->entries[t->sorted[lo - 1]]) <= 0;
  const bool aboveRange = hi < t->count && seqtab::compareRecords(probe, t->entries[t->sorted[hi]]) >= 0;
  if (belowRange || aboveRange) {
    uint16_t id = 0;
    if (seqtab::search(t, probe, &id, &at)) {
      c->isNew = 0;
      c->id = id;
      *outPosition = at;
      return 0;
    }
  }
  uint16_t id = 0;
  const QxResult r = seqtab::insert(t, probe, at, &id);
  if (r == seqtab::kOverflow) return kBeyondIds;
  if (r != 0) return kNoMemory;
  c->isNew = 1;
  c->id = id;
  *outPosition = at;
  return 0;
}

int32_t seqtab_InternCandidates(UnitSeqTable* t, UnitKey key, uint32_t openSide, uint32_t first, uint16_t second,
                                const LangDataCandidateSet** outList) {
  *outList = nullptr;
  if (!(t->flags & kSeqKeyTagZero) || (t->flags & kSeqKeyCache) || !t->candidatesReady || !t->langData) return 1;
  t->candidateFirst = first;
  t->candidateSecond = second;
  LangDataCandidateSet& set = t->candidates;
  const uint8_t window[3] = {key.left, key.centre, key.right};
  const uint32_t status = t->langData->slots.candidates(t->langData, window, openSide, key.position, &set);
  if (status != 0) return int32_t(status);
  uint32_t smallest = 0, largest = 0;
  for (uint32_t i = 0; i < set.count; ++i) {
    set.records[i].first = first;
    set.records[i].second = second;
    if (set.records[i].length > kSeqMaxLength) return kBeyondIds;
    if (compareCandidates(set.records[i], set.records[smallest]) < 0) smallest = i;
    if (compareCandidates(set.records[i], set.records[largest]) > 0) largest = i;
  }
  if (set.count == 0) {
    *outList = &set;
    return 0;
  }
  // The smallest and the largest first; every other one lies between them.
  uint32_t low = 0, high = 0;
  if (int32_t r = seqtab_InsertCandidate(t, &set.records[smallest], 0, t->count, &low)) return r;
  if (largest != smallest) {
    if (int32_t r = seqtab_InsertCandidate(t, &set.records[largest], low, t->count, &high)) return r;
  }
  for (uint32_t i = 0; i < set.count; ++i) {
    if (i == smallest || i == largest) continue;
    uint32_t at = 0;
    const uint16_t before = t->count;
    if (int32_t r = seqtab_InsertCandidate(t, &set.records[i], low, high + 1, &at)) return r;
    if (t->count != before) ++high;  // the largest moved up by the insertion
  }
  *outList = &set;
  return 0;
}

}  // extern "C"
