// The accuracy target a first-pass word network suggests for its decoder:
// the wider the active entries branch, the more tokens the search keeps.
#include <algorithm>

#include "recognizer/engine/networks/network_setup.h"

namespace {

constexpr uint32_t kLeast = 300, kMost = 10000;

bool active(const uint8_t* bitmap, uint32_t bytes, uint32_t entry) {
  return entry / 8 < bytes && wordnet_IsActive(bitmap, entry);
}

}  // namespace

extern "C" {

uint32_t asrspill_WordNetAccuracy(const WordNetwork* net, const uint8_t* bitmap, uint32_t bitmapBytes) {
  // E active entries, T active successors of theirs in all, S the most of one entry.
  uint64_t visited = 0, total = 0, widest = 0;
  for (uint32_t e = 0; net && bitmap && e < net->entryCount; ++e) {
    if (!active(bitmap, bitmapBytes, e)) continue;
    ++visited;
    uint64_t count = 0;
    for (uint32_t p = net->successors[e]; p < net->successors[e + 1]; ++p) {
      if (active(bitmap, bitmapBytes, net->successors[p])) ++count;
    }
    total += count;
    widest = std::max(widest, count);
  }
  uint64_t b = 6 * widest, a = 0;
  if (visited == 0) {
    b = kLeast;
  } else {
    a = 50 * total / visited;
  }
  const uint64_t gap = a > b ? a - b : b - a;
  uint64_t x = gap < 100 ? a + 2 * b : b;
  x = std::max({x, a, uint64_t(kLeast)});
  return uint32_t(std::min<uint64_t>(5 * x / 2 - 450, kMost));
}

}  // extern "C"
