// The applied and pending mode sets and the modes a pre-processor is told:
// slot 0 the marker mode, slot 3 the read mode, slot 7 the jump-back size.
#include <cstring>

#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

// Marks each slot kUnset and ends the three texts at their first byte; their later bytes keep old
// content. kUnset and an empty text both read as "no change" below.
void unsetModes(ModeSet* set) {
  for (ModeSlot& s : set->slot) s = ModeSlot{kUnset, 0};
  set->languageName[0] = set->languageCode[0] = set->documentType[0] = 0;
}

// Carries over only what the request set, so an unset jump-back or document type keeps its applied
// value. The marker slot is handled by applyPreprocessorModes instead.
void applyPendingModes(Object* o) {
  if (o->pending.slot[kJumpBackSlot].value != kUnset) o->applied.slot[kJumpBackSlot] = o->pending.slot[kJumpBackSlot];
  if (o->pending.documentType[0])
    std::memcpy(o->applied.documentType, o->pending.documentType, sizeof o->applied.documentType);
}

QxResult sendPreprocessorParam(Object* o, uint32_t id, uint32_t value) {
  if (!o->pp.instance) return qx::result(kUnsupported);
  if (!o->pp.table->SetParam) return 0;
  const PpParam param{id, value, 0};
  return o->pp.table->SetParam(o->pp.instance, &param);
}

QxResult applyPreprocessorModes(Object* o) {
  if (!o->pp.instance) return qx::result(kUnsupported);
  if (!o->pp.table->SetParam) return 0;
  QxResult first = 0;
  // The marker counts as applied only once the pre-processor has accepted it.
  if (const uint16_t marker = o->pending.slot[kMarkerSlot].value; marker != kUnset) {
    first = sendPreprocessorParam(o, kPpParamMarkerMode, marker);
    if (first == 0) o->applied.slot[kMarkerSlot] = o->pending.slot[kMarkerSlot];
  }
  if (const uint16_t read = o->pending.slot[kReadSlot].value; read != kUnset) {
    QxResult r = sendPreprocessorParam(o, kPpParamReadMode, read);
    // A marker failure does not stop the read mode from being sent; the first failure is returned.
    if (first == 0) first = r;
  }
  return first;
}

void clearCustomG2p(Object* o) { std::memset(o->customG2p, 0, sizeof o->customG2p); }

}  // namespace ttseg
