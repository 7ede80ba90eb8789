// The switch of the decoders to the two-pass mode's word loop and back, the
// decoding of one stretch of the stored frames, and the items without words.
#include "recognizer/engine/asrspill/asrspill_segment_pass.h"

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "runtime/qx_heap.h"

namespace asr {

namespace {

constexpr uint32_t kReplayOff = 0xFFFFFFFF;
constexpr TosMessagePair kResumeExtraEvents = {kAsrModuleExtraEvents, kTosMsgResume};
// The largest N-best count parameter 15 takes.
constexpr uint32_t kLargestParamNBest = 100;

// Parameter 15 for the stretches: through the parameter while the count
// lies in its range, else (the CE 5 pass's 10000) into the decoder
// configuration directly, as the parameter would put it there.
void setStretchNBest(RecognizerInstance* in, uint32_t n) {
  if (n <= kLargestParamNBest) {
    setParamKeepError(in, kAsrParamMaxNBestSecondPass, int32_t(n));
    return;
  }
  in->decoderConfig.maxNBest = n;
  in->decoderConfig.setFlags |= kDecoderSetMaxNBest;
  post(in, 84, arg(&in->decoderConfig));
}

}  // namespace

bool SegmentPass::enter() {
  // From here on leaving puts everything back, whatever the next steps do:
  // a decoder that refused the word loop has dropped its network too.
  entered = true;
  storedMaxNBest = in->maxNBestSecondPass;
  accuracy = in->decoderConfig.accuracy;
  loopAccuracy = asrspill_EstimateSecondPassAccuracy(in, 1);
  getParamKeepError(in, kAsrParamTrailingSilenceMode, &trailingSilence);
  getParamKeepError(in, kAsrParamMaxNBestSecondPass, &maxNBest);
  if (post(in, 36, arg(in->mode3View)) != 0 || post(in, 84, arg(&in->decoderConfig)) != 0 || post(in, 17) != 0) {
    return false;
  }
  setParamKeepError(in, kAsrParamTrailingSilenceMode, 0);
  setStretchNBest(in, nBest);
  if (loopAccuracy) setParamKeepError(in, kAsrParamAccuracy, int32_t(loopAccuracy));
  // The replayed frames are not stored again.
  readerMessage(in, kTosQueueMsgDetachReader);
  readersDetached = true;
  return true;
}

bool SegmentPass::leave() {
  bool ok = in->system.state == kAsrStateReady || post(in, 7) == 0;
  if (!entered) return ok;
  ok = post(in, 21) == 0 && ok;
  setParamKeepError(in, kAsrParamTrailingSilenceMode, trailingSilence);
  setParamKeepError(in, kAsrParamMaxNBestSecondPass, maxNBest);
  if (loopAccuracy) setParamKeepError(in, kAsrParamAccuracy, int32_t(accuracy));
  // The caller's N-best count stays the one the next context takes.
  in->maxNBestSecondPass = storedMaxNBest;
  ok = reinstallFirstPassNetwork(in) && ok;
  if (readersDetached) readerMessage(in, kTosQueueMsgStartReader);
  return ok;
}

uint32_t SegmentPass::finish(LowLevelResult* r, bool ok) {
  ok = leave() && ok;
  in->secondPassPending = 0;
  if (!ok) {
    asrspill_FreeResultRecord(in, r);
    dropPendingResult(in);
    return kAsrFailed;
  }
  in->pendingResult = r;
  in->pendingKind = uint32_t(kKindTwoPass);
  in->pendingArg = 0;
  in->resultReady = 1;
  return kAsrOk;
}

uint32_t decodeStoredFrames(RecognizerInstance* in, uint32_t start, uint32_t end, bool replay) {
  in->secondPassResult = nullptr;
  if (post(in, 31) != 0) return kAsrFailed;
  bool ok = (!replay || post(in, 113, TosArg(start)) == 0) && asrspill_RunStoredFrames(in, start, end) == kAsrOk;
  // Replay off and the extra-event detector back, whatever happened.
  if (replay) ok = post(in, 113, TosArg(kReplayOff)) == 0 && ok;
  if (!ok) {
    tos_SendMessage(&in->system, &kResumeExtraEvents, 0, 0);
    return kAsrFailed;
  }
  return post(in, 32) == 0 ? kAsrOk : kAsrFailed;
}

int64_t loopWordElement(const WordNetwork* view, const PathRecord* p) {
  const PathItem* first = p->first;
  if (!first || first->element < 0 || uint64_t(first->element) + 2 >= view->elementCount) return -1;
  return first->element;
}

bool outOfMemory(RecognizerInstance* in) {
  in->system.outOfMemory = 1;
  fail(in, kAsrOutOfMemory);
  return false;
}

void removeEmptyItems(RecognizerInstance* in, AsrHypothesis* h) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < h->itemCount; ++i) {
    if (h->items[i].alternativeCount) {
      h->items[kept++] = h->items[i];
    } else {
      heap_Free(in->heap, h->items[i].alternatives);
    }
  }
  for (uint32_t i = kept; i < h->itemCount; ++i) h->items[i] = AsrItem{};
  h->itemCount = kept;
}

}  // namespace asr
