// The actions of the segmenter branch (asrspill_segmenter.h): the start of
// a segmented utterance, the segmenter's labels into the owner's buffers,
// and what each of the owner's answers does with them.
#include <algorithm>
#include <cstring>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_segmenter.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/segmenter/segmenter.h"
#include "recognizer/engine/tos/tos_queue.h"

namespace {

constexpr uint8_t kSegmenterOff = 16;
constexpr TosMessagePair kSegmenterIdle = {kAsrModuleSegmenter, kSegmenterMsgIdle};

// Action 12: a new utterance; the branch keeps no frames for a second pass.
int start(RecognizerInstance* in) {
  in->inputFormat = kAsrInputNotChosen;
  in->framesProcessed = 0;
  in->endOfUtterance = 0;
  in->leftoverBytes = 0;
  asr::readerMessage(in, kTosQueueMsgDetachReader);
  return 0;
}

// Action 15: the labels into the owner's buffers, as many as the label
// buffer holds; the owner is asked what to do with them.
int labels(RecognizerInstance* in, TosArg data) {
  const auto* r = reinterpret_cast<const SegmenterLabels*>(data);
  AsrSegmentSummary* summary = in->segmentSummary;
  if (!r || !summary) return 1;
  const uint32_t stored = std::min(r->count, in->segmentCapacity);
  if (stored) std::memcpy(in->segmentLabels, r->labels, stored * sizeof(uint16_t));
  *summary = AsrSegmentSummary{r->silenceFrames, r->count, stored};
  in->segmenterCounters[0] += 1;
  in->lastStatus = kAsrSegmentLabelsReady;
  return 0;
}

// Actions 13 and 9: the owner took the labels.
int taken(RecognizerInstance* in) {
  if (in->segmentSummary) in->segmenterCounters[1] += in->segmentSummary->labelCount;
  return 0;
}

// Action 14: the owner refused them.
int refused(RecognizerInstance* in) {
  if (in->segmentSummary) *in->segmentSummary = AsrSegmentSummary{};
  return 0;
}

// Action 10: the branch's run is over; the segmenter stays idle.
int done(RecognizerInstance* in) { return tos_SendMessage(&in->system, &kSegmenterIdle, 0, 0) ? 0 : 1; }

// Action 11: out of the branch: the segmenter goes, the scorer gets its own
// batch threshold back, and the owner's buffers are let go.
int leave(RecognizerInstance* in) {
  in->segmentLabels = nullptr;
  in->segmentCapacity = 0;
  in->segmentSummary = nullptr;
  return asr::post(in, kSegmenterOff) != 0;
}

}  // namespace

namespace asr {

int segmenterAction(RecognizerInstance* in, uint8_t action, TosArg data) {
  switch (action) {
    case 9:
    case 13:
      return taken(in);
    case 10:
      return done(in);
    case 11:
      return leave(in);
    case 12:
      return start(in);
    case 14:
      return refused(in);
    case 15:
      return labels(in, data);
    default:
      return 1;
  }
}

}  // namespace asr
