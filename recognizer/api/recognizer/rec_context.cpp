// RecObject: attaching and releasing a context, and the engine's active
// rules.
#include <climits>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_object.h"
#include "recognizer/api/recognizer/rec_parts.h"
#include "runtime/qx_heap.h"

using recobject::self;

namespace {

// Goes with a context that holds its own network: SetContext picks it for such a context when the
// caller passes 0, and refuses it for a context without one.
constexpr uint32_t kModeOwnNetwork = 6;

// asrspill_SetContext's statuses as result words.
QxResult mapSetContext(const RecObject* s, uint32_t status) {
  // The memory flag is tested before the status and so wins even over kAsrOk.
  if (s->engine->system.outOfMemory) return recobject::kNoMemory;
  switch (status) {
    case kAsrOk: return 0;
    case kAsrLanguageMismatch: return recobject::kLanguageMismatch;
    case kAsrNoNetwork: return recobject::kNoNetwork;
    case kAsrBadParam: return recobject::kBadArgument;
    case kAsrOutOfMemory: return recobject::kNoMemory;
    case kAsrNeedsImageFeature: return recobject::kRefusedMode;
    default: return recobject::kEngineFailed;
  }
}

// The pointer is fetched only to learn whether there is one. It is given back before the test, so
// just its value is compared and nothing is read through it.
bool hasGrammarContext(const CtxIface& ctx, void* object) {
  GrmCtxHandle* g = ctx.GetGrammarContext(object);
  ctx.ReleaseGrammarContext(object, g);
  return g != nullptr;
}

// Lets go of the attached context (the engine's side is the caller's).
void forget(RecObject* s) {
  // The release is reached through s, so the fields are cleared only after it. With both cleared,
  // a second call does nothing.
  if (s->context) recobject::ctx(s).Release(recobject::ctxObject(s));
  s->context = nullptr;
  s->contextIface = nullptr;
}

}  // namespace

extern "C" {

QxResult RecObject_SetContext(void* object, void* context, const uint32_t* rules, uint32_t searchMode,
                              const void* modeArgument) {
  RecObject* s = self(object);
  void* iface = context ? ooc::apiSlots(context).GetInterface(context, kCtxInterfaceId) : nullptr;
  if (!iface) return recobject::kBadArgument;
  const CtxIface& ctx = ctxobject::ctx(iface);
  void* ctxObj = ctxobject::ctxObject(iface);
  s->activationSet = 1;
  // This keeps the mode as the caller gave it, not as resolved below: a 0 that becomes 6 for the
  // engine still reads back as 0 from GetContextKind.
  s->searchMode = searchMode;
  if (!rules && !hasGrammarContext(ctx, ctxObj)) {
    asrspill_ReduceNextActivation(s->engine);
    s->activationSet = 0;
  }
  void* attached = ctx.Acquire(ctxObj);
  const void* network = static_cast<CtxObject*>(attached)->ownNetwork;
  uint32_t mode = searchMode;
  if (network) {
    // With an own network, 0 becomes 6, 6 stays and 2, say, is refused. Without one, 6 is refused
    // and 0 goes to the engine unchanged.
    if (mode == 0) mode = kModeOwnNetwork;
    if (mode != kModeOwnNetwork) {
      ctx.Release(ctxObj);
      return recobject::kNoNetwork;
    }
    // The context's network takes the place of whatever mode argument the caller passed.
    modeArgument = network;
  } else if (mode == kModeOwnNetwork) {
    ctx.Release(ctxObj);
    return recobject::kNoNetwork;
  }
  CtxContextHandle* engineContext = ctxobject::contextSlots(attached).GetEngineContext(attached);
  const QxResult r = mapSetContext(s, asrspill_SetContext(s->engine, engineContext, mode, modeArgument));
  if (r != 0) {
    ctx.Release(ctxObj);
    return r;
  }
  // The old context is let go only once the engine has accepted the new one, so a refused attach
  // keeps the old one held.
  forget(s);
  s->context = attached;
  s->contextIface = iface;
  return 0;
}

QxResult RecObject_ReleaseContext(void* object) {
  RecObject* s = self(object);
  // The engine is detached before forget releases the context it was using. The release happens
  // whatever the engine answers, and its status is still returned.
  const QxResult r = recobject::mapStatus(s, asrspill_SetContext(s->engine, nullptr, 0, nullptr));
  forget(s);
  s->activationSet = 1;
  return r;
}

QxResult RecObject_GetContext(void* object, void** context) {
  RecObject* s = self(object);
  if (!s->context) return recobject::kWrongState;
  *context = ooc::apiSlots(s->context).GetOuter(s->context);
  return 0;
}

QxResult RecObject_Commit(void* object) {
  RecObject* s = self(object);
  // Pending rule changes go first; if they fail, the network defaults are not applied.
  const QxResult r = recobject::resync(object);
  if (r != 0) return r;
  return recobject::mapStatus(s, asrspill_ApplyNetworkDefaults(s->engine));
}

QxResult RecObject_SetActiveRules(void* object, const uint32_t* ids, uint32_t count) {
  RecObject* s = self(object);
  // The engine reads a negative count as an addition.
  if (count > uint32_t(INT32_MAX)) return recobject::kBadArgument;
  const uint32_t status = asrspill_SetActivation(s->engine, ids, int32_t(count));
  // For an activation, kAsrNoNetwork is answered as rules that do not fit. With the memory flag
  // set it falls through to mapStatus, which answers kNoMemory.
  if (status == kAsrNoNetwork && !s->engine->system.outOfMemory) return recobject::kRulesDoNotFit;
  const QxResult r = recobject::mapStatus(s, status);
  if (r == 0) s->activationSet = 1;
  return r;
}

QxResult RecObject_GetActiveRules(void* object, uint32_t** ids, uint32_t* count) {
  RecObject* s = self(object);
  if (!count || !ids) return recobject::kBadArgument;
  return recobject::mapStatus(s, asrspill_GetActivation(s->engine, ids, count));
}

QxResult RecObject_FreeRuleIds(void*, uint32_t* ids) {
  heap_Free(OOC_GetHeap(), ids);
  return 0;
}

}  // extern "C"
