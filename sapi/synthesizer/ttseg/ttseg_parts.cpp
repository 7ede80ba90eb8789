// Component loading per voice and language. ttseg_OpenParts is the one
// operation that changes the loaded set: it validates the pending
// parameters into component keys, unloads what changes, commits the
// parameters into the current container, loads the new components, and
// rolls back to the previous set and parameters when a load fails.
// Loading order: markup parser, pre-processor, grapheme-to-phoneme, voice
// font, custom dictionaries; unloading order: pre-processor,
// grapheme-to-phoneme, voice font, markup parser, network object.
#include <cstring>

#include "runtime/qx_heap.h"
#include "runtime/qx_lockscope.h"
#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_markup.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

namespace {

// Swaps a request's key with a slot's key; both fit by validation.
template <size_t N, size_t M>
void exchange(char (&request)[N], char (&slot)[M]) {
  char held[M];
  std::memcpy(held, slot, M);
  copyTruncated(slot, M, request);
  copyTruncated(request, N, held);
}

template <size_t N, size_t M>
void resetTo(char (&request)[N], const char (&slot)[M]) {
  copyTruncated(request, N, slot);
}

// A kind whose key is the one loaded now does not change.
template <size_t N, typename Slot>
void keepLoaded(char (&request)[N], const Slot& slot) {
  if (slot.table && equalNoCase(request, slot.key)) request[0] = 0;
}

template <size_t N, size_t M>
void fillEmpty(char (&request)[N], const char (&slot)[M]) {
  if (!request[0]) copyTruncated(request, N, slot);
}

// Empties the current container for a rollback, but keeps the parameters
// that have listeners: the objects behind them (the instance's transcoder,
// the user-dictionary component's) outlive the rollback and must go on
// hearing about their parameters. The backup then restores both layers of
// every parameter.
void removeUnheardParams(ParamContainer* c) {
  qx::LockScope guard(c->lock);
  for (uint32_t i = c->params->count; i > 0; --i) {
    const auto* e = reinterpret_cast<const ParamEntry*>(static_cast<const char*>(c->params->data) +
                                                        size_t(i - 1) * c->params->elementSize);
    if (e->listeners && e->listeners->count != 0) continue;
    paramc_ParamRemove(c, e->name);
  }
}

}  // namespace

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_UnloadParts(Object* o, ComponentKeys* keys, uint32_t vfParamsChanged) {
  QxResult first = 0;
  auto keep = [&first](QxResult r) {
    if (first == 0) first = r;
    return r == 0;
  };
  if (!keys) {
    if (keep(unloadPreprocessor(o))) o->pp.key[0] = 0;
    if (keep(unloadG2p(o))) o->g2p.key[0] = 0;
    if (keep(unloadVoiceFont(o))) o->vf.key[0] = 0;
    if (keep(unloadMarkup(o))) o->markupKey[0] = 0;
    releaseInet(o);
    return first;
  }
  if (keys->pp[0]) keep(unloadPreprocessor(o));
  if (keys->g2p[0]) keep(unloadG2p(o));
  if (keys->markup[0]) keep(unloadMarkup(o));
  if (keys->vf[0]) {
    keep(unloadVoiceFont(o));
  } else if (vfParamsChanged && o->vf.instance && o->vf.table->SetParams) {
    keep(o->vf.table->SetParams(o->vf.instance, o->pendingParams));
  }
  return first;
}

