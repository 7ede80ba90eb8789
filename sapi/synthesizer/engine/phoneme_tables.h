#pragma once
// The core's phoneme codes as SAPI visemes and as the engine phoneme names
// of the phone-set conversion tables.
#include <cstdint>

namespace tts {

// The viseme of a phoneme code; 1 for a code not listed (values above 21
// are sent as 0).
uint16_t visemeOf(uint16_t code);
// The engine phoneme name of a code; null for a code not listed or listed
// without a name.
const char* phonemeNameOf(uint16_t code);

}  // namespace tts
