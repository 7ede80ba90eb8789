#pragma once
// The deviation queue of the N-best builder: a double-ended priority queue
// in interval-heap form. Pair i holds a low and a high record (low.key <=
// high.key); the lows form a min-heap and the highs a max-heap over the pair
// tree (children of pair i are 2i + 1 and 2i + 2). A last pair that is
// single holds only its low record, which counts on both sides.
#include <cstdint>

#include "recognizer/engine/graph/nbest.h"

namespace nbest {

struct Deviation {
  uint16_t key;
  uint16_t path;  // the path it deviates from
  uint32_t element;
  uint16_t extra;
};

struct Pair {
  Deviation low;
  Deviation high;
};

struct DeviationQueue {
  Pair* pairs;
  uint16_t pairCapacity;
  uint16_t pairCount;
  uint8_t lastSingle;
  uint8_t odd;
};

// Room for N deviations: N / 2 + 1 pairs. False when out of memory.
bool create(DeviationQueue& q, HeapHandle heap, uint16_t n);
void destroy(DeviationQueue& q, HeapHandle heap);
inline bool empty(const DeviationQueue& q) { return q.pairCount == 0; }
inline const Deviation& minimum(const DeviationQueue& q) { return q.pairs[0].low; }
void insert(DeviationQueue& q, const Deviation& d);
// Removes the maximum first when every slot is taken, even when d is worse.
void insertEvicting(DeviationQueue& q, const Deviation& d);
void removeMinimum(DeviationQueue& q);
void removeMaximum(DeviationQueue& q);
// After each path: one deviation less room every second path.
void shrink(DeviationQueue& q);
// The records in pair order, for checking the heap's shape.
uint32_t size(const DeviationQueue& q);

}  // namespace nbest
