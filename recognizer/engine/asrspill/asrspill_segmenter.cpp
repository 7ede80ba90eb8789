// The entry points of the segmenter branch: entering it and the owner's
// answers.
#include "recognizer/engine/asrspill/asrspill_segmenter.h"

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"

namespace {

// The events the answers post.
constexpr uint8_t kReplyEvents[] = {0, 10, 22, 12};
constexpr uint8_t kEnterEvent = 14, kBranchEvent = 96, kFetchScoring = 85, kHandScoring = 86, kSelectSegmenter = 88,
                  kListening = 2;

}  // namespace

namespace asr {

// The range test relies on the branch's states being numbered without a gap, 15 to 20.
bool inSegmenterBranch(const RecognizerInstance* in) {
  return in->system.state >= kAsrStateSegmenterReady && in->system.state <= kAsrStateSegmenterDone;
}

// Hands a pending status over once. The empty value is 5 because 0 already means that labels are
// ready. Without a callback the status is dropped; a non-zero answer goes to callbackResult and
// its low 13 bits are returned.
uint32_t reportStatus(RecognizerInstance* in) {
  const uint32_t status = in->lastStatus;
  if (status == kAsrNoStatus) return kAsrOk;
  // Cleared first: the owner may answer from inside the callback.
  in->lastStatus = kAsrNoStatus;
  if (!in->owner.statusRequest) return kAsrOk;
  const QxResult word = in->owner.statusRequest(status, &in->ownerPair, kAsrNoStatus);
  if (word == 0) return kAsrOk;
  callbackResult(in, word);
  return word & 0x1FFF;
}

}  // namespace asr

extern "C" {

uint32_t asrspill_EnterSegmenter(RecognizerInstance* in, uint16_t* labels, uint32_t capacity,
                                 AsrSegmentSummary* summary) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!summary || (!labels && capacity)) return asr::fail(in, kAsrNullArgument);
  if (!asr::inState(in, {kAsrStateNoContext, kAsrStateReady, kAsrStateSegmenterDone}) || !in->langData) {
    return asr::fail(in, kAsrWrongState);
  }
  *summary = AsrSegmentSummary{};
  // Event 14 comes first: states 1, 2 and 20 accept it, and only state 15, where it leads, accepts
  // 96 and 88. The owner's buffers are stored once it has succeeded.
  if (asr::post(in, kEnterEvent) != 0) return asr::failedStep(in);
  in->segmentLabels = labels;
  in->segmentCapacity = capacity;
  in->segmentSummary = summary;
  // Event 86 passes on the same scoring record that 85 was given, so 85 must precede it.
  if (asr::post(in, kBranchEvent) != 0 || asr::post(in, kFetchScoring, asr::arg(&in->scoring)) != 0 ||
      asr::post(in, kHandScoring, asr::arg(&in->scoring)) != 0 ||
      asr::post(in, kSelectSegmenter, asr::arg(in->langData)) != 0) {
    return asr::failedStep(in);
  }
  return asr::recorded(in);
}

uint32_t asrspill_Reply(RecognizerInstance* in, uint32_t answer) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!asr::inState(in, {kAsrStateSegmenterReady, kAsrStateSegmenterStopping, kAsrStateSegmenterAwaiting})) {
    return asr::fail(in, kAsrWrongState);
  }
  // Tested before the answer becomes an index into kReplyEvents. Answer 2, for example, posts 22,
  // which leads from state 15 to 16, from 18 to 19 and from 19 to 20.
  if (answer < kAsrReplyContinue || answer > kAsrReplyRefuse) return asr::fail(in, kAsrBadReply);
  const int r = asr::post(in, kReplyEvents[answer]);
  if (r == int(kAsrNotInstance)) return asr::recorded(in);
  if (r != 0) return asr::failedStep(in);
  // A new utterance listens at once, as after asrspill_Start.
  if (in->system.state == kAsrStateSegmenterStarted && asr::post(in, kListening) != 0) return asr::failedStep(in);
  return asr::recorded(in);
}

}  // extern "C"
