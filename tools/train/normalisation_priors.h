#pragma once
// The front end's normalisation starts each utterance from priors: per
// dynamic feature its mean and its second moment (the mean of x squared),
// estimated here from frames of speech of the 16-bit dynamic features.
#include <cstdint>
#include <vector>

#include "tools/train/feature_matrix.h"

namespace train {

struct NormalisationPriors {
  std::vector<int16_t> means;
  std::vector<uint32_t> secondMoments;
  // The language data's prior chunk: u32 D, D u32 second moments, D i16 means (host order).
  std::vector<uint8_t> chunkBytes() const;
};

NormalisationPriors estimatePriors(const FrameSet& frames);

}  // namespace train
