// The word-network decoder's pool records, history counts and release stack.
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/wordnet/wordnet_internal.h"

namespace wordnet {

void* takeFromBlock(Decoder* d, uint32_t words) {
  void* record = fastallo_Alloc(&systemOf(d)->framePool, words);
  if (!record) systemOf(d)->outOfMemory = 1;
  return record;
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
