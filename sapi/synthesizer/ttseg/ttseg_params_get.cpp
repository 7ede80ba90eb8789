// Reading parameters back (always from the current container) and
// resetting the prosody and read-mode parameters to their defaults.
#include <cstring>

#include "runtime/qx_osspi_ptr.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_params.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

namespace {

// One parameter kept as text in the container. Besides being a log line, tooSmall selects the path
// in readOne: with it the text is copied out, without it the text is parsed into p.value.
struct Readable {
  uint32_t id;
  const char* name;
  const char* readError;
  const char* tooSmall;  // null: a number
};

constexpr Readable kReadable[] = {
    {kTtsegFrequency, "frequency", "Getting frequency error", nullptr},
    {kTtsegLanguage, "language", "Getting language error", "Buffer too small for language"},
    {kTtsegPitch, "pitch", "Getting pitch error", nullptr},
    {kTtsegRate, "rate", "Getting speech rate error", nullptr},
    {kTtsegVoice, "voice", "Getting voice error", "Buffer too small for voice"},
    {kTtsegVolume, "volume", "Getting volume error", nullptr},
    {kTtsegWaitFactor, "waitfactor", "Getting waiting factor error", nullptr},
    {kTtsegMarkerMode, "markermode", "Getting marker mode error", nullptr},
    {kTtsegReadMode, "readmode", "Getting read mode error", nullptr},
    {kTtsegTypeOfDoc, "typeofdoc", "Getting type of doc error", "Buffer too small for document"},
    {kTtsegTypeOfMarkup, "typeofmarkup", "Getting type of markup error", "Buffer too small for markup"},
    {kTtsegCoder, "coder", "Getting type of encoding error", "Buffer too small for encoding"},
    {kTtsegReduction, "reduction", "Getting type of reduction error", "Buffer too small for reduction"},
    {kTtsegTypeOfOutput, "typeofoutput", "Getting type of output error", nullptr},
};

// Null sends readOne on to its switch, for the ids whose value does not come from the container.
const Readable* readableOf(uint32_t id) {
  for (const Readable& r : kReadable) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// Copies the text into the caller's buffer of `size` bytes.
QxResult giveText(Object* o, TtsegParam& p, const char* text, const char* tooSmall) {
  const size_t length = std::strlen(text);
  // The text and its terminator must both fit, so the length has to stay below the capacity in
  // p.value: a text of 8 characters needs a p.value of at least 9. When both tests fail, the size
  // error is the one reported.
  if (length >= p.value || osspi_IsGoodWritePtr(p.string, p.value) != 0) {
    if (length >= p.value) {
      TTSEG_LOG(o->record, kLogError, "%s", tooSmall);
      return qx::result(kBufferTooSmall);
    }
    return qx::result(kBadArgument);
  }
  // The extra byte is the terminator. p.value keeps the capacity and is not changed to the length.
  std::memcpy(p.string, text, length + 1);
  return 0;
}

QxResult readOne(Object* o, TtsegParam& p) {
  if (const Readable* d = readableOf(p.id)) {
    // Reading an absent markup type writes "Standard" to the default layer first, so the lookup
    // below finds a value. This is the one read here that changes the container.
    if (p.id == kTtsegTypeOfMarkup) {
      Text markup;
      if (readText(o->current, "typeofmarkup", &markup) == 0 && !markup.present)
        storeText(o->current, "typeofmarkup", "Standard", kModeDefault);
    }
    // Only the result of paramc_ParamGet is used; the text itself comes from readText.
    const void* value = nullptr;
    uint32_t size = 0;
    QxResult r = paramc_ParamGet(o->current, d->name, &value, &size);
    Text t;
    if (r == 0) r = readText(o->current, d->name, &t);
    long number = 0;
    // The bounds cover both signed and unsigned 16-bit values, since either kind ends up in the
    // unsigned p.value. "65529" comes back as 65529, while "-10" comes back as 65526, which the
    // caller must read as signed.
    if (r == 0 && !d->tooSmall && (!parseNumber(t.s, &number) || number < -32768 || number > 65535))
      r = qx::result(kFailed);
    if (r != 0) {
      TTSEG_LOG(o->record, kLogError, "%s", d->readError);
      return r;
    }
    if (d->tooSmall) return giveText(o, p, t.s, d->tooSmall);
    p.value = uint16_t(number);
    return 0;
  }
  char name[xcoder::kTypeNameBytes];
  switch (p.id) {
    case kTtsegInputCharset: {
      // The character set is asked of the transcoder, not of the container, so the answer is the
      // type it reports for itself.
      QxResult r = o->xcoder.table->GetInputType(o->xcoder.object, name, sizeof name);
      if (r != 0) {
        TTSEG_LOG(o->record, kLogError, "Getting TTSEG_PARAM_INPUT_CHARSET error");
        return r;
      }
      // Turns the name back into its index in kCharsetNames, ignoring case: "UTF-8" gives 1. A
      // name outside the table has no code and fails here, though kTtsegInputCharsetName can still
      // return it as text.
      for (uint16_t code = 0; code < kCharsetCodes; ++code) {
        if (equalNoCase(name, kCharsetNames[code])) {
          p.value = code;
          return 0;
        }
      }
      return qx::result(kFailed);
    }
    case kTtsegJumpBack:
      // Reads the applied set, so a jump-back size that is still pending does not show.
      p.value = o->applied.slot[kJumpBackSlot].value;
      return 0;
    case kTtsegEmpty25:
    case kTtsegEmpty26:
      return giveText(o, p, "", "Buffer too small for string");
    case kTtsegZero27:
      p.value = 0;
      return 0;
    case kTtsegInputCharsetName:
      // The transcoder writes straight into the caller's buffer, so the buffer is checked over its
      // full capacity before the call.
      if (osspi_IsGoodWritePtr(p.string, p.value) != 0) return qx::result(kBadArgument);
      return o->xcoder.table->GetInputType(o->xcoder.object, p.string, p.value);
    default:
      TTSEG_LOG(o->record, kLogError, "Invalid parameter ID");
      return qx::result(kUnsupported);
  }
}

struct Reset {
  uint32_t id;
  const char* name;
  const char* value;
  const char* message;
};

// The values are text because storeText writes them to the container as they stand. An id without
// a row here is passed over by ttseg_ResetParams.
constexpr Reset kResets[] = {
    {kTtsegPitch, "pitch", "50", "Resetting pitch error"},
    {kTtsegRate, "rate", "50", "Resetting speech rate error"},
    {kTtsegVolume, "volume", "80", "Resetting volume error"},
    {kTtsegWaitFactor, "waitfactor", "2", "Resetting waiting factor error"},
    {kTtsegReadMode, "readmode", "1", "Resetting read mode error"},
};

}  // namespace

}  // namespace ttseg

