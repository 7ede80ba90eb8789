#pragma once
// The core's phoneme codes (the value of a phoneme marker, whose viseme and
// SAPI phone id the adapter looks up) for the phoneme names espeak-ng
// reports for English voices.
#include <cstdint>
#include <string_view>

namespace ttscore {

// The code of an espeak-ng phoneme name; a name not listed gets the code of
// a neutral vowel when it starts like a vowel, else that of silence.
uint16_t phonemeCode(std::string_view espeakName);

}  // namespace ttscore
