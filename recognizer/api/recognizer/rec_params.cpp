// RecObject's parameters: the recognizer's ids over the engine's
// parameters, set all or none.
#include "recognizer/api/recognizer/rec_parts.h"
#include "runtime/qx_heap.h"

using recobject::self;

namespace {

// readOne and applyOne answer kRecParamMaxNBest before they index the table, because that count
// lives in maxNBest and not in the engine.
constexpr uint32_t kNone = 0;
// The engine parameter of each id (kNone: kept by the recognizer or handled apart).
constexpr uint32_t kEngineParam[kRecParamCount] = {
    kAsrParamTrailingSilenceMode, kAsrParamMinTrailingSilence, kAsrParamAccuracy,       kAsrParamGarbage,
    kNone,                        kAsrParamSecondPassEnable,   kAsrParamMaxNBestSecondPass, kAsrParamExtraEventEnable,
    kAsrParamInitBeamWidth,       kAsrParamActivationPenalty,  kAsrParamDistanceApproximation, kAsrParamMode3Table};
constexpr uint32_t kModeNBestFromRecognizer = kAsrModeWordNetFlag16;
// Left in a value that could not be read. An engine value of -1 converts to the same bits, so only
// the result word tells a failure.
constexpr uint32_t kNoValue = 0xFFFFFFFF;

enum class Read { kStored, kEffective };

QxResult readOne(RecObject* s, uint32_t id, Read how, uint32_t* value) {
  *value = kNoValue;
  if (id >= kRecParamCount) return recobject::kBadArgument;
  if (id == kRecParamMaxNBest) {
    *value = s->maxNBest;
    return 0;
  }
  int32_t v = 0;
  // The initial beam width is read as stored even when effective values are asked for.
  const bool effective = how == Read::kEffective && id != kRecParamInitBeamWidth;
  const uint32_t status = effective ? asrspill_GetParamEffective(s->engine, kEngineParam[id], &v)
                                    : asrspill_GetParam(s->engine, kEngineParam[id], &v);
  const QxResult r = recobject::mapStatus(s, status);
  if (r != 0) return r;
  // The engine knows only off and on, and holdMode tells 1 from 2. Setting 2 stores 1 in the
  // engine and raises holdMode, so it reads back as 2.
  if (id == kRecParamTrailingSilenceDetectionMode) *value = v == 0 ? 0u : s->holdMode ? 2u : 1u;
  else *value = uint32_t(v);
  return 0;
}

// Stops at the first failure: earlier pairs are filled, later ones keep what the caller put there.
QxResult readAll(RecObject* s, RecParam* pairs, uint32_t count, Read how) {
  for (uint32_t i = 0; i < count; ++i) {
    const QxResult r = readOne(s, pairs[i].id, how, &pairs[i].value);
    if (r != 0) return r;
  }
  return 0;
}

QxResult applyOne(RecObject* s, const RecParam& p) {
  if (p.id >= kRecParamCount) return recobject::kBadArgument;
  if (p.id == kRecParamMaxNBest) {
    s->maxNBest = p.value;
    return 0;
  }
  int32_t value = int32_t(p.value);
  if (p.id == kRecParamTrailingSilenceDetectionMode) {
    // The test is on the unsigned value, so a negative number passed by the caller is refused too.
    if (p.value > 2) return recobject::kBadArgument;
    value = p.value == 0 ? 0 : 1;
  }
  const QxResult r = recobject::mapStatus(s, asrspill_SetParam(s->engine, kEngineParam[p.id], value));
  // holdMode follows only once the engine has accepted the value, so the two halves of the mode
  // cannot disagree after a refusal.
  if (r == 0 && p.id == kRecParamTrailingSilenceDetectionMode) s->holdMode = p.value == 2;
  return r;
}

// The N-best counts agree: in mode 9 the second pass's count follows the
// recognizer's, in the others the recognizer's may not exceed it. Skipped
// when the engine cannot say.
QxResult checkNBest(RecObject* s) {
  uint32_t mode = 0;
  int32_t secondPass = 0;
  if (asrspill_GetMode(s->engine, &mode) != kAsrOk ||
      asrspill_GetParam(s->engine, kAsrParamMaxNBestSecondPass, &secondPass) != kAsrOk) {
    return 0;
  }
  if (mode == kModeNBestFromRecognizer) {
    return recobject::mapStatus(s, asrspill_SetParam(s->engine, kAsrParamMaxNBestSecondPass, int32_t(s->maxNBest)));
  }
  // Equal counts pass: with a second-pass count of 3, a maxNBest of 3 is accepted and 4 is
  // refused.
  return s->maxNBest > uint32_t(secondPass) ? recobject::kBadArgument : 0;
}

// The N-best check waits until all pairs are in, so their order does not matter. Raising both
// counts from 3 to 5 works even when maxNBest comes first and exceeds the other for a moment.
QxResult applyAll(RecObject* s, const RecParam* pairs, uint32_t count) {
  bool nBest = false;
  for (uint32_t i = 0; i < count; ++i) {
    const QxResult r = applyOne(s, pairs[i]);
    if (r != 0) return r;
    nBest = nBest || pairs[i].id == kRecParamMaxNBest || pairs[i].id == kRecParamMaxNBestSecondPass;
  }
  return nBest ? checkNBest(s) : 0;
}

}  // namespace

extern "C" {

// Saves the old values of the same ids, applies the new ones and, on failure, puts the old ones
// back by calling itself. An id given twice is saved twice with the same old value, so restoring
// it is still right.
QxResult RecObject_SetParams(void* object, const RecParam* pairs, uint32_t count) {
  RecObject* s = self(object);
  // The restoring call takes no snapshot of its own; otherwise a failing restore would start
  // another restore, and so on.
  if (s->paramDepth > 0) return applyAll(s, pairs, count);
  // At least one element is asked for, so a null answer means no memory even when count is 0.
  auto* saved = static_cast<RecParam*>(heap_Calloc(OOC_GetHeap(), count ? count : 1, sizeof(RecParam)));
  if (!saved) return recobject::kNoMemory;
  for (uint32_t i = 0; i < count; ++i) saved[i].id = pairs[i].id;
  // This read also refuses unknown ids before anything has been changed.
  QxResult r = readAll(s, saved, count, Read::kStored);
  if (r == 0) {
    r = applyAll(s, pairs, count);
    if (r != 0) {
      ++s->paramDepth;
      RecObject_SetParams(object, saved, count);
      --s->paramDepth;
      // The caller gets the reason of the first failure, not the restore's result, unless the
      // engine has run out of memory by now.
      if (s->engine->system.outOfMemory) r = recobject::kNoMemory;
    }
  }
  heap_Free(OOC_GetHeap(), saved);
  return r;
}

QxResult RecObject_GetParams(void* object, RecParam* pairs, uint32_t count) {
  return readAll(self(object), pairs, count, Read::kStored);
}

// The class re-reads the active rules first, so that the effective values belong to the rules the
// next utterance would use.
QxResult RecObject_GetActiveParams(void* object, RecParam* pairs, uint32_t count) {
  const QxResult r = recobject::resync(object);
  if (r != 0) return r;
  return readAll(self(object), pairs, count, Read::kEffective);
}

}  // extern "C"
