// The word-network decoder's pool records, history counts and release stack.
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/wordnet/wordnet_internal.h"

#include <algorithm>
#include <cstdint>

namespace wordnet {

void* takeFromBlock(Decoder* d, uint32_t words) {
  void* record = fastallo_Alloc(&systemOf(d)->framePool, words);
  if (!record) systemOf(d)->outOfMemory = 1;
  return record;
}

namespace {

void*& linkOf(void* record) { return *static_cast<void**>(record); }

constexpr unsigned kDigitBits = 8;
constexpr unsigned kBuckets = 1u << kDigitBits;

// One stable pass of a radix sort: the list from `head` to `end` regrouped by
// one digit of the record's position in units of 2^`unitShift` bytes above
// `low`.
void radixPass(void*& head, void* end, uintptr_t low, unsigned unitShift, unsigned shift) {
  void* first[kBuckets] = {};
  void* last[kBuckets];
  for (void* r = head; r != end;) {
    void* next = linkOf(r);
    const unsigned b = unsigned((uintptr_t(r) - low) >> (unitShift + shift)) & (kBuckets - 1);
    if (first[b]) linkOf(last[b]) = r;
    else first[b] = r;
    last[b] = r;
    r = next;
  }
  void** link = &head;
  for (unsigned b = 0; b < kBuckets; ++b) {
    if (!first[b]) continue;
    *link = first[b];
    link = &linkOf(last[b]);
  }
  *link = end;
}

}  // namespace

void orderFreedRecords(Decoder* d, uint32_t words, void* mark) {
  void*& head = systemOf(d)->framePool.freeLists[words];
  uintptr_t low = UINTPTR_MAX, high = 0;
  size_t n = 0;
  void* r = head;
  for (; r && r != mark; r = linkOf(r), ++n) {
    low = std::min(low, uintptr_t(r));
    high = std::max(high, uintptr_t(r));
  }
  if (r != mark || n < 2) return;
  // Two digits of the position in units of the smallest power of two that
  // is at least 1/65536 of the span: the records in address order up to a
  // unit, which is order enough for the cache. A shift, not a division, per
  // record.
  unsigned unitShift = 0;
  while (((high - low) >> unitShift) >= kBuckets * kBuckets) ++unitShift;
  radixPass(head, mark, low, unitShift, 0);
  radixPass(head, mark, low, unitShift, kDigitBits);
}

bool outOfMemory(Decoder* d) {
  systemOf(d)->outOfMemory = 1;
  tos_SetError(&d->module.context, kDecoderErrorOutOfMemory);
  return false;
}

HistoryRecord* newHistory(Decoder* d, HistoryRecord* predecessor, const uint16_t* element, int32_t absScore) {
  if (!retain(d, predecessor)) return nullptr;
  auto* h = static_cast<HistoryRecord*>(take(d, kRecordWords));
  if (!h) {
    release(d, predecessor);
    outOfMemory(d);
    return nullptr;
  }
  *h = {predecessor, nullptr, absScore, 0, d->frame, element};
  return h;
}

bool pushStack(Decoder* d, void* item) {
  if (!d->top->forward) {
    auto* b = static_cast<StackBlock*>(take(d, kSmallWords));
    if (!b) return outOfMemory(d);
    *b = {d->top, nullptr, nullptr};
    d->top->forward = b;
  }
  d->top->item = item;
  d->top = d->top->forward;
  return true;
}

void* popStack(Decoder* d) {
  d->top = d->top->back;
  return d->top->item;
}

bool stackEmpty(const Decoder* d) { return d->top == d->anchor; }

// A record whose count reached 0 no longer needs its element, so the chain
// of records waiting to be freed runs through that field: releasing needs no
// memory and cannot fail, however long the history.
namespace {
void drop(HistoryRecord* h, HistoryRecord** waiting) {
  if (!h || --h->count != 0) return;
  h->element = reinterpret_cast<const uint16_t*>(*waiting);
  *waiting = h;
}
}  // namespace

void freeHistory(Decoder* d, HistoryRecord* h) {
  h->element = nullptr;
  HistoryRecord* waiting = h;
  while (waiting) {
    HistoryRecord* r = waiting;
    waiting = reinterpret_cast<HistoryRecord*>(const_cast<uint16_t*>(r->element));
    drop(r->predecessor, &waiting);
    for (AltHistory* a = r->alternatives; a;) {
      AltHistory* next = a->next;
      drop(a->predecessor, &waiting);
      give(d, a, kSmallWords);
      a = next;
    }
    give(d, r, kRecordWords);
  }
}

}  // namespace wordnet
