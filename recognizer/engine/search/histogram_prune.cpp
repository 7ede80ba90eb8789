// Histogram pruning: check points, the estimate of the frame's total and the
// window from the bucket counts.
#include "recognizer/engine/search/histogram_prune.h"

#include <algorithm>
#include <cstring>

#include "runtime/qx_heap.h"

namespace {

constexpr uint32_t kKeptPercent = 95;

// The window inside a bucket [from, from + points) holding `in` scores, of
// which `wanted` should stay below it: linear, rounded up so that a wanted
// score is never cut.
int64_t interpolate(int64_t from, uint32_t points, uint32_t wanted, uint32_t in) {
  return from + (int64_t(points) * wanted + in - 1) / in;
}

}  // namespace

extern "C" {

uint32_t histprune_Init(ScoreHistogram* h, HeapHandle heap, int32_t offset, int32_t range) {
  const int64_t span = std::max<int64_t>(int64_t(offset) + range, 0);
  const auto buckets = uint32_t(std::min<int64_t>(span / kHistBucketPoints + 1, kHistMaxBuckets));
  if (h->counts && h->bucketCount == buckets) return 0;
  auto* counts = static_cast<uint32_t*>(heap_Calloc(heap, buckets, sizeof(uint32_t)));
  if (!counts) return kHistOutOfMemory;
  if (h->counts) heap_Free(h->heap, h->counts);
  h->heap = heap;
  h->counts = counts;
  h->bucketCount = buckets;
  return 0;
}

void histprune_Free(ScoreHistogram* h) {
  if (h->counts) heap_Free(h->heap, h->counts);
  h->counts = nullptr;
  h->bucketCount = 0;
}

int32_t histprune_WindowMax(const ScoreHistogram* h) { return int32_t(kHistBucketPoints * h->bucketCount) - 1; }

uint32_t histprune_FirstCheck(uint32_t width) { return std::min(width, uint32_t(kHistFirstCheck)); }

uint32_t histprune_NextCheck(uint32_t count, uint32_t width) {
  const uint64_t next = std::max<uint64_t>(uint64_t(count) + kHistCheckStep, kHistFirstCheck);
  return uint32_t(std::min<uint64_t>(next, width));
}

uint32_t histprune_Target(uint32_t count, uint32_t processed, uint32_t listed, uint32_t width) {
  if (processed == 0 || count == 0) return 0;
  listed = std::max(listed, processed);
  const uint64_t estimate = uint64_t(count) * listed / processed;
  if (estimate < width) return 0;
  // The share of 95 % of the width that the entries seen so far stand for.
  const uint64_t share = uint64_t(width) * kKeptPercent / 100 * processed / listed;
  const uint64_t target = std::max<uint64_t>(share, (uint64_t(count) + 1) / 2);
  return target >= count ? 0 : uint32_t(std::max<uint64_t>(target, 1));
}

void histprune_Count(ScoreHistogram* h, int32_t score) {
  const int64_t above = std::max<int64_t>(int64_t(score) - h->base, 0);
  if (!h->refining) {
    ++h->counts[std::min<int64_t>(above / kHistBucketPoints, h->bucketCount - 1)];
    return;
  }
  const int64_t inside = int64_t(score) - h->fineFrom;
  if (inside >= 0 && inside < kHistBucketPoints) ++h->fine[inside / kHistFinePoints];
}

int32_t histprune_Window(ScoreHistogram* h, int32_t best, int32_t window, uint32_t target, HistScoreWalk walk,
                         void* context) {
  if (!h->counts || target == 0) return window;
  std::memset(h->counts, 0, sizeof(uint32_t) * h->bucketCount);
  h->base = best;
  h->refining = 0;
  walk(context, h);
  uint32_t below = 0, k = 0;
  while (k + 1 < h->bucketCount && below + h->counts[k] < target) below += h->counts[k++];
  const uint32_t in = h->counts[k];
  int64_t from = int64_t(best) + int64_t(k) * kHistBucketPoints;
  int64_t result;
  if (in == 0 || below + in < target) {
    result = window;  // fewer live entries than the target: nothing to cut
  } else if (in > target / 5) {
    std::memset(h->fine, 0, sizeof h->fine);
    h->fineFrom = int32_t(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX));
    h->refining = 1;
    walk(context, h);
    h->refining = 0;
    uint32_t j = 0;
    while (j + 1 < kHistFineBuckets && below + h->fine[j] < target) below += h->fine[j++];
    from += int64_t(j) * kHistFinePoints;
    // The last bucket also holds the scores beyond the histogram's range.
    result = h->fine[j] && below + h->fine[j] >= target ? interpolate(from, kHistFinePoints, target - below, h->fine[j])
                                                        : from + kHistFinePoints;
  } else {
    result = interpolate(from, kHistBucketPoints, target - below, in);
  }
  result = std::max<int64_t>({result, kHistWindowFloor, int64_t(best) + 1});
  return int32_t(std::min<int64_t>(result, window));
}

}  // extern "C"
