#pragma once
// Histogram pruning of the tree-shaped searches (the tree decoder and the
// graph decoder): while a frame's active list is processed, the decoder
// counts the entries that stay alive; at each check point it estimates the
// frame's total from the share of the list processed so far, and when that
// estimate reaches its pruning width it lowers the score window so that
// about 95 % of the width (at least half of the entries seen) survive.
//
// The new window comes from a histogram of the live scores in 32-point
// buckets above the frame's best: the bucket where the running count reaches
// the target is refined once into 4-point buckets when it holds more than a
// fifth of the target, and the window is interpolated linearly inside the
// bucket found. The histogram asks the decoder for the scores through a walk
// function, which it calls once for the coarse count and once more for the
// refinement; the walk hands every live entry's score to histprune_Count.
//
// The histogram owns its bucket counters (heap).
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

enum : uint32_t {
  kHistBucketPoints = 32,
  kHistMaxBuckets = 10000,
  kHistFinePoints = 4,
  kHistFineBuckets = kHistBucketPoints / kHistFinePoints,
  kHistFirstCheck = 300,  // the first check point of a frame, at most the width
  kHistCheckStep = 200,   // later check points: the live count plus this
  kHistOutOfMemory = 10,
};
// The lowest window pruning sets.
constexpr int32_t kHistWindowFloor = -33792;

typedef struct ScoreHistogram {
  HeapHandle heap;
  uint32_t* counts;  // bucketCount counters
  uint32_t bucketCount;
  // While a walk runs: the frame's best, and in the refining walk the first
  // score of the refined bucket.
  int32_t base;
  int32_t fineFrom;
  uint8_t refining;
  uint32_t fine[kHistFineBuckets];
} ScoreHistogram;

// Buckets = min((offset + range) / 32 + 1, 10000) for the pruning offset and
// the range value of the decoder's parameters. 0, or 10 out of memory (the
// histogram is then unchanged). Re-sizing keeps the counters when the bucket
// count stays the same.
uint32_t histprune_Init(ScoreHistogram* h, HeapHandle heap, int32_t offset, int32_t range);
void histprune_Free(ScoreHistogram* h);
// The largest window: 32 x buckets - 1.
int32_t histprune_WindowMax(const ScoreHistogram* h);

// Check points: the first of a frame, and the next after a check with
// `count` live entries; both at most the width.
uint32_t histprune_FirstCheck(uint32_t width);
uint32_t histprune_NextCheck(uint32_t count, uint32_t width);

// The number of the `count` live entries seen so far that should survive,
// when `processed` of the `listed` entries of the frame's active list are
// done and the estimated total (count x listed / processed) reaches the
// width; 0 when no pruning is due.
uint32_t histprune_Target(uint32_t count, uint32_t processed, uint32_t listed, uint32_t width);

// Hands the score of every live entry seen so far to histprune_Count.
typedef void (*HistScoreWalk)(void* context, ScoreHistogram* h);
void histprune_Count(ScoreHistogram* h, int32_t score);

// The window that keeps about `target` of the live entries below it (scores
// at or above a window die), never above `window`, never below the floor,
// and always above `best` so that the frame's best entry survives.
int32_t histprune_Window(ScoreHistogram* h, int32_t best, int32_t window, uint32_t target, HistScoreWalk walk,
                         void* context);

}  // extern "C"
