// The two-pass result handed to the owner: a deep copy of the one the
// instance keeps, in sample positions, with the owner's score offsets and
// the hypotheses sorted by score. The kept result stays with the instance.
#include <cstring>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "recognizer/engine/asrspill/asrspill_two_pass.h"
#include "runtime/qx_heap.h"

namespace {

bool copyHypothesis(HeapHandle heap, const AsrHypothesis& from, AsrHypothesis* to) {
  *to = from;
  to->items = nullptr;
  to->itemCount = 0;
  auto* items = static_cast<AsrItem*>(heap_Calloc(heap, from.itemCount ? from.itemCount : 1, sizeof(AsrItem)));
  if (!items) return false;
  to->items = items;
  for (uint32_t i = 0; i < from.itemCount; ++i) {
    const AsrItem& src = from.items[i];
    const uint32_t n = src.alternativeCount;
    auto* alternatives = static_cast<AsrAlternative*>(heap_Alloc(heap, sizeof(AsrAlternative) * (n ? n : 1)));
    if (!alternatives) return false;
    if (n) std::memcpy(alternatives, src.alternatives, sizeof(AsrAlternative) * n);
    items[i] = src;
    items[i].alternatives = alternatives;
    ++to->itemCount;
  }
  return true;
}

}  // namespace

extern "C" uint32_t asrspill_CopyTwoPassResult(RecognizerInstance* in, const AsrScoreOffsets* offsets,
                                               LowLevelResult** out, const LowLevelResult* stored) {
  *out = nullptr;
  auto* r = static_cast<LowLevelResult*>(heap_Calloc(in->heap, 1, sizeof(LowLevelResult)));
  bool ok = r != nullptr;
  if (ok && stored->hypothesisCount) {
    r->hypotheses = static_cast<AsrHypothesis*>(heap_Calloc(in->heap, stored->hypothesisCount, sizeof(AsrHypothesis)));
    ok = r->hypotheses != nullptr;
    for (uint32_t k = 0; ok && k < stored->hypothesisCount; ++k) {
      ok = copyHypothesis(in->heap, stored->hypotheses[k], &r->hypotheses[k]);
      ++r->hypothesisCount;
    }
  }
  if (!ok) {
    // Nothing half-copied reaches the owner.
    asrspill_FreeResultRecord(in, r);
    in->system.outOfMemory = 1;
    return asr::fail(in, kAsrOutOfMemory);
  }
  r->flag = stored->flag;
  asrspill_ConvertPositions(in, r);
  if (offsets) asrspill_OffsetHypotheses(r, offsets);
  *out = r;
  return kAsrOk;
}
