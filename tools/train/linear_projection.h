#pragma once
// The linear projection the front end applies to the normalised byte
// features: estimated as LDA (classes: aligned model states) or PCA, then
// quantised to the front end's integer form, which maps the input bytes x
// to out = clamp(0, 255, (bias + (sum of weight x x >> first shift)) >> second shift).
//
// The projected values y are whitened: within-class covariance I for LDA,
// total covariance I for PCA. One factor for every row turns them into
// bytes, 128 + k y, with k chosen so that the widest row spans its 4
// standard deviations (by default) on each side of 128: a common factor
// keeps the distances the scorer sums (squared differences, the same for
// every dimension) proportional to those of the whitened space.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/train/feature_matrix.h"

namespace train {

struct Projection {
  size_t inputs = 0, outputs = 0;
  std::vector<double> matrix;  // outputs x inputs, row after row
  std::vector<double> mean;    // of the input frames, subtracted before the matrix
  std::vector<double> spread;  // per output: eigenvalue (LDA: between-class, PCA: total variance)
};

// The `outputs` most discriminating directions between the classes
// (classOf[i] for frames[i]); within-class eigenvalues are floored at
// `floor` times the largest, so that directions without variance do not blow up.
Projection estimateLda(const FrameSet& frames, const std::vector<uint32_t>& classOf, size_t outputs,
                       double floor = 1e-6);
Projection estimatePca(const FrameSet& frames, size_t outputs, double floor = 1e-6);

// y for one input frame.
std::vector<double> project(const Projection& p, const float* x);

struct QuantisedProjection {
  uint16_t rows = 0, columns = 0;
  uint16_t firstShift = 0, secondShift = 0;
  std::vector<int16_t> weights;  // rows x columns
  std::vector<int16_t> bias;     // one per row
  double scale = 0;              // k: bytes per whitened unit
  // The front end's arithmetic over one frame of `columns` bytes.
  void apply(const uint8_t* in, uint8_t* out) const;
  // The language data's matrix chunk: u16 rows, u16 columns + 1, the two
  // u16 shifts, then each row's weights followed by its bias (host order).
  std::vector<uint8_t> chunkBytes() const;
};

// `frames` give the spread of each row (those the projection was estimated from).
QuantisedProjection quantise(const Projection& p, const FrameSet& frames, double clipSigma = 4);

}  // namespace train