using namespace ttseg;

extern "C" {

// Answers the entries in order and stops at the first failure, leaving the earlier ones filled in.
// It does not move the instance to another state, so it does not ask for the idle instance as
// ttseg_ResetParams does.
QxResult ttseg_GetParams(SafeHandle instance, TtsegParam* params, uint16_t* count) {
  Object* o = nullptr;
  QxResult r = checkInstance(instance, &o);
  if (r != 0) return r;
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Get Params : Begin");
  if (osspi_IsGoodWritePtr(count, sizeof *count) != 0) {
    TTSEG_LOG(o->record, kLogError, "Invalid pointer to parameter number");
    return qx::result(kBadArgument);
  }
  // A null list is a size query: the caller learns how many entries a full list needs.
  if (!params) {
    *count = kTtsegParamCount;
    return 0;
  }
  if (*count != 0 && (r = osspi_IsGoodWritePtr(params, *count * sizeof *params)) != 0) {
    TTSEG_LOG(o->record, kLogError, "Invalid pointer to parameter list");
    return r;
  }
  // A full list of zero ids asks for every parameter, ids 2 to 28.
  bool all = *count == kTtsegParamCount;
  // One nonzero id is enough to make this an ordinary list, whose ids are left as the caller wrote
  // them.
  for (uint16_t i = 0; all && i < *count; ++i) all = params[i].id == 0;
  if (all) {
    // Ids start at 2 while entries start at 0, so the bound ends the ids at kTtsegParamCount - 1
    // and the last two entries keep id 0.
    for (uint16_t i = 0; i + 2 < kTtsegParamCount; ++i) params[i].id = i + 2;
  }
  for (uint16_t i = 0; i < *count; ++i) {
    // Asking for every parameter passes over the ids that have no value to
    // read (15 to 21) and the two entries left with id 0.
    if (all && (params[i].id == 0 || (params[i].id >= kTtsegPitchRelChange && params[i].id <= kTtsegDumpObject)))
      continue;
    // Text entries need a buffer and its capacity even in a request for every parameter; one with
    // p.value 0 ends the call with the buffer-too-small word.
    r = readOne(o, params[i]);
    TTSEG_LOG(o->record, kLogTrace, "TTSEG Get Param : End");
    if (r != 0) return r;
  }
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Get Params : End");
  return 0;
}

QxResult ttseg_ResetParams(SafeHandle instance, const uint32_t* ids, uint16_t count, uint32_t* results) {
  Object* o = nullptr;
  QxResult r = checkInstance(instance, &o);
  if (r != 0) return r;
  if (count != 0 && ((r = osspi_IsGoodReadPtr(ids, count * sizeof *ids)) != 0 ||
                     (r = osspi_IsGoodWritePtr(results, count * sizeof *results)) != 0))
    return r;
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Reset Params : Begin");
  uint32_t old = kIdle;
  // The pointer checks come before this so that their early return has no state to restore. From
  // here on, control must reach restoreState.
  if ((r = enterState(o, kIdle, kBusyState, &old)) != 0) return r;
  // Without this, a marker mode left pending by an earlier call would go to the pre-processor
  // along with the read mode.
  unsetModes(&o->pending);
  QxResult last = 0;
  for (uint16_t i = 0; i < count; ++i) {
    // Set before the search, so an id that cannot be reset reports 0.
    results[i] = 0;
    for (const Reset& d : kResets) {
      if (d.id != ids[i]) continue;
      last = storeText(o->current, d.name, d.value, kModeDefault);
      if (last != 0) {
        TTSEG_LOG(o->record, kLogError, "%s", d.message);
        // The entry gets the general failure word whatever storeText returned, and the loop goes
        // on with the next id.
        results[i] = qx::result(kFailed);
      }
      if (d.id == kTtsegReadMode) {
        // The slot is set only for this call, so a later applyPreprocessorModes does not send the
        // value again. The answer is not used: the reset also goes through when no pre-processor
        // is loaded.
        o->pending.slot[kReadSlot].value = 1;
        applyPreprocessorModes(o);
        o->pending.slot[kReadSlot].value = kUnset;
      }
    }
  }
  restoreState(o, old);
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Reset Params : End");
  return last;
}

}  // extern "C"
