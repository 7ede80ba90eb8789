// The words of a tree path, read from a leaf payload and the word-end list.
#include "recognizer/engine/networks/tree_network.h"

extern "C" uint32_t asrspill_TreePathWords(const PrefixTree* t, int32_t payload, uint32_t* out, uint32_t room) {
  if (payload >= 0) {
    if (out && room) out[0] = uint32_t(payload);
    return 1;
  }
  const int64_t last = -1 - int64_t(payload);
  if (!t || last >= int64_t(t->wordEndCount)) return 0;
  // Every step goes to an earlier entry, so the walk ends.
  uint32_t count = 0;
  for (int64_t i = last; i >= 0; i = t->wordEnds[i].previous) {
    if (t->wordEnds[i].previous >= i) return 0;
    ++count;
  }
  // Filled from the back: the chain runs from the last word to the first.
  uint32_t at = count;
  for (int64_t i = last; i >= 0; i = t->wordEnds[i].previous) {
    if (out && --at < room) out[at] = t->wordEnds[i].word;
  }
  return count;
}
