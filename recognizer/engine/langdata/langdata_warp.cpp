// Chunk 0xB00, the frequency-warp tables of the front end, parsed into the
// record at open (layout in docs/formats.md).
#include <algorithm>

#include "recognizer/engine/langdata/langdata_internal.h"
#include "runtime/qx_heap.h"

namespace langdata {

namespace {

enum : uint32_t { kWarpHeaderBytes = 12 };

class Cursor {
 public:
  explicit Cursor(Span s) : p_(s.data), end_(s.data + s.size) {}
  bool has(uint64_t bytes) const { return bytes <= uint64_t(end_ - p_); }
  const uint8_t* take(uint64_t bytes) {
    const uint8_t* at = p_;
    p_ += bytes;
    return at;
  }
  uint16_t half() { return u16(take(2)); }
  // Moves on to the next multiple of `a` from the chunk's start.
  bool alignTo(const uint8_t* start, uint32_t a) {
    const uint64_t pad = (a - uint64_t(p_ - start) % a) % a;
    if (!has(pad)) return false;
    p_ += pad;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace

bool readWarp(LangData* ld, HeapHandle heap) {
  const Span s = chunk(ld, kLdWarp);
  LangDataWarpTables& w = ld->record.warp;
  if (!s) return true;
  Cursor c(s);
  if (!c.has(2)) return false;
  const uint16_t defaultClass = u16(s.data);
  if (defaultClass == 0) return true;  // no tables
  if (!c.has(kWarpHeaderBytes)) return false;
  c.take(2);
  w.indexOffset = c.half();
  w.centroidCount = c.half();
  w.dimension = c.half();
  w.fineCount = c.half();
  c.half();
  const uint64_t vector = 2 * uint64_t(w.dimension);
  if (!c.has(vector * w.fineCount)) return false;
  w.fineCodebook = reinterpret_cast<const int16_t*>(c.take(vector * w.fineCount));
  if (!c.has(vector * w.centroidCount)) return false;
  w.centroids = reinterpret_cast<const int16_t*>(c.take(vector * w.centroidCount));
  if (!c.alignTo(s.data, 4) || !c.has(4 * uint64_t(w.centroidCount))) return false;
  const uint8_t* counts = c.take(4 * uint64_t(w.centroidCount));
  w.memberCounts = reinterpret_cast<const uint32_t*>(counts);
  if (w.centroidCount) {
    w.memberLists = static_cast<const uint16_t**>(heap_Calloc(heap, w.centroidCount, sizeof(uint16_t*)));
    if (!w.memberLists) return false;
  }
  for (uint32_t k = 0; k < w.centroidCount; ++k) {
    const uint64_t n = u32(counts + 4 * k);
    if (!c.has(2 * n)) return false;
    const uint8_t* list = c.take(2 * n);
    for (uint64_t m = 0; m < n; ++m) {
      if (u16(list + 2 * m) >= w.fineCount) return false;
    }
    w.memberLists[k] = reinterpret_cast<const uint16_t*>(list);
  }
  // Every codeword the estimator can choose indexes the score tables.
  const uint32_t codewords = std::max<uint32_t>(w.fineCount, uint32_t(w.indexOffset) + w.centroidCount);
  // A new key starts a new group; entries of groups beyond the fourth, and
  // beyond the fourth of a group, are checked and skipped.
  uint16_t lastKey = 0;
  bool keeping = false;
  for (;;) {
    if (!c.has(2)) return false;
    const uint16_t key = c.half();
    if (key == 0) break;
    if (!c.has(4)) return false;
    const uint16_t length = c.half();
    const uint16_t candidate = c.half();
    if (length < codewords || !c.has((uint64_t(length) + 1) & ~uint64_t(1))) return false;
    const uint8_t* table = c.take((uint64_t(length) + 1) & ~uint64_t(1));
    if (key != lastKey) {
      lastKey = key;
      keeping = w.groupCount < kWarpGroups;
      if (keeping) w.groups[w.groupCount++].key = key;
    }
    LangDataWarpGroup& g = w.groups[w.groupCount - 1];
    if (!keeping || g.entryCount == kWarpEntries) continue;
    g.entries[g.entryCount++] = LangDataWarpEntry{candidate, length, table};
  }
  w.defaultClass = defaultClass;
  return true;
}

}  // namespace langdata
