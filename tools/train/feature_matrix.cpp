/*
 * Widens 8-bit or 16-bit feature rows to float through one shared template, and lists a matrix's
 * rows as references for the estimators.
 */
#include "tools/train/feature_matrix.h"

namespace train {

namespace {

template <typename T>
FeatureMatrix fromValues(const T* data, size_t frames, size_t dimension, size_t stride) {
  FeatureMatrix m(dimension);
  std::vector<float> row(dimension);
  for (size_t f = 0; f < frames; ++f) {
    // The stride counts values, not bytes: with stride 40, row 2 starts at data[80].
    for (size_t d = 0; d < dimension; ++d) row[d] = float(data[f * stride + d]);
    m.append(row.data());
  }
  return m;
}

}  // namespace

FeatureMatrix FeatureMatrix::fromBytes(const uint8_t* data, size_t frames, size_t dimension, size_t stride) {
  return fromValues(data, frames, dimension, stride);
}

FeatureMatrix FeatureMatrix::fromInt16(const int16_t* data, size_t frames, size_t dimension, size_t stride) {
  return fromValues(data, frames, dimension, stride);
}

// The set points into m, so m must outlive it.
FrameSet allFrames(const FeatureMatrix& m) {
  FrameSet s;
  s.reserve(m.frames());
  for (size_t f = 0; f < m.frames(); ++f) s.push_back({&m, f});
  return s;
}

}  // namespace train
