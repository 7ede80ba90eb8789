#pragma once
// The frequency-warp estimator's tables (chunk 0xB00) trained from what the
// front end heard of the training speakers: every speaker has the warp
// class whose features its models fit best; the cepstra of every frame the
// estimator would score (a positive signal-to-noise measure), heard under
// each of the four warps, give
//
// - the codebook: fine codewords by k-means over the cepstra of all four,
//   coarse centroids by k-means over the fine codewords, each fine codeword
//   a member of its nearest centroid; a codeword is what the estimator's
//   own search finds (the centroids are codewords too, after the fine ones);
// - per current warp and candidate warp, the score byte of each codeword:
//   how much less likely, in steps of 1 / bytesPerNat nats, a speaker of the
//   candidate warp makes that codeword than a speaker of the most likely
//   warp does, both heard under the current warp. The estimator adds the
//   bytes of every frame per candidate and takes the least sum, so it
//   chooses the warp whose speakers sound most like the one it hears.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/fixtures/langdata_writer.h"

namespace trainer {

inline constexpr size_t kWarpClasses = 4;   // warp classes 1, 2, 4, 8
inline constexpr size_t kWarpDimension = 12;  // cepstra 1 to 12

// The warp class of a set index (0-3), and the other way.
uint16_t warpClassOf(size_t set);
size_t warpSetOf(uint32_t warpClass);

struct WarpFrame {
  int16_t cepstra[kWarpDimension];  // coefficients 1 to 12
  uint8_t speakerSet;               // the set index of the speaker's warp class
};

struct WarpTrainingOptions {
  size_t codewords = 256;
  size_t centroids = 16;
  double bytesPerNat = 10;
  size_t codebookFrames = 200000;  // frames the k-means runs over at most
  uint32_t seed = 1;
};

// heard[s]: the frames heard with filterbank set s as the current warp.
// Candidates are the warp classes some frames' speakers have; the default
// class is warp 1. Throws std::invalid_argument without frames.
fixtures::Warp trainWarpTables(const std::array<std::vector<WarpFrame>, kWarpClasses>& heard,
                               const WarpTrainingOptions& options);

}  // namespace trainer
