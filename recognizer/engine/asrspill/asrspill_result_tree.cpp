// The tree decoder's results (kind 2): one hypothesis per accepted path,
// its words framed by the context's start and end words, with the path's
// score and no confidences or positions (all -1); and the owner's check of
// each candidate path while the decoder picks its N-best.

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "recognizer/engine/networks/tree_network.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint32_t kNoScore = 0xFFFFFFFF, kNone = 0xFFFFFFFF;
constexpr uint32_t kExtraEventsBetter = 3;

const PrefixTree* treeOf(const RecognizerInstance* in) { return in->treeNetwork ? in->treeNetwork->tree : nullptr; }

uint32_t record(RecognizerInstance* in, uint32_t status) {
  if (status == kAsrOutOfMemory) in->system.outOfMemory = 1;
  return asr::fail(in, status);
}

// The path's words between the start and end words; false when the
// payload names no path (*words 0) or memory runs out (*words set).
bool pathList(RecognizerInstance* in, int32_t payload, uint32_t** list, uint32_t* words) {
  *list = nullptr;
  *words = asrspill_TreePathWords(treeOf(in), payload, nullptr, 0);
  if (*words == 0) return false;
  *list = static_cast<uint32_t*>(heap_Alloc(in->heap, (size_t(*words) + 2) * sizeof(uint32_t)));
  if (!*list) return false;
  const ContextImageAccessor* a = &in->contextImage;
  (*list)[0] = a->getStartEntry(a);
  asrspill_TreePathWords(treeOf(in), payload, *list + 1, *words);
  (*list)[*words + 1] = a->getEndEntry(a);
  return true;
}

uint32_t buildHypothesis(RecognizerInstance* in, const TreeResultEntry& pair, AsrHypothesis* h) {
  uint32_t* words = nullptr;
  uint32_t count = 0;
  if (!pathList(in, pair.payload, &words, &count)) return count ? kAsrOutOfMemory : kAsrFailed;
  h->confidence = -1;
  h->score = pair.score;
  h->start = h->end = kNone;
  h->items = static_cast<AsrItem*>(heap_Calloc(in->heap, count + 2, sizeof(AsrItem)));
  uint32_t status = h->items ? kAsrOk : kAsrOutOfMemory;
  for (uint32_t i = 0; status == kAsrOk && i < count + 2; ++i) {
    AsrItem& item = h->items[i];
    item.alternatives = static_cast<AsrAlternative*>(heap_Alloc(in->heap, sizeof(AsrAlternative)));
    if (!item.alternatives) {
      status = kAsrOutOfMemory;
      break;
    }
    ++h->itemCount;
    item.alternativeCount = 1;
    item.start = item.end = kNone;
    // A one-word path's word carries the path's score.
    const bool scored = pair.payload >= 0 && i == 1;
    item.alternatives[0] = {-1, scored ? pair.score : -1, words[i]};
  }
  heap_Free(in->heap, words);
  return status;
}

}  // namespace

extern "C" {

uint32_t asrspill_BuildTreeResult(RecognizerInstance* in, const AsrScoreOffsets* offsets, LowLevelResult** out,
                                  const Decoder4Result* result, uint32_t count) {
  auto* r = static_cast<LowLevelResult*>(heap_Calloc(in->heap, 1, sizeof(LowLevelResult)));
  *out = r;
  if (!r) return record(in, kAsrOutOfMemory);
  if (count && (!result || !result->entries)) return record(in, kAsrFailed);
  uint32_t extraEvents = kNoScore;
  if (asr::post(in, 99, asr::arg(&extraEvents)) != 0) return record(in, in->system.outOfMemory ? 2 : 1);
  if (count == 0) return kAsrOk;
  r->flag = extraEvents < uint32_t(result->entries[0].score) ? kExtraEventsBetter : 0;
  r->hypotheses = static_cast<AsrHypothesis*>(heap_Calloc(in->heap, count, sizeof(AsrHypothesis)));
  if (!r->hypotheses) return record(in, kAsrOutOfMemory);
  for (uint32_t k = 0; k < count; ++k) {
    AsrHypothesis* h = &r->hypotheses[r->hypothesisCount++];
    if (const uint32_t status = buildHypothesis(in, result->entries[k], h)) return record(in, status);
  }
  asrspill_OffsetHypotheses(r, offsets);
  return kAsrOk;
}

int asrspill_ActCheckTreeCandidate(RecognizerInstance* in, int32_t payload, uint32_t* accept) {
  if (!in->owner.candidateCheck) {
    *accept = 1;
    return 0;
  }
  uint32_t* list = nullptr;
  uint32_t words = 0;
  if (!pathList(in, payload, &list, &words)) {
    if (words == 0) return asr::fail(in, kAsrFailed) != 0;
    in->system.outOfMemory = 1;
    asr::fail(in, kAsrOutOfMemory);
    return 1;
  }
  const QxResult answer = in->owner.candidateCheck(list, words + 2, accept, &in->ownerPair);
  heap_Free(in->heap, list);
  return asr::callbackResult(in, answer) != 0;
}

}  // extern "C"
