#pragma once
// Word values of the SAPI 5 rule descriptions, as the recognizer server
// keeps them. For every rule it converts, the server makes one contiguous
// array of transition entries (a word, wildcard or text-buffer transition
// each) and keeps it while the rule is defined; each arc of the rule's
// description carries its entry's index in the machine's WordValueTable as
// its value. The grammar compiler makes word items and tag names from these
// values, and a result hands each word's value back, through which the
// server finds the entry again. Hence:
//   - an index is given once per recognition machine: unique across every
//     rule and grammar of it, and never given again after its rule is
//     removed (a rule converted again gets new indices), so that a value
//     never names two entries;
//   - indices are handed out in order from 0, so the tag names made from
//     them ("S" and "E" plus the value in hexadecimal) are the same each
//     time a machine converts the same rules in the same order;
//   - 0xFFFFFFFF, which the grammar compiler reads as "any value", is never
//     an index.
// Words of equal text and value are one word item in a grammar; with
// unique values that is one transition's word, described twice.
#include <cstdint>

#include "runtime/qx_heap.h"

namespace sapi5 {

// The server's record of one transition (12 bytes, as it stores them).
struct TransitionEntry {
  uint32_t wordHandle;    // the word of a word transition; kSpecialTransition for the others
  uint32_t transitionId;  // SAPI's id of the transition
  uint8_t type;           // SAPI's transition type: 1 word, 3 text buffer, 4 wildcard
  int8_t requiredConfidence;
  uint16_t zero;
};
static_assert(sizeof(TransitionEntry) == 12);

inline constexpr uint32_t kSpecialTransition = 0xFFFFFFFFu;
inline constexpr uint32_t kNoWordValue = 0xFFFFFFFFu;

// One per recognition machine; not thread-safe (the machine is used on one
// thread at a time).
class WordValueTable {
 public:
  explicit WordValueTable(HeapHandle heap) : heap_(heap) {}
  ~WordValueTable() { heap_Free(heap_, ranges_); }
  WordValueTable(const WordValueTable&) = delete;
  WordValueTable& operator=(const WordValueTable&) = delete;

  // Gives a rule's `count` entries (kept by the caller until remove) the
  // values *first to *first + count - 1. False, with nothing changed, when
  // the values would reach kNoWordValue or out of memory. A rule without
  // entries gets *first = the next value and holds none.
  bool add(const TransitionEntry* entries, uint32_t count, uint32_t* first) {
    if (count > kNoWordValue - next_) return false;
    *first = next_;
    if (count == 0) return true;
    if (size_ == capacity_) {
      const uint32_t grown = capacity_ ? capacity_ * 2 : 8;
      void* block = heap_Realloc(heap_, ranges_, size_t(grown) * sizeof(Range));
      if (!block) return false;
      ranges_ = static_cast<Range*>(block);
      capacity_ = grown;
    }
    // Values only grow, so the ranges stay in order of their first value.
    ranges_[size_++] = Range{next_, count, entries};
    next_ += count;
    return true;
  }

  // Forgets the rule whose values begin at `first`; they are not given again.
  void remove(uint32_t first) {
    const uint32_t at = position(first);
    if (at == size_ || ranges_[at].first != first) return;
    for (uint32_t i = at + 1; i < size_; ++i) ranges_[i - 1] = ranges_[i];
    --size_;
  }

  // The entry a value names, or null for a value no rule holds.
  const TransitionEntry* entry(uint32_t value) const {
    const uint32_t at = position(value);
    if (at < size_ && ranges_[at].first == value) return ranges_[at].entries;
    if (at == 0) return nullptr;
    const Range& r = ranges_[at - 1];
    return value - r.first < r.count ? r.entries + (value - r.first) : nullptr;
  }

  // The value the next entry will get.
  uint32_t next() const { return next_; }

 private:
  struct Range {
    uint32_t first;
    uint32_t count;
    const TransitionEntry* entries;
  };

  // The first range whose first value is not below `value`.
  uint32_t position(uint32_t value) const {
    uint32_t lo = 0, hi = size_;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (ranges_[mid].first < value) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  HeapHandle heap_;
  Range* ranges_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  uint32_t next_ = 0;
};

}  // namespace sapi5
