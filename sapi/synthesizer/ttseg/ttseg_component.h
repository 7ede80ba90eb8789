#pragma once
// Loading and unloading one component of an instance's slots, and the
// custom grapheme-to-phoneme dictionaries of the grapheme-to-phoneme one.
#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

// Nothing to do for a slot that has a table or has no key.
QxResult loadPreprocessor(Object* o);
QxResult loadG2p(Object* o);
QxResult loadVoiceFont(Object* o);
// Nothing to do for an empty slot; a failing close keeps the component.
QxResult unloadPreprocessor(Object* o);
QxResult unloadG2p(Object* o);
QxResult unloadVoiceFont(Object* o);
// Unloads a pre-processor held outside the instance's slot (a switch).
QxResult unloadPreprocessorSlot(Object* o, PpSlot& slot);

// Sends the list's load and unload commands; at the first failure the
// results of the list entries naming that dictionary become 0x81202000.
QxResult applyCustomG2p(Object* o, const CustomG2pEntry* list, const TtsegParam* params, uint16_t count,
                        uint32_t* results);

inline bool failed(QxResult r) { return (r & 0x80000000u) != 0; }

}  // namespace ttseg
