// Binary search that also reports the insertion index.
#include "recognizer/framework/ooc_algorithms.h"

namespace {

// Probes the element n/2 - 1 + n%2 places after lo while n elements remain
// in [lo, hi]; the answer's index (or lo when nothing matched) goes to *out.
template <class Compare>
void* search(const void* base, uint32_t count, size_t elementSize, Compare compare, uint32_t* outIndex) {
  const auto* bytes = static_cast<const unsigned char*>(base);
  auto at = [&](int64_t i) { return const_cast<unsigned char*>(bytes + size_t(i) * elementSize); };
  int64_t lo = 0, hi = int64_t(count) - 1;
  uint32_t n = count;
  while (lo <= hi && n > 0) {
    if (n >= 2) {
      const uint32_t below = n / 2 - 1 + (n & 1);
      const int64_t probe = lo + below;
      const int r = compare(at(probe));
      if (r == 0) {
        if (outIndex) *outIndex = uint32_t(probe);
        return at(probe);
      }
      if (r < 0) {
        hi = probe - 1;
        n = below;
      } else {
        lo = probe + 1;
        n = n / 2;
      }
    } else {
      const int r = compare(at(lo));
      if (r == 0) {
        if (outIndex) *outIndex = uint32_t(lo);
        return at(lo);
      }
      if (r < 0) hi = lo - 1;
      else ++lo;
      n = 0;
    }
  }
  if (outIndex) *outIndex = uint32_t(lo);
  return nullptr;
}

}  // namespace

extern "C" {

void* ooc_BSearch(const void* key, const void* base, uint32_t count, size_t elementSize, OocCompare compare,
                  uint32_t* outIndex) {
  return search(base, count, elementSize, [&](const void* e) { return compare(key, e); }, outIndex);
}

void* ooc_BSearchCtx(const void* key, const void* base, uint32_t count, size_t elementSize, void* context,
                     OocCompareCtx compare, uint32_t* outIndex) {
  return search(base, count, elementSize, [&](const void* e) { return compare(key, e, context); }, outIndex);
}

}  // extern "C"
