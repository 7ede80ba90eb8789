// The recognizer's context methods in the CE 5 edition. SetContext takes the
// context's Ctx interface, the context object through Ctx position 9 and
// its engine context through position 16, and hands them to the engine;
// there is no activation-set flag, no reduced next activation and no
// context with its own network. RecGrmObject's overrides re-read the
// active rules from the attached context before they go on.
#include "recognizer/api/context/ctx_object.h"
#include "recognizer/api/recognizer/rec_parts.h"

using recobject::self;

namespace {

constexpr uint32_t kEngineOtherLanguage = 12;
constexpr uint32_t kEngineNoNetwork = 9;
constexpr QxResult kNoNetwork = 0x85F03516;

QxResult mapSetContext(uint32_t status) {
  switch (status) {
    case kAsrOk: return 0;
    case kEngineOtherLanguage: return recobject::kLanguageMismatch;
    case kEngineNoNetwork: return kNoNetwork;
    default: return recobject::kEngineFailed;
  }
}

RecGrmObject* recGrm(void* object) { return static_cast<RecGrmObject*>(object); }

}  // namespace

extern "C" {

QxResult RecObject_SetContext(void* object, const void* ctx, const uint32_t*, uint32_t searchMode,
                              const void* modeArgument) {
  RecObject* s = self(object);
  if (!ctx) return recobject::kBadArgument;
  s->searchMode = searchMode;
  void* attached = ctxobject::ctx(ctx).Acquire(ctxobject::ctxObject(ctx));
  CtxContextHandle* engineContext = ctxobject::contextSlots(attached).GetEngineContext(attached);
  const QxResult r = mapSetContext(asrspill_SetContext(s->engine, engineContext, searchMode, modeArgument));
  if (r != 0) return r;
  if (s->context != attached) recobject::forget(s);
  s->context = attached;
  s->contextIface = ctx;
  return 0;
}

QxResult RecObject_ReleaseContext(void* object) {
  RecObject* s = self(object);
  const uint32_t status = asrspill_SetContext(s->engine, nullptr, 0, nullptr);
  recobject::forget(s);
  return status == kAsrOk ? 0 : recobject::kEngineFailed;
}

QxResult RecGrmObject_SetContext(void* object, const void* ctx, const uint32_t* rules, uint32_t searchMode,
                                 const void* modeArgument) {
  const QxResult r = RecObject_SetContext(object, ctx, rules, searchMode, modeArgument);
  if (r != 0 || rules) return r;
  // The server switches on the rules it wants: until then none is active.
  RecObject* s = self(object);
  return recobject::ctx(s).DeactivateAllRules(recobject::ctxObject(s), &recGrm(object)->notifyIface);
}

QxResult RecGrmObject_GetActiveParams(void* object, RecParam* pairs, uint32_t count) {
  const QxResult r = RecGrmObject_Resync(object);
  return r != 0 ? r : RecObject_GetActiveParams(object, pairs, count);
}

QxResult RecGrmObject_Commit(void* object) {
  const QxResult r = RecGrmObject_Resync(object);
  return r != 0 ? r : RecObject_Commit(object);
}

QxResult RecGrmObject_Start(void* object) {
  const QxResult r = RecGrmObject_Resync(object);
  return r != 0 ? r : RecObject_Start(object);
}

}  // extern "C"
