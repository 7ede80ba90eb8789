#pragma once
// Frames of features as the trainer estimates from them: one row of D
// values per frame, held as float whatever the front end gave (8-bit
// normalised or projected features, 16-bit dynamic features).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace train {

class FeatureMatrix {
 public:
  explicit FeatureMatrix(size_t dimension = 0) : dimension_(dimension) {}

  // `frames` rows of `dimension` values, rows `stride` values apart.
  static FeatureMatrix fromBytes(const uint8_t* data, size_t frames, size_t dimension, size_t stride);
  static FeatureMatrix fromInt16(const int16_t* data, size_t frames, size_t dimension, size_t stride);

  size_t dimension() const { return dimension_; }
  size_t frames() const { return dimension_ ? values_.size() / dimension_ : 0; }
  const float* row(size_t frame) const { return values_.data() + frame * dimension_; }
  float* row(size_t frame) { return values_.data() + frame * dimension_; }

  void append(const float* frame) { values_.insert(values_.end(), frame, frame + dimension_); }
  void append(const FeatureMatrix& other, size_t frame) { append(other.row(frame)); }

 private:
  size_t dimension_;
  std::vector<float> values_;
};

// Rows picked out of matrices without copying them.
struct FrameRef {
  const FeatureMatrix* matrix;
  size_t frame;
  const float* values() const { return matrix->row(frame); }
};
using FrameSet = std::vector<FrameRef>;

// Every row of a matrix.
FrameSet allFrames(const FeatureMatrix& m);

}  // namespace train
