// The deviation queue of the N-best builder.
#include <utility>

#include "recognizer/engine/graph/nbest_internal.h"
#include "runtime/qx_heap.h"

namespace nbest {

namespace {

// Keeps pending deviations so that both the lowest and the highest key can be reached at once: the
// lowest is the next path to try, the highest is the one to give up when room runs out. Records
// are added at the last pair and rise on one side of the heap. A removal refills the root from the
// last pair and sinks on the side it touched. Between operations the last pair alone may be
// single, and lastSingle must change together with pairCount.
uint32_t parentOf(uint32_t i) { return (i - 1) / 2; }

bool isSingle(const DeviationQueue& q, uint32_t i) { return q.lastSingle && i + 1 == q.pairCount; }

// Every pair taken and the last one holding both records: a single last
// pair still has room, and dropping its record would lose a wanted path.
bool full(const DeviationQueue& q) { return q.pairCount >= q.pairCapacity && !q.lastSingle; }

// The record that counts as pair i's high.
Deviation& highOf(DeviationQueue& q, uint32_t i) { return isSingle(q, i) ? q.pairs[i].low : q.pairs[i].high; }

// Restores low.key <= high.key inside a pair. A single pair is left alone because its high slot
// holds no live record.
void orderPair(DeviationQueue& q, uint32_t i) {
  if (!isSingle(q, i) && q.pairs[i].high.key < q.pairs[i].low.key) std::swap(q.pairs[i].low, q.pairs[i].high);
}

void riseMin(DeviationQueue& q, uint32_t i) {
  while (i > 0 && q.pairs[i].low.key < q.pairs[parentOf(i)].low.key) {
    std::swap(q.pairs[i].low, q.pairs[parentOf(i)].low);
    i = parentOf(i);
  }
}

void riseMax(DeviationQueue& q, uint32_t i) {
  while (i > 0 && highOf(q, i).key > q.pairs[parentOf(i)].high.key) {
    std::swap(highOf(q, i), q.pairs[parentOf(i)].high);
    i = parentOf(i);
  }
}

// Sinks the root's new low after a removal. The pair is ordered first, so the key carried down
// never exceeds the high above it and the max side stays valid. Each pair that receives the key is
// ordered again, and its larger record then goes on sinking or stays as the high.
void sinkMin(DeviationQueue& q, uint32_t i) {
  orderPair(q, i);
  for (;;) {
    uint32_t best = i;
    for (uint32_t c = 2 * i + 1; c <= 2 * i + 2 && c < q.pairCount; ++c)
      if (q.pairs[c].low.key < q.pairs[best].low.key) best = c;
    if (best == i) return;
    std::swap(q.pairs[i].low, q.pairs[best].low);
    orderPair(q, best);
    i = best;
  }
}

void sinkMax(DeviationQueue& q, uint32_t i) {
  orderPair(q, i);
  for (;;) {
    uint32_t best = i;
    for (uint32_t c = 2 * i + 1; c <= 2 * i + 2 && c < q.pairCount; ++c)
      if (highOf(q, c).key > highOf(q, best).key) best = c;
    if (best == i) return;
    std::swap(highOf(q, i), highOf(q, best));
    orderPair(q, best);
    i = best;
  }
}

}  // namespace

bool create(DeviationQueue& q, HeapHandle heap, uint16_t n) {
  q = DeviationQueue{};
  // n = 4 and n = 5 both give 3 pairs, or 6 slots; odd remembers the difference for shrink.
  q.pairCapacity = uint16_t(n / 2 + 1);
  q.odd = uint8_t(n % 2);
  q.pairs = static_cast<Pair*>(heap_Calloc(heap, q.pairCapacity, sizeof(Pair)));
  return q.pairs != nullptr;
}

void destroy(DeviationQueue& q, HeapHandle heap) {
  heap_Free(heap, q.pairs);
  q = DeviationQueue{};
}

void insert(DeviationQueue& q, const Deviation& d) {
  uint32_t last;
  bool atLow;
  if (q.pairCount && q.lastSingle) {
    last = q.pairCount - 1u;
    Pair& p = q.pairs[last];
    atLow = d.key < p.low.key;
    if (atLow) {
      p.high = p.low;
      p.low = d;
    } else {
      p.high = d;
    }
    q.lastSingle = 0;
  } else {
    if (q.pairCount >= q.pairCapacity) return;
    last = q.pairCount++;
    q.pairs[last].low = d;
    q.lastSingle = 1;
    atLow = true;
  }
  if (last == 0) return;
  Pair& parent = q.pairs[parentOf(last)];
  Deviation& placed = atLow ? q.pairs[last].low : q.pairs[last].high;
  // A new record can break the order on one side at most, so it is swapped with the parent's low
  // or high and rises from there on that side. A key within the parent's range is already in
  // place.
  if (d.key < parent.low.key) {
    std::swap(placed, parent.low);
    riseMin(q, parentOf(last));
  } else if (d.key > parent.high.key) {
    std::swap(placed, parent.high);
    riseMax(q, parentOf(last));
  }
}

void insertEvicting(DeviationQueue& q, const Deviation& d) {
  // A full queue has two records in its last pair, so removing the maximum leaves that pair single
  // and insert finds the free half.
  if (full(q)) removeMaximum(q);
  insert(q, d);
}

void removeMinimum(DeviationQueue& q) {
  if (q.pairCount == 0) return;
  const uint32_t last = q.pairCount - 1u;
  if (last == 0) {
    if (q.lastSingle) {
      q.pairCount = 0;
      q.lastSingle = 0;
    } else {
      q.pairs[0].low = q.pairs[0].high;
      q.lastSingle = 1;
    }
    return;
  }
  q.pairs[0].low = q.pairs[last].low;
  if (q.lastSingle) {
    q.pairCount = uint16_t(last);
    q.lastSingle = 0;
  } else {
    // The last pair gave its low to the root, so its high moves down, as a single pair keeps its
    // record in low.
    q.pairs[last].low = q.pairs[last].high;
    q.lastSingle = 1;
  }
  sinkMin(q, 0);
}

void removeMaximum(DeviationQueue& q) {
  if (q.pairCount == 0) return;
  const uint32_t last = q.pairCount - 1u;
  if (last == 0) {
    if (q.lastSingle) {
      q.pairCount = 0;
      q.lastSingle = 0;
    } else {
      q.lastSingle = 1;
    }
    return;
  }
  if (q.lastSingle) {
    q.pairs[0].high = q.pairs[last].low;
    q.pairCount = uint16_t(last);
    q.lastSingle = 0;
  } else {
    q.pairs[0].high = q.pairs[last].high;
    q.lastSingle = 1;
  }
  sinkMax(q, 0);
}

// From n = 4 the pair capacity goes 3, 3, 2, 2, 1 over four calls and then stays at 1. The limit
// alone changes; the array keeps its size.
void shrink(DeviationQueue& q) {
  if (full(q)) removeMaximum(q);
  if (q.odd) {
    q.odd = 0;
    if (q.pairCapacity > 1) --q.pairCapacity;
  } else {
    q.odd = 1;
  }
}

uint32_t size(const DeviationQueue& q) { return q.pairCount ? 2u * q.pairCount - q.lastSingle : 0; }

}  // namespace nbest
