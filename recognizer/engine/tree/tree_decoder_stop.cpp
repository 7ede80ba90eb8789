// The tree decoder's end of search: the complete paths on the active list,
// best first, offered to the owner one by one (event 13); the accepted ones
// go out with event 9.
#include <algorithm>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/engine/tree/tree_decoder_internal.h"
#include "recognizer/framework/ooc_algorithms.h"

namespace treedec {

namespace {

int byScore(const void* a, const void* b) {
  const int32_t x = static_cast<const TreeResultEntry*>(a)->score, y = static_cast<const TreeResultEntry*>(b)->score;
  return x < y ? -1 : x > y ? 1 : 0;
}

// The leaves other than the root whose last state is active, at most the
// result array's capacity: beyond it a candidate replaces the worst kept one
// when it is better.
uint32_t collect(Decoder* d) {
  TreeResultEntry* out = d->result.entries;
  const uint32_t capacity = d->resultCapacity;
  uint32_t count = 0, worst = 0;
  auto findWorst = [&] {
    worst = 0;
    for (uint32_t i = 1; i < count; ++i)
      if (out[i].score > out[worst].score) worst = i;
  };
  forEachListed(d, [&](const void* node) {
    if (node == d->root || prefixtree_ChildCount(d->tree, node) != 0) return;
    const TreeInstance* in = instanceOf(d, node);
    if (in->highest != in->last || in->score[in->last] >= kInactive) return;
    const int64_t total = d->offsetTotal + in->score[in->last];
    const TreeResultEntry c{prefixtree_Payload(d->tree, node), int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX))};
    if (count < capacity) {
      out[count++] = c;
      if (count == capacity) findWorst();
    } else if (capacity && c.score < out[worst].score) {
      out[worst] = c;
      findWorst();
    }
  });
  return count;
}

}  // namespace

int finishSearch(Decoder* d, bool discard) {
  if (d->failed) return 0;
  const TosContext* context = &d->module.context;
  const uint32_t count = d->tree && d->result.entries ? collect(d) : 0;
  ooc_QSort(d->result.entries, count, sizeof(TreeResultEntry), &byScore);
  uint32_t accepted = 0;
  for (uint32_t i = 0; i < count && accepted < d->maxNBest; ++i) {
    uint32_t accept = 0;
    const TreeResultEntry c = d->result.entries[i];
    if (tos_PostEvent(context, kDecoderEventCandidate, TosArg(intptr_t(c.payload)), reinterpret_cast<TosArg>(&accept)) !=
        0)
      return 0;
    if (accept) d->result.entries[accepted++] = c;
  }
  if (!resetSearch(d)) return 0;
  d->module.process = &idleStep;
  // Posted last: the owner may destroy the decoder in answer.
  if (discard) tos_PostEvent(context, kDecoderEventNoResult, 0, 1);
  else if (accepted) tos_PostEvent(context, kDecoderEventResult, reinterpret_cast<TosArg>(&d->result), accepted);
  else tos_PostEvent(context, kDecoderEventNoResult, 0, 0);
  return 1;
}

}  // namespace treedec
