// In-place quicksort with an explicit stack, finishing small ranges by
// selection, and the element swap it uses.
#include <cstring>

#include "recognizer/framework/ooc_algorithms.h"

namespace {

constexpr uint32_t kSelectionLimit = 8;
constexpr int kStackDepth = 30;

template <class Compare>
void sortRange(unsigned char* base, uint32_t count, size_t size, Compare compare) {
  if (count < 2 || size == 0) return;
  auto at = [&](uint32_t i) { return base + size_t(i) * size; };
  struct Range {
    uint32_t first, count;
  };
  // The larger part of each partition is pushed and the smaller sorted next,
  // so every range pushed is at most half the one before it and the stack
  // never holds more than log2(count / 8) + 1 entries.
  Range stack[kStackDepth];
  int depth = 0;
  Range r = {0, count};
  for (;;) {
    if (r.count > kSelectionLimit) {
      const uint32_t lo = r.first, hi = r.first + r.count - 1;
      ooc_SwapElements(at(lo), at(lo + r.count / 2), size);
      unsigned char* pivot = at(lo);
      uint32_t i = lo + 1, j = hi;
      for (;;) {
        while (i <= j && compare(at(i), pivot) <= 0) ++i;
        while (j >= i && compare(at(j), pivot) >= 0) --j;
        if (i > j) break;
        ooc_SwapElements(at(i), at(j), size);
        ++i;
        --j;
      }
      ooc_SwapElements(pivot, at(j), size);
      const Range below = {lo, j - lo}, above = {j + 1, hi - j};
      const bool belowLarger = below.count >= above.count;
      if (depth < kStackDepth) stack[depth++] = belowLarger ? below : above;
      r = belowLarger ? above : below;
      continue;
    }
    // Selection: the largest element to the end, then one fewer.
    for (uint32_t end = r.first + r.count; end > r.first + 1; --end) {
      uint32_t best = r.first;
      for (uint32_t k = r.first + 1; k < end; ++k) {
        if (compare(at(k), at(best)) > 0) best = k;
      }
      ooc_SwapElements(at(best), at(end - 1), size);
    }
    if (depth == 0) return;
    r = stack[--depth];
  }
}

}  // namespace

extern "C" {

void ooc_SwapElements(void* a, void* b, size_t size) {
  if (a == b || size == 0) return;
  auto* x = static_cast<unsigned char*>(a);
  auto* y = static_cast<unsigned char*>(b);
  for (size_t i = 0; i < size; ++i) {
    unsigned char t = x[i];
    x[i] = y[i];
    y[i] = t;
  }
}

void ooc_QSort(void* base, uint32_t count, size_t elementSize, OocCompare compare) {
  sortRange(static_cast<unsigned char*>(base), count, elementSize, compare);
}

void ooc_QSortCtx(void* base, uint32_t count, size_t elementSize, OocCompareCtx compare, void* context) {
  sortRange(static_cast<unsigned char*>(base), count, elementSize,
            [&](const void* a, const void* b) { return compare(a, b, context); });
}

void ooc_QSortCtx2(void* base, uint32_t count, size_t elementSize, void* context, OocCompareCtx compare) {
  ooc_QSortCtx(base, count, elementSize, compare, context);
}

}  // extern "C"
