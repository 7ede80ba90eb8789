#pragma once
// The counts behind objects and server locks: they neither wrap nor go
// below zero. A count that reaches kCountLimit stays there (its object then
// lives for ever, which is better than a count that wraps to 0 and frees
// memory still in use). Taking a count below zero is a programming error
// (com_checks.h): it is reported, the count stays 0 and nothing is freed.
#include <atomic>
#include <cstdint>

#include "platform/com/com_checks.h"

namespace atl {

inline constexpr uint32_t kCountLimit = 0xFFFFFFFF;

// The count after adding one.
inline uint32_t countUp(std::atomic<uint32_t>& count) {
  uint32_t now = count.load(std::memory_order_relaxed);
  while (now != kCountLimit && !count.compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) {
  }
  return now == kCountLimit ? now : now + 1;
}

// Takes one away and writes the new count to *now; false, with `what`
// reported, when the count was 0 already.
inline bool countDown(std::atomic<uint32_t>& count, const char16_t* what, uint32_t* now) {
  uint32_t old = count.load(std::memory_order_relaxed);
  for (;;) {
    if (old == 0) {
      *now = 0;
      com::programmingError(what);
      return false;
    }
    if (old == kCountLimit) {
      *now = old;
      return true;
    }
    // Release order: what this owner wrote is seen by whoever frees.
    if (count.compare_exchange_weak(old, old - 1, std::memory_order_acq_rel)) {
      *now = old - 1;
      return true;
    }
  }
}

}  // namespace atl
