/*
 * Averages each feature and its square over all frames, rounds them to the integer widths of the
 * prior chunk and serialises them.
 */
#include "tools/train/normalisation_priors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace train {

NormalisationPriors estimatePriors(const FrameSet& frames) {
  NormalisationPriors p;
  if (frames.empty()) return p;
  const size_t n = frames[0].matrix->dimension();
  std::vector<double> sum(n, 0), square(n, 0);
  for (const FrameRef& f : frames) {
    for (size_t i = 0; i < n; ++i) {
      sum[i] += f.values()[i];
      // Squared in double, since a float product would lose low digits of large 16-bit values.
      square[i] += double(f.values()[i]) * f.values()[i];
    }
  }
  const double count = double(frames.size());
  for (size_t i = 0; i < n; ++i) {
    // Rounds first and clamps before the cast, so an out-of-range mean saturates instead of
    // wrapping.
    p.means.push_back(int16_t(std::clamp(std::lround(sum[i] / count), -32768L, 32767L)));
    p.secondMoments.push_back(uint32_t(std::min(std::round(square[i] / count), 4294967295.0)));
  }
  return p;
}

std::vector<uint8_t> NormalisationPriors::chunkBytes() const {
  const uint32_t d = uint32_t(means.size());
  std::vector<uint8_t> bytes(4 + 6 * size_t(d));
  std::memcpy(bytes.data(), &d, 4);
  // Second moments precede the means; 24 features take 4 + 96 + 48 = 148 bytes.
  std::memcpy(bytes.data() + 4, secondMoments.data(), 4 * size_t(d));
  std::memcpy(bytes.data() + 4 + 4 * size_t(d), means.data(), 2 * size_t(d));
  return bytes;
}

}  // namespace train
