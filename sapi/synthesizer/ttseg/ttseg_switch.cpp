// The two switches a sentence can ask for during a speak: another document
// type (another pre-processor for the same language) and another voice.
#include <cstring>

#include "sapi/synthesizer/ttseg/ttseg_component.h"
#include "sapi/synthesizer/ttseg/ttseg_tags.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

using namespace ttseg;

namespace {

// Handles switches in the middle of a speak, and first tests whether the wanted component is
// already in force, in which case it is only reset or reinitialised. A new document type loads its
// pre-processor into the slot before the old one is unloaded. A new voice is written to the
// pending parameters, which ttseg_OpenParts then works from.
constexpr size_t kLongestVoiceName = 50;

}  // namespace

QxResult ttseg_SwitchPreprocessor(Object* o, const char* key) {
  PpSlot& slot = o->pp;
  if (slot.instance && equalNoCase(key, slot.key)) {
    if (slot.table->Reset) slot.table->Reset(slot.instance, 1);
    if (slot.table->Reinit) slot.table->Reinit(slot.instance);
    return 0;
  }
  if (strnlen(key, kSlotKeyBytes) >= kSlotKeyBytes) return qx::result(kBadArgument);
  // This copy keeps the old instance reachable while the slot is cleared for loadPreprocessor, so
  // a failed load can put it back.
  const PpSlot kept = slot;
  std::memcpy(slot.key, key, std::strlen(key) + 1);
  lowerCase(slot.key);
  slot.table = nullptr;
  slot.instance = nullptr;
  safeh_GetNullHandle(&slot.cls);
  if (QxResult r = loadPreprocessor(o); r != 0) {
    slot = kept;
    return r;
  }
  PpSlot old = kept;
  if (QxResult r = unloadPreprocessorSlot(o, old); r != 0) return r;
  Text name;
  if (readTag(brokerOf(o), slot.key, "NAME", &name) == 0 && name.present)
    storeText(o->current, "typeofdoc", name.s, kModeOverride);
  // The new instance has not been told the marker mode, so a mode already applied is sent again.
  if (o->applied.slot[kMarkerSlot].value != kUnset)
    sendPreprocessorParam(o, kPpParamMarkerMode, o->applied.slot[kMarkerSlot].value);
  return 0;
}

QxResult ttseg_SwitchVoice(Object* o, const char* voice) {
  if (strnlen(voice, kLongestVoiceName + 1) > kLongestVoiceName) return qx::result(kBadArgument);
  Text current;
  if (o->vf.instance && readText(o->current, "voice", &current) == 0 && current.present &&
      equalNoCase(current.s, voice)) {
    if (o->vf.table->Reinit) o->vf.table->Reinit(o->vf.instance);
    return 0;
  }
  unsetModes(&o->pending);
  paramc_ParamRemoveAll(o->pendingParams);
  clearCustomG2p(o);
  storeText(o->pendingParams, "voice", voice, kModeOverride);
  // The pending container was just emptied, so the frequency in force is carried over beside the
  // new voice.
  copyParam(o->current, o->pendingParams, "frequency", kModeOverride);
  ttseg_OpenParts(o, 0, nullptr, nullptr, kModeOverride);
  return 0;
}
