#pragma once
// The numbered parameters of an instance: where each lives and the checks
// that guard it.
#include <cstdint>

#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

// Names of the input character-set codes of id 13.
inline constexpr const char* kCharsetNames[] = {"Standard",   "UTF-8",      "UTF16_PlatformEndian", "UCS-4",
                                                "ISO-8859-1", "ISO-8859-2", "ISO-8859-5"};
inline constexpr uint16_t kCharsetCodes = 7;

inline bool validFrequency(uint16_t f) { return f == 8 || f == 11 || f == 16 || f == 22; }

// The ids whose change may load other components; a list with one of them
// needs the idle instance.
bool affectsComponents(uint32_t id);

// The type of output: 1 is the only one.
QxResult setTypeOfOutput(Object* o, uint16_t type);

// The instance defaults of the current container's default layer.
QxResult writeDefaults(ParamContainer* c);

// The initial list of ttseg_ObjOpen; *load is set when it names a language
// or a voice.
QxResult takeInitialParams(Object* o, const TtsegParam* list, uint16_t count, uint32_t* results, bool* load);

// A caller's text of at most 255 characters.
bool callerText(const TtsegParam& p, size_t* length);

}  // namespace ttseg