QxResult ttseg_LoadParts(Object* o, ComponentKeys* keys, uint32_t vfParamsChanged, uint16_t count,
                         const TtsegParam* list, uint32_t* results) {
  if (!keys->inetHeld && !o->inet.acquired) acquireInet(o);
  const QxResult failed = qx::result(kFailed);
  if (keys->markup[0]) {
    exchange(keys->markup, o->markupKey);
    if (loadMarkup(o) != 0) {
      markResults(list, count, results, {kTtsegTypeOfMarkup}, failed);
      resetTo(keys->pp, o->pp.key);
      resetTo(keys->g2p, o->g2p.key);
      resetTo(keys->vf, o->vf.key);
      return qx::result(kNotFound);
    }
    o->componentsChanged = 1;
  }
  if (keys->pp[0]) {
    exchange(keys->pp, o->pp.key);
    if (QxResult r = loadPreprocessor(o); r != 0) {
      markResults(list, count, results, {kTtsegTypeOfDoc, kTtsegLanguage}, failed);
      resetTo(keys->g2p, o->g2p.key);
      resetTo(keys->vf, o->vf.key);
      return r;
    }
    if (o->applied.slot[kMarkerSlot].value != kUnset)
      sendPreprocessorParam(o, kPpParamMarkerMode, o->applied.slot[kMarkerSlot].value);
    o->componentsChanged = 1;
  }
  if (keys->g2p[0]) {
    exchange(keys->g2p, o->g2p.key);
    if (QxResult r = loadG2p(o); r != 0) {
      markResults(list, count, results, {kTtsegLanguage}, failed);
      resetTo(keys->vf, o->vf.key);
      return r;
    }
    o->componentsChanged = 1;
  }
  if (keys->vf[0]) {
    exchange(keys->vf, o->vf.key);
    if (QxResult r = loadVoiceFont(o); r != 0) {
      markResults(list, count, results, {kTtsegVoice, kTtsegLanguage}, failed);
      return r;
    }
    o->componentsChanged = 1;
  } else if (vfParamsChanged && o->vf.instance && o->vf.table->ApplyParams) {
    if (QxResult r = o->vf.table->ApplyParams(o->vf.instance); r != 0) return r;
    o->componentsChanged = 1;
  }
  if (keys->customG2p && keys->customG2p[0].name[0]) {
    if (QxResult r = applyCustomG2p(o, keys->customG2p, list, count, results); r != 0) return r;
    o->componentsChanged = 1;
  }
  return 0;
}

QxResult ttseg_OpenParts(Object* o, uint16_t count, const TtsegParam* list, uint32_t* results, int32_t mode) {
  const bool hadPreprocessor = o->pp.key[0] != 0;
  HeapHandle heap = o->record->heap;
  auto* keys = static_cast<ComponentKeys*>(heap_Calloc(heap, 1, sizeof(ComponentKeys)));
  if (!keys) return qx::result(kNoMemory);
  keys->customG2p = o->customG2p;
  uint32_t languageChanged = 0, vfParamsChanged = 0;
  QxResult r = ttseg_CheckVoiceSet(o->record, o->pendingParams, &languageChanged, &vfParamsChanged, keys, count,
                                   list, results, mode);
  if (r != 0) {
    heap_Free(heap, keys);
    TTSEG_LOG(o->record, kLogError, "TTSEG OpenParts: CheckValidity failed");
    return r;
  }
  keepLoaded(keys->pp, o->pp);
  keepLoaded(keys->g2p, o->g2p);
  keepLoaded(keys->vf, o->vf);
  int crippled = 1;
  r = ttseg_UnloadParts(o, keys, vfParamsChanged);
  if (r == 0) r = paramc_ParamSilentBackupThenSet(o->current, o->pendingParams, mode);
  if (r == 0) {
    r = ttseg_LoadParts(o, keys, vfParamsChanged, count, list, results);
    if (r == 0) {
      heap_Free(heap, keys);
      TTSEG_LOG(o->record, kLogTrace, "TTSEG OpenParts: OpenParts successful");
      return 0;
    }
    // Back to the set loaded before the request: the exchanged keys hold
    // the previous ones, the kinds that did not change take the loaded ones.
    if (hadPreprocessor) {
      fillEmpty(keys->pp, o->pp.key);
      fillEmpty(keys->g2p, o->g2p.key);
      fillEmpty(keys->vf, o->vf.key);
      fillEmpty(keys->markup, o->markupKey);
    }
    QxResult back = ttseg_UnloadParts(o, nullptr, 0);
    removeUnheardParams(o->current);
    if (back == 0) back = paramc_ParamSilentCopy(o->current, o->pendingParams);
    clearCustomG2p(o);
    if (back == 0) back = ttseg_LoadParts(o, keys, 0, 0, nullptr, nullptr);
    crippled = back != 0;
  }
  heap_Free(heap, keys);
  TTSEG_LOG(o->record, kLogError, "TTSEG OpenParts: OpenParts failed, crippled : %d", crippled);
  return r;
}
