#include "tests/tools/decode/command/tone_audio.h"

#include <cmath>
#include <cstddef>

namespace decodetest {

namespace {

// The two tones of each word, in hertz.
constexpr double kTones[3][2] = {{0, 0}, {500, 900}, {2000, 1400}};

}  // namespace

std::vector<int16_t> audio(const std::vector<Stretch>& stretches, uint32_t seed) {
  std::vector<int16_t> pcm;
  uint32_t noise = seed;
  double phase = 0;
  for (const Stretch& s : stretches) {
    const size_t n = size_t(s.seconds * 16000);
    for (size_t i = 0; i < n; ++i) {
      noise = noise * 1103515245u + 12345u;
      const double hiss = double(int32_t(noise >> 16) % 61 - 30);
      const double hertz = kTones[s.word][2 * i < n ? 0 : 1];
      phase += 6.283185307 * hertz / 16000.0;
      // The tone with its second harmonic, so that it has a little spectrum.
      const double tone = hertz ? 6000 * std::sin(phase) + 2000 * std::sin(2 * phase) : 0;
      pcm.push_back(int16_t(tone + hiss));
    }
  }
  return pcm;
}

}  // namespace decodetest
