// RecObject: result objects of the utterance, made through the attached
// context, and the engine results behind them.
#include "recognizer/api/context/ctx_object.h"
#include "recognizer/api/recognizer/rec_parts.h"
#include "recognizer/framework/ooc_algorithms.h"

using recobject::self;

extern "C" {

// Makes the result through the context's class, handing it the Rec interface of this recognizer. A
// context must be attached, else kWrongState.
QxResult RecObject_GetResult(void* object, void** result) {
  RecObject* s = self(object);
  if (!result) return recobject::kBadArgument;
  if (!s->context) return recobject::kWrongState;
  uint32_t samples = 0;
  if (asrspill_GetFrameSamples(s->engine, &samples) != kAsrOk) return recobject::kEngineFailed;
  // The sample position of the utterance's first frame.
  const uint32_t time = ooc_MulDiv(s->frameOffset * samples, s->timeMultiplier, s->timeDivisor);
  // maxNBest is read here, so a changed count applies from the next result object on.
  return ctxobject::contextSlots(s->context).CreateResult(s->context, &s->recIface, s->maxNBest, time, result);
}

// Lends the source's engine result to GetResult through suppliedResult; a GetEngineResult call
// made while the context creates the result picks it up there.
QxResult RecObject_GetResultEx(void* object, const void* source, void** result) {
  RecObject* s = self(object);
  if (!source) return recobject::kBadArgument;
  void* handle = nullptr;
  const QxResult r = ooc::interfaceTable<RecResultSourceIface>(source)->GetEngineResult(
      ooc::interfaceObject<RecResultSourceIface>(source), &handle);
  if (r != 0) return r;
  s->suppliedResult = handle;
  const QxResult made = RecObject_GetResult(object, result);
  // Cleared on success and failure alike, or a later plain GetResult would still work from this
  // source's handle.
  s->suppliedResult = nullptr;
  return made;
}

QxResult RecObject_GetEngineResult(void* object, void** handle) {
  RecObject* s = self(object);
  if (!handle) return recobject::kBadArgument;
  *handle = nullptr;
  // Starts as null so that the failure path can tell whether the engine left an object to free.
  // The caller's handle is null until the result is complete.
  LowLevelResult* result = nullptr;
  // A supplied engine result carries the score offsets the engine applies.
  const uint32_t status =
      s->suppliedResult
          ? asrspill_GetResultEx(s->engine, static_cast<const AsrScoreOffsets*>(s->suppliedResult), &result)
          : asrspill_GetResult(s->engine, &result);
  const QxResult r = recobject::mapStatus(s, status);
  if (r != 0) {
    // Nothing half-built stays behind.
    if (result) asrspill_FreeResult(s->engine, result);
    return r;
  }
  *handle = result;
  return 0;
}

// Takes a handle from GetEngineResult. It bypasses mapStatus, so any engine failure, out of memory
// included, comes back as kEngineFailed.
QxResult RecObject_FreeEngineResult(void* object, void* handle) {
  RecObject* s = self(object);
  return asrspill_FreeResult(s->engine, static_cast<LowLevelResult*>(handle)) == kAsrOk ? 0
                                                                                         : recobject::kEngineFailed;
}

}  // extern "C"
