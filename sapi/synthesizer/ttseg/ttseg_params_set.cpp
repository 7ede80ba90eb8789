// Setting parameters. Those that decide which components are loaded
// (language, voice, document type, markup, frequency, coder, reduction,
// output type, custom dictionaries) are collected in the pending container
// and applied together by ttseg_OpenParts; the others go straight into the
// current container after their range check.
#include <cstring>

#include "runtime/qx_osspi_ptr.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_params.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

namespace {

struct Default {
  const char* name;
  const char* value;
};

// Written in this order by writeDefaults. Numbers are given as decimal text, the form readOne
// parses back.
constexpr Default kDefaults[] = {{"volume", "80"},       {"rate", "50"},      {"pitch", "50"},
                                 {"markermode", "65529"}, {"typeofdoc", "Text"}, {"readmode", "2"},
                                 {"typeofoutput", "1"},  {"typeofmarkup", "Standard"}};

// The parameters stored as decimal text after a range check.
struct Ranged {
  // Both bounds are inclusive. With isSigned the 16-bit value is reinterpreted before the check,
  // and message must hold exactly one integer conversion, because it is used with the value for
  // range refusals and pre-processor failures alike.
  uint32_t id;
  const char* name;
  long low;
  long high;
  bool isSigned;
  const char* message;
};

constexpr Ranged kRanged[] = {
    {kTtsegPitch, "pitch", 1, 100, false, "Setting pitch (%d) error"},
    {kTtsegRate, "rate", 1, 100, false, "Setting speech rate (%d) error"},
    {kTtsegVolume, "volume", 0, 100, false, "Setting volume (%d) error"},
    {kTtsegWaitFactor, "waitfactor", 1, 9, false, "Setting wait factor (%d) error"},
    {kTtsegReadMode, "readmode", 1, 4, false, "Setting read mode (%d) error"},
    {kTtsegPitchRelChange, "pitchrelchg", -100, 100, true, "Setting relative change for pitch (%d) error"},
    {kTtsegRateRelChange, "raterelchg", -100, 100, true, "Setting relative change for speech rate (%d) error"},
    {kTtsegRateWpm, "ratewpm", 1, 1000, false, "Setting words per minute (%d) error"},
    {kTtsegVolumeRelChange, "volumerelchg", -100, 100, true, "Setting relative change for volume (%d) error"},
};

// Null means that the id has no range row, and secondPass goes on to its switch.
const Ranged* rangedOf(uint32_t id) {
  for (const Ranged& r : kRanged) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// The pending string parameters and their log lines.
struct PendingText {
  uint32_t id;
  const char* name;
  const char* log;
};

// Each log format takes the caller's text as its one argument, and firstPass uses it only after
// callerText has accepted that text. The ids here must also be listed in affectsComponents, or
// their values would stay in the pending container without a change request to apply them.
constexpr PendingText kPendingTexts[] = {
    {kTtsegLanguage, "language", "SetParams Language(%s)"},
    {kTtsegVoice, "voice", "SetParams Voice(%s)"},
    {kTtsegTypeOfDoc, "typeofdoc", "SetParams type-of-doc(%s)"},
    {kTtsegTypeOfMarkup, "typeofmarkup", "SetParams type-of-markup(%s)"},
    {kTtsegCoder, "coder", "SetParams type-of-encoding(%s)"},
    {kTtsegReduction, "reduction", "SetParams type-of-reduction(%s)"},
};

// takeInitialParams uses the answer without a null check, so the text ids it passes must keep
// their rows in the table.
const PendingText* pendingTextOf(uint32_t id) {
  for (const PendingText& p : kPendingTexts) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

QxResult appendCustomG2p(Object* o, const TtsegParam& p) {
  size_t length = 0;
  // The name and its terminator must fit in the entry: 39 characters pass, 40 are refused.
  if (!callerText(p, &length) || length >= kCustomG2pNameBytes) return qx::result(kBadArgument);
  for (CustomG2pEntry& e : o->customG2p) {
    // An empty name marks a free entry. ttseg_SetParams clears the list before filling it, so
    // commands stay in the caller's order without gaps, and the same name given twice takes two
    // entries. Once all 32 are taken, the next command gets the no-memory word.
    if (e.name[0]) continue;
    e.operation = p.id == kTtsegLoadCustomG2p ? kCustomLoad : kCustomUnload;
    e.valid = 0;
    std::memcpy(e.name, p.string, length + 1);
    return 0;
  }
  return qx::result(kNoMemory);
}

// One entry of the first pass of ttseg_SetParams.
QxResult firstPass(Object* o, const TtsegParam& p) {
  ResourceRecord* record = o->record;
  if (const PendingText* t = pendingTextOf(p.id)) {
    size_t length = 0;
    // This check has to come before the log line, which prints the string.
    if (!callerText(p, &length)) return qx::result(kBadArgument);
    TTSEG_LOG(record, kLogTrace, t->log, p.string);
    QxResult r = storeText(o->pendingParams, t->name, p.string, kModeDefault);
    // For the markup type a failed store is reported as a bad argument; the other texts pass on
    // the word from storeText.
    if (r != 0 && p.id == kTtsegTypeOfMarkup) {
      TTSEG_LOG(record, kLogError, "Invalid markup language (%s)", p.string);
      return qx::result(kBadArgument);
    }
    return r;
  }
  switch (p.id) {
    case kTtsegFrequency:
      TTSEG_LOG(record, kLogTrace, "SetParams frequency(%hd)", int16_t(p.value));
      if (!validFrequency(p.value)) {
        TTSEG_LOG(record, kLogError, "Invalid frequency (%hd)", int16_t(p.value));
        return qx::result(kBadArgument);
      }
      return storeNumber(o->pendingParams, "frequency", p.value, kModeDefault);
    case kTtsegJumpBack: {
      // The value is checked as signed but stored as it came: 65535 reads as -1 and is accepted,
      // 65534 reads as -2 and is refused.
      const int16_t jump = int16_t(p.value);
      TTSEG_LOG(record, kLogTrace, "SetParams size-of-jumpback(%hd)", jump);
      if (jump < -1) {
        TTSEG_LOG(record, kLogError, "Invalid jump value (%d)", jump);
        return qx::result(kOutOfRange);
      }
      // Only pending here; applyPendingModes moves it to the applied set once the component change
      // has succeeded.
      o->pending.slot[kJumpBackSlot].value = p.value;
      return 0;
    }
    case kTtsegLoadCustomG2p:
    case kTtsegUnloadCustomG2p:
      // This test guards the log line alone. appendCustomG2p checks the string itself and reports
      // a bad one.
      if (p.string && osspi_IsGoodReadPtr(p.string, 1) == 0)
        TTSEG_LOG(record, kLogTrace,
                  p.id == kTtsegLoadCustomG2p ? "SetParams load custom G2P(%s)" : "SetParams unload custom G2P(%s)",
                  p.string);
      return appendCustomG2p(o, p);
    case kTtsegDumpObject:
      o->dumpObject = p.object;
      return 0;
    case kTtsegTypeOfOutput: {
      TTSEG_LOG(record, kLogTrace, "SetParams type-of-output(%hd)", int16_t(p.value));
      // The type is checked first, so a refused one never reaches the pending container.
      QxResult r = setTypeOfOutput(o, p.value);
      return r != 0 ? r : storeNumber(o->pendingParams, "typeofoutput", p.value, kModeDefault);
    }
    default:
      return 0;
  }
}

// One entry of the second pass: 0, or the entry's result.
QxResult secondPass(Object* o, const TtsegParam& p) {
  ResourceRecord* record = o->record;
  const QxResult refused = qx::result(kFailed);
  if (const Ranged* g = rangedOf(p.id)) {
    // For the relative changes 65526 becomes -10 and passes the -100 to 100 range; read as
    // unsigned it would be refused.
    const long value = g->isSigned ? long(int16_t(p.value)) : long(p.value);
    if (value < g->low || value > g->high) {
      TTSEG_LOG(record, kLogError, g->message, int(value));
      return qx::result(kOutOfRange);
    }
    if (p.id == kTtsegRate) o->pending.slot[kRateSlot].value = kUnset;
    if (p.id == kTtsegReadMode) {
      // The pre-processor is told before the value is stored, so a mode it refuses does not reach
      // the container. The slot is cleared on success and failure alike, which keeps the mode from
      // being sent again with a later change.
      o->pending.slot[kReadSlot].value = p.value;
      QxResult r = applyPreprocessorModes(o);
      o->pending.slot[kReadSlot].value = kUnset;
      if (r != 0) {
        TTSEG_LOG(record, kLogError, g->message, int(value));
        return refused;
      }
    }
    // The store's own word is replaced by the general failure word, so ttseg_SetParams cannot
    // mistake it for the out-of-range word that may end its loop.
    return storeNumber(o->current, g->name, value, kModeDefault) == 0 ? 0 : refused;
  }
  switch (p.id) {
    case kTtsegMarkerMode:
      o->pending.slot[kMarkerSlot].value = p.value;
      // As with the read mode, the container is written only after the pre-processor has accepted
      // the value. Without a loaded pre-processor the call fails and the entry is refused.
      if (applyPreprocessorModes(o) != 0) {
        TTSEG_LOG(record, kLogError, "Setting marker mode (%d) error in PP", int(p.value));
        return refused;
      }
      if (storeNumber(o->current, "markermode", p.value, kModeDefault) != 0) {
        TTSEG_LOG(record, kLogError, "Setting marker mode (%d) error", int(p.value));
        return refused;
      }
      return 0;
    case kTtsegInputCharset:
      TTSEG_LOG(record, kLogTrace, "SetParams type-of-char(%hu)", p.value);
      // The value indexes kCharsetNames below, so codes from 7 up must be stopped here.
      if (p.value >= kCharsetCodes) {
        TTSEG_LOG(record, kLogError, "Setting invalid type of character: %d", int(p.value));
        return qx::result(kOutOfRange);
      }
      return storeText(o->current, "inputtypeofchar", kCharsetNames[p.value], kModeDefault) == 0 ? 0 : refused;
    case kTtsegInputCharsetName: {
      size_t length = 0;
      if (!callerText(p, &length)) return qx::result(kBadArgument);
      return storeText(o->current, "inputtypeofchar", p.string, kModeDefault) == 0 ? 0 : refused;
    }
    default:
      return 0;
  }
}

}  // namespace

// Decides whether ttseg_SetParams takes the idle instance, clears the pending data and runs
// ttseg_OpenParts. An id that firstPass stores as pending must answer true, or its value would be
// neither cleared beforehand nor applied afterwards.
bool affectsComponents(uint32_t id) {
  switch (id) {
    case kTtsegFrequency: case kTtsegLanguage: case kTtsegVoice: case kTtsegTypeOfDoc: case kTtsegTypeOfMarkup:
    case kTtsegInputCharset: case kTtsegJumpBack: case kTtsegLoadCustomG2p: case kTtsegUnloadCustomG2p:
    case kTtsegCoder: case kTtsegReduction: case kTtsegTypeOfOutput:
      return true;
    default:
      return false;
  }
}

// The length leaves out the terminator, so a caller that copies the text must copy one byte more.
bool callerText(const TtsegParam& p, size_t* length) { return boundedLength(p.string, kTextBytes - 1, length); }

QxResult setTypeOfOutput(Object* o, uint16_t type) {
  // Asking for the type already set changes nothing and leaves the coder handle alone.
  if (type == o->output.type) return 0;
  if (type == 1) {
    // Nothing attaches a sample coder; one attached would be closed here.
    safeh_GetNullHandle(&o->output.coder);
    o->output.coderTable = nullptr;
    o->output.type = 1;
    return 0;
  }
  TTSEG_LOG(o->record, kLogError, "Invalid type-of-output (%d)", int(type));
  return qx::result(kBadArgument);
}

// Stops at the first failed store; the defaults written before it stay in the container.
QxResult writeDefaults(ParamContainer* c) {
  for (const Default& d : kDefaults) {
    if (QxResult r = storeText(c, d.name, d.value, kModeDefault); r != 0) return r;
  }
  return 0;
}

// Takes the list in one pass and stops at the first failure. Values for loading go to the pending
// container, the character set to the current one. An id without a case, such as pitch, is skipped
// without an error, and results is written only for the entry that fails.
QxResult takeInitialParams(Object* o, const TtsegParam* list, uint16_t count, uint32_t* results, bool* load) {
  for (uint16_t i = 0; i < count; ++i) {
    const TtsegParam& p = list[i];
    QxResult r = 0;
    size_t length = 0;
    switch (p.id) {
      case kTtsegFrequency:
        if (!validFrequency(p.value)) {
          TTSEG_LOG(o->record, kLogError, "Invalid frequency (%hu)", p.value);
          results[i] = qx::result(kBadArgument);
          return results[i];
        }
        r = storeNumber(o->pendingParams, "frequency", p.value, kModeDefault);
        break;
      case kTtsegLanguage: case kTtsegVoice: case kTtsegTypeOfDoc: case kTtsegCoder: case kTtsegReduction:
        r = callerText(p, &length) ? storeText(o->pendingParams, pendingTextOf(p.id)->name, p.string, kModeDefault)
                                   : qx::result(kBadArgument);
        // Tells the caller that components have to be loaded; a frequency or document type alone
        // does not set it.
        if (p.id == kTtsegLanguage || p.id == kTtsegVoice) *load = true;
        break;
      case kTtsegInputCharset:
        if (p.value < kCharsetCodes) {
          r = storeText(o->current, "inputtypeofchar", kCharsetNames[p.value], kModeDefault);
        } else {
          TTSEG_LOG(o->record, kLogError, "Invalid type of character (%d)", int(p.value));
        }
        break;
      case kTtsegDumpObject:
        o->dumpObject = p.object;
        break;
      case kTtsegTypeOfOutput:
        r = setTypeOfOutput(o, p.value);
        if (r == 0) r = storeNumber(o->pendingParams, "typeofoutput", p.value, kModeDefault);
        break;
      case kTtsegInputCharsetName:
        r = callerText(p, &length) ? storeText(o->current, "inputtypeofchar", p.string, kModeDefault)
                                   : qx::result(kBadArgument);
        break;
      default:
        break;
    }
    if (r != 0) {
      TTSEG_LOG(o->record, kLogError, "Param Set failed");
      // Whatever word the step returned, the caller sees a bad argument.
      results[i] = qx::result(kBadArgument);
      return results[i];
    }
  }
  return 0;
}

}  // namespace ttseg

using namespace ttseg;

// Works in two passes: firstPass collects component changes, ttseg_OpenParts applies them
// together, then secondPass stores the remaining values in the current container. That order means
// a failed component change returns before secondPass has stored anything.
extern "C" QxResult ttseg_SetParams(SafeHandle instance, uint16_t count, const TtsegParam* params, uint32_t* results) {
  QxResult r = 0;
  // An empty list skips both pointer checks, so null pointers are accepted with a count of 0.
  if (count != 0 && ((r = osspi_IsGoodReadPtr(params, count * sizeof *params)) != 0 ||
                     (r = osspi_IsGoodWritePtr(results, count * sizeof *results)) != 0))
    return r;
  Object* o = nullptr;
  if ((r = checkInstance(instance, &o)) != 0) return r;
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Set Params : Begin");
  // Entries that neither pass refuses keep this 0 unless ttseg_OpenParts, which also gets the
  // array, changes them.
  for (uint16_t i = 0; i < count; ++i) results[i] = 0;
  // Cleared for each call because the second loop reads it to decide whether an out-of-range value
  // may end the call.
  o->componentsChanged = 0;
  bool components = false;
  for (uint16_t i = 0; i < count; ++i) components = components || affectsComponents(params[i].id);
  // Only a list that may change components takes the idle instance and
  // runs a change request; any other runs also while a speak is going on.
  uint32_t old = kIdle;
  if (components) {
    if ((r = enterState(o, kIdle, kBusyState, &old)) != 0) return r;
    // Leftovers from an earlier request must not join this one. The clearing follows enterState,
    // so a call refused as busy leaves the pending data untouched.
    unsetModes(&o->pending);
    paramc_ParamRemoveAll(o->pendingParams);
    clearCustomG2p(o);
  }
  // The first refused entry ends the loop, and the request is then dropped before ttseg_OpenParts.
  // Every id that firstPass can refuse is listed in affectsComponents, so such an error is always
  // returned from the block below.
  for (uint16_t i = 0; i < count && r == 0; ++i) {
    if ((r = firstPass(o, params[i])) != 0) results[i] = r;
  }
  if (components) {
    if (r == 0 && (r = ttseg_OpenParts(o, count, params, results, kModeDefault)) != 0)
      TTSEG_LOG(o->record, kLogError, "Components loading error (%d)", int(r));
    // Restored before the result is looked at, so a failed request also gives the state back. The
    // second pass then runs without holding the busy state.
    restoreState(o, old);
    if (r != 0) return r;
    // Reached only after success, so a failed request leaves the applied jump-back size and
    // document type as they were.
    applyPendingModes(o);
  }
  for (uint16_t i = 0; i < count; ++i) {
    const QxResult entry = secondPass(o, params[i]);
    if (entry == 0) continue;
    results[i] = entry;
    // With no component changed, an out-of-range value ends the call at once: for pitch 200
    // followed by volume 50, the volume is not stored. After a component change the loop runs on
    // and the call returns 0, as it does for other failures here, so the caller must look at
    // results.
    if (entry == qx::result(kOutOfRange) && !o->componentsChanged) return entry;
  }
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Set Params : End");
  return 0;
}
