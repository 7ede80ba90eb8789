#pragma once
// The audio of the tone language (tone_language.h): "alpha" a tone of 500 Hz
// turning into one of 900 Hz, "bravo" one of 2000 Hz turning into 1400 Hz,
// between stretches of near-silence, as 16 kHz 16-bit PCM. It needs
// nothing of the engine, so that tests that reach the engine only through
// its shared library can make it too.
#include <cstdint>
#include <vector>

namespace decodetest {

enum Word { kSilence, kAlpha, kBravo };

// One stretch of audio: a word (or near-silence) and its length.
struct Stretch {
  Word word;
  double seconds;
};
std::vector<int16_t> audio(const std::vector<Stretch>& stretches, uint32_t seed = 1);

}  // namespace decodetest
