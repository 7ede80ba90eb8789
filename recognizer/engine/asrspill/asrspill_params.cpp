// The recognizer parameters: what each one sets in the decoder
// configuration, the scorer's parameter block or the instance, and the
// effective values the installed context and data suggest.
#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/graph/graph_network.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"

namespace {

// Reads and writes the recognizer's numeric parameters by id. A write lands in the decoder
// configuration, which event 84 then passes on, in the scorer's block, passed on with event 83, or
// in the instance itself. The public calls check the handle and then clear the recorded error, so
// callers that must preserve an earlier error go through the KeepError pair. The effective read
// asks the installed context or the language data first and falls back to the stored value.
constexpr int32_t kGarbageBase = 50;
constexpr uint32_t kDefaultMinTrailingSilence = 700;

// The word is stored before event 84 is posted, so a failed event is reported but the new value
// stays in place, and asrspill_GetParam reads it back.
uint32_t configure(RecognizerInstance* in, uint32_t* word, uint32_t value, uint32_t flag) {
  *word = value;
  // The flag marks the word as set; it is added to the earlier flags, so words set before keep
  // their marks.
  in->decoderConfig.setFlags |= flag;
  return asr::post(in, 84, asr::arg(&in->decoderConfig)) == 0 ? kAsrOk : asr::failedStep(in);
}

uint32_t scorerChanged(RecognizerInstance* in) {
  return asr::post(in, 83, asr::arg(&in->scorerParams)) == 0 ? kAsrOk : asr::failedStep(in);
}

// Parameter 22: every activatable entry of the first-pass network takes it.
void setPenalty(RecognizerInstance* in, int32_t value) {
  in->activationPenalty = int16_t(value);
  WordNetwork* net = in->wordNetwork;
  // Without a first-pass network only the stored number changes. Entries that are not activatable
  // are written as 0, so no older penalty survives in the table.
  for (uint32_t e = 0; net && e < net->entryCount; ++e) {
    net->penalties[e] = (net->entryFlags[e] & kCtxEntryActivatable) ? int16_t(value) : 0;
  }
}

// The tree's accuracy target, or the word network's over the decoder's
// activation bitmap.
uint32_t networkAccuracy(RecognizerInstance* in, int32_t* out) {
  if (in->mode == kAsrModeGraph) {
    *out = int32_t(asrspill_EstimateGraphAccuracy(in));
    return kAsrOk;
  }
  if (in->mode == kAsrModeTree) {
    *out = int32_t(asrspill_EstimateTreeAccuracy(in));
    return kAsrOk;
  }
  // Event 26 receives the addresses of these two locals to fill in; the pointer is used at once
  // and not kept.
  const uint8_t* bitmap = nullptr;
  uint32_t bytes = 0;
  if (asr::post(in, 26, asr::arg(&bitmap), asr::arg(&bytes)) != 0) return asr::failedStep(in);
  *out = int32_t(asrspill_WordNetAccuracy(in->wordNetwork, bitmap, bytes));
  return kAsrOk;
}

// Runs one parameter call and puts the recorded error back.
template <typename Call>
uint32_t keepingError(RecognizerInstance* in, Call call) {
  // Saved before the call because both parameter calls clear these three fields. The call's status
  // still reaches the caller, and the out-of-memory flag is combined: set before or during the
  // call, it ends up set.
  const uint32_t error = in->system.lastError;
  const uint8_t consumed = in->system.errorConsumed, outOfMemory = in->system.outOfMemory;
  const uint32_t status = call();
  in->system.lastError = error;
  in->system.errorConsumed = consumed;
  in->system.outOfMemory = uint8_t(in->system.outOfMemory | outOfMemory);
  return status;
}

}  // namespace

namespace asr {

uint32_t setParamKeepError(RecognizerInstance* in, uint32_t id, int32_t value) {
  return keepingError(in, [&] { return asrspill_SetParam(in, id, value); });
}

uint32_t getParamKeepError(RecognizerInstance* in, uint32_t id, int32_t* value) {
  return keepingError(in, [&] { return asrspill_GetParam(in, id, value); });
}

}  // namespace asr

