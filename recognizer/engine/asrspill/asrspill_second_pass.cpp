// The second pass: the stored frames of the utterance decoded again by the
// word-network decoder over a small network built from the first pass's
// N-best paths, with end-of-speech detection off. Whatever happens, the
// instance leaves it with its trailing-silence mode, its frame readers and
// the extra-event detector as they were, and the first-pass network back in
// its decoder (the tree network in the tree decoder in the tree mode).
#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/asrspill/asrspill_two_pass.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/tos/tos_queue.h"

namespace {

constexpr TosMessagePair kResumeExtraEvents = {kAsrModuleExtraEvents, kTosMsgResume};

void setTrailingSilence(RecognizerInstance* in, uint32_t value) {
  asr::setParamKeepError(in, kAsrParamTrailingSilenceMode, int32_t(value));
}

struct Replay {
  RecognizerInstance* in;
  uint32_t savedMode = 0;
  bool modeChanged = false, readersDetached = false, extraEventsSuspended = false;

  // The second-pass network of the mode; the graph and tree modes also move
  // the frames from their decoder to the main decoder.
  bool build() {
    if (in->mode == kAsrModeGraph) return asrspill_BuildSecondPassGraph(in) == 0;
    if (in->mode == kAsrModeTree) return asrspill_BuildSecondPassTree(in) == 0;
    return asrspill_BuildSecondPassWords(in) == 0;
  }

  bool run() {
    if (!build()) return false;
    // The graph and tree modes' first pass ran on their own decoder.
    if ((in->mode == kAsrModeGraph || in->mode == kAsrModeTree) && asr::post(in, 87) != 0) return false;
    if (asr::post(in, 36, asr::arg(in->secondPassNetwork)) != 0) return false;
    if (asr::post(in, 84, asr::arg(&in->decoderConfig)) != 0) return false;
    if (asr::post(in, 17) != 0) return false;
    savedMode = in->decoderConfig.trailingSilenceMode;
    modeChanged = true;
    setTrailingSilence(in, 0);
    asr::readerMessage(in, kTosQueueMsgDetachReader);
    readersDetached = true;
    extraEventsSuspended = true;
    if (asr::post(in, 31) != 0) return false;
    const uint32_t frames = in->callerFrameBytes ? uint32_t((in->storedWrite - in->storedFrames) / in->callerFrameBytes) : 0;
    if (asrspill_RunStoredFrames(in, 0, frames) != 0) return false;
    extraEventsSuspended = false;
    if (asr::post(in, 32) != 0) return false;
    return true;
  }

  // Puts back what the pass changed, as far as it got.
  bool restore(bool ok) {
    if (extraEventsSuspended) tos_SendMessage(&in->system, &kResumeExtraEvents, 0, 0);
    if (readersDetached) asr::readerMessage(in, kTosQueueMsgStartReader);
    // A pass that failed before the decoder reported stays in the result state.
    if (in->system.state != kAsrStateReady) ok = asr::post(in, 7) == 0 && ok;
    if (modeChanged) {
      ok = asr::post(in, 21) == 0 && ok;
      setTrailingSilence(in, savedMode);
    }
    ok = asr::reinstallFirstPassNetwork(in) && ok;
    in->secondPassPending = 0;
    return ok;
  }
};

}  // namespace

namespace asr {

const WordNetwork* networkInUse(const RecognizerInstance* in) {
  return in->secondPassNetwork ? in->secondPassNetwork : in->wordNetwork;
}

bool reinstallFirstPassNetwork(RecognizerInstance* in) {
  // The graph and tree decoders take their own network again after the main
  // decoder let go of the second-pass one.
  bool ok;
  if (in->mode == kAsrModeGraph) {
    ok = post(in, 41) == 0 && post(in, 91) == 0 && post(in, 36, arg(in->graphNetwork)) == 0;
  } else if (in->mode == kAsrModeTree) {
    ok = post(in, 41) == 0 && post(in, 90) == 0 && post(in, 36, arg(in->treeNetwork)) == 0;
  } else {
    ok = post(in, 36, arg(in->wordNetwork)) == 0;
  }
  ok = post(in, 84, arg(&in->decoderConfig)) == 0 && ok;
  in->firstPassNetworkLost = ok ? 0 : 1;
  return ok;
}

}  // namespace asr

extern "C" uint32_t asrspill_SecondPass(RecognizerInstance* in) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  if (!in->secondPassPending) return kAsrOk;
  asr::clearError(in);
  if (in->mode == kAsrModeTwoPass) return asrspill_PostProcessTwoPass(in) == 0 ? kAsrOk : asr::failedStep(in);
  Replay replay{in};
  const bool ok = replay.run();
  if (replay.restore(ok) && ok) return kAsrOk;
  return asr::failedStep(in);
}