extern "C" {

uint32_t asrspill_SetParam(RecognizerInstance* in, uint32_t id, int32_t value) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  DecoderConfig& c = in->decoderConfig;
  // Negative values keep their bits: -1 is stored as 0xFFFFFFFF, and the cast in asrspill_GetParam
  // turns it back into -1.
  const auto v = uint32_t(value);
  switch (id) {
    case kAsrParamTrailingSilenceMode:
      return configure(in, &c.trailingSilenceMode, v, kDecoderSetTrailingSilenceMode);
    case kAsrParamMinTrailingSilence2ms:
      // This id counts in steps of two and shares its word with the plain id: 350 stores 700.
      // Reading either id then gives 700, not 350.
      return configure(in, &c.minTrailingSilence, 2 * v, kDecoderSetMinTrailingSilence);
    case kAsrParamMinTrailingSilence:
      return configure(in, &c.minTrailingSilence, v, kDecoderSetMinTrailingSilence);
    case kAsrParamAccuracy:
      return configure(in, &c.accuracy, v, kDecoderSetAccuracy);
    case kAsrParamGarbage:
      // Stored as the distance from 50: a value of 10 becomes 40, and asrspill_GetParam returns 50
      // - 40 = 10.
      in->scorerParams.garbage = int16_t(kGarbageBase - value);
      return scorerChanged(in);
    case kAsrParamMaxNBestSecondPass:
      // Refused before anything is stored, so a bad limit leaves both the instance's copy and the
      // decoder's word as they were. 1 and 100 themselves are accepted.
      if (value < 1 || value > 100) return asr::fail(in, kAsrBadParam);
      in->maxNBestSecondPass = v;
      return configure(in, &c.maxNBest, v, kDecoderSetMaxNBest);
    case kAsrParamSecondPassEnable:
      // No event is needed: secondPassOn reads the word each time it is asked.
      in->secondPassEnable = v;
      return kAsrOk;
    case kAsrParamExtraEventEnable: {
      // The value stays stored even when the set-up below fails. Without an installed context,
      // storing it is all that happens.
      in->extraEventEnable = v;
      if (!in->installedContext) return kAsrOk;
      const uint32_t s = asr::setUpExtraEvents(in);
      // Enabled for the installed context without an extra-event blob to
      // detect with: stored, the detector stays away.
      if (s == kAsrOk && v && !in->extraEventAccessor) return asr::fail(in, kAsrNoExtraEventBlob);
      return s;
    }
    case kAsrParamInitBeamWidth:
      return configure(in, &c.initialBeam, v, kDecoderSetInitialBeam);
    case kAsrParamActivationPenalty:
      // The penalty table of the network is rewritten in place, so this is allowed only in the
      // ready state.
      if (in->system.state != kAsrStateReady) return asr::fail(in, kAsrWrongState);
      setPenalty(in, value);
      return kAsrOk;
    case kAsrParamNoEffect:
      return kAsrOk;
    case kAsrParamDistanceApproximation:
      in->scorerParams.distanceApproximation = int16_t(value);
      return scorerChanged(in);
    case kAsrParamMode3Table:
      in->mode3Table = v;
      // The scorer sizes its record table at once in the two-pass mode.
      if (in->mode != kAsrModeTwoPass) return kAsrOk;
      return asr::post(in, 112, TosArg(v)) == 0 ? kAsrOk : asr::failedStep(in);
    case kAsrParamWord26:
      in->param26 = v;
      return kAsrOk;
    default:
      return asr::fail(in, kAsrBadParam);
  }
}

uint32_t asrspill_GetParam(RecognizerInstance* in, uint32_t id, int32_t* value) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!value) return asr::fail(in, kAsrNullArgument);
  const DecoderConfig& c = in->decoderConfig;
  switch (id) {
    case kAsrParamTrailingSilenceMode: *value = int32_t(c.trailingSilenceMode); return kAsrOk;
    case kAsrParamMinTrailingSilence2ms:
    case kAsrParamMinTrailingSilence: *value = int32_t(c.minTrailingSilence); return kAsrOk;
    case kAsrParamAccuracy: *value = int32_t(c.accuracy); return kAsrOk;
    case kAsrParamGarbage: *value = kGarbageBase - in->scorerParams.garbage; return kAsrOk;
    // Reads the decoder's word; asrspill_SetParam gives the instance's own copy the same number.
    case kAsrParamMaxNBestSecondPass: *value = int32_t(c.maxNBest); return kAsrOk;
    case kAsrParamSecondPassEnable:
      *value = asr::secondPassOn(in) ? int32_t(in->secondPassEnable) : 0;
      return kAsrOk;
    case kAsrParamExtraEventEnable: *value = int32_t(in->extraEventEnable); return kAsrOk;
    case kAsrParamInitBeamWidth: *value = int32_t(c.initialBeam); return kAsrOk;
    case kAsrParamActivationPenalty:
      if (in->system.state != kAsrStateReady) return asr::fail(in, kAsrWrongState);
      *value = in->activationPenalty;
      return kAsrOk;
    // Succeeds without writing, so *value keeps whatever the caller had in it.
    case kAsrParamNoEffect: return kAsrOk;
    case kAsrParamDistanceApproximation: *value = in->scorerParams.distanceApproximation; return kAsrOk;
    case kAsrParamMode3Table: *value = int32_t(in->mode3Table); return kAsrOk;
    case kAsrParamWord26: *value = int32_t(in->param26); return kAsrOk;
    default: return asr::fail(in, kAsrBadParam);
  }
}

uint32_t asrspill_GetParamEffective(RecognizerInstance* in, uint32_t id, int32_t* value) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (!value) return asr::fail(in, kAsrNullArgument);
  // Parameter 26 has no effective value and is refused here, although asrspill_GetParam reads it.
  if (id == kAsrParamWord26) return asr::fail(in, kAsrBadParam);
  const ContextImageAccessor* a = &in->contextImage;
  // The image accessor is consulted only while a context is installed; otherwise these ids fall
  // through to the stored values.
  if (in->installedContext) {
    switch (id) {
      case kAsrParamMinTrailingSilence: {
        // The image holds half the value: 350 gives 700. A setting of 0 means none was given, and
        // the default is answered.
        const uint32_t half = a->setting[0](a);
        *value = half ? int32_t(2 * half) : int32_t(kDefaultMinTrailingSilence);
        return kAsrOk;
      }
      // Taken from the image as it stands, without the subtraction from 50 that the stored
      // parameter needs.
      case kAsrParamGarbage: *value = int32_t(a->setting[3](a)); return kAsrOk;
      case kAsrParamAccuracy: return networkAccuracy(in, value);
      default: break;
    }
  }
  // The language data's own activation value is answered here, not the penalty last set; without
  // language data the stored one is read below.
  if (id == kAsrParamActivationPenalty && in->langData) {
    if (in->system.state != kAsrStateReady) return asr::fail(in, kAsrWrongState);
    *value = in->langData->slots.activation[0](in->langData);
    return kAsrOk;
  }
  return asrspill_GetParam(in, id, value);
}

}  // extern "C"
