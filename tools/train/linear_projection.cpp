/*
 * Learns a linear map from sample frames and turns it into 16-bit integer form for byte features.
 * Both estimators fill a Projection from eigenvectors of covariance matrices. quantise then runs
 * that projection over frames to choose one scale, splits the precision between two shifts, and
 * stores weights and biases, which are all that apply and chunkBytes read. Without frames an
 * estimator returns a Projection with zero outputs.
 */
#include "tools/train/linear_projection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "tools/train/symmetric_eigen.h"

namespace train {

namespace {

std::vector<double> meanOf(const FrameSet& frames, size_t n) {
  std::vector<double> m(n, 0);
  for (const FrameRef& f : frames) {
    for (size_t i = 0; i < n; ++i) m[i] += f.values()[i];
  }
  // Dividing by at least 1 gives an empty set a zero mean instead of NaN.
  for (double& v : m) v /= double(std::max<size_t>(frames.size(), 1));
  return m;
}

// Accumulates (x - centre)(x - centre)^T.
void addScatter(std::vector<double>& s, const float* x, const std::vector<double>& centre, double weight = 1) {
  // Both triangles are filled. The weight lets one class mean stand for all the members of its
  // class.
  const size_t n = centre.size();
  for (size_t i = 0; i < n; ++i) {
    const double di = x[i] - centre[i];
    for (size_t j = 0; j < n; ++j) s[i * n + j] += weight * di * (x[j] - centre[j]);
  }
}

// E^-1/2 of a symmetric matrix with eigenvalues floored.
std::vector<double> inverseRoot(const Eigen& e, size_t n, double floor) {
  // symmetricEigen sorts its values in descending order, so values[0] is the largest. With a
  // largest of 400 and a floor of 1e-6, least is 0.0004 and a direction without variance is scaled
  // by 50, not by infinity. The 1e-300 covers a matrix of zeros.
  const double least = std::max(e.values.empty() ? 0.0 : e.values[0] * floor, 1e-300);
  std::vector<double> r(n * n, 0);
  for (size_t k = 0; k < n; ++k) {
    const double f = 1 / std::sqrt(std::max(e.values[k], least));
    for (size_t i = 0; i < n; ++i) {
      // Summing f v v^T turns back to the input axes, so the root is symmetric, and M built from
      // it on both sides is symmetric too, as the second eigen step needs.
      for (size_t j = 0; j < n; ++j) r[i * n + j] += f * e.vectors[k][i] * e.vectors[k][j];
    }
  }
  return r;
}

}  // namespace

Projection estimateLda(const FrameSet& frames, const std::vector<uint32_t>& classOf, size_t outputs, double floor) {
  Projection p;
  // A label list of another length than the frames also gives the empty projection.
  if (frames.empty() || classOf.size() != frames.size()) return p;
  const size_t n = frames[0].matrix->dimension();
  p.inputs = n;
  p.outputs = std::min(outputs, n);
  p.mean = meanOf(frames, n);
  std::map<uint32_t, FrameSet> byClass;
  for (size_t i = 0; i < frames.size(); ++i) byClass[classOf[i]].push_back(frames[i]);
  std::vector<double> within(n * n, 0), between(n * n, 0);
  for (const auto& [label, members] : byClass) {
    const std::vector<double> m = meanOf(members, n);
    for (const FrameRef& f : members) addScatter(within, f.values(), m);
    std::vector<float> mf(m.begin(), m.end());
    // Each class mean counts once per member, so large classes pull the between-class scatter
    // more.
    addScatter(between, mf.data(), p.mean, double(members.size()));
  }
  for (size_t i = 0; i < n * n; ++i) {
    // Both scatters are divided by the total frame count, not by class sizes, so up to rounding
    // they add up to the total covariance.
    within[i] /= double(frames.size());
    between[i] /= double(frames.size());
  }
  const std::vector<double> w = inverseRoot(symmetricEigen(within, n), n, floor);
  // M = W^-1/2 B W^-1/2; its leading eigenvectors v give the rows v^T W^-1/2.
  std::vector<double> wb(n * n, 0), m(n * n, 0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < n; ++k) {
      for (size_t j = 0; j < n; ++j) wb[i * n + j] += w[i * n + k] * between[k * n + j];
    }
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < n; ++k) {
      for (size_t j = 0; j < n; ++j) m[i * n + j] += wb[i * n + k] * w[k * n + j];
    }
  }
  const Eigen e = symmetricEigen(m, n);
  // Eigenvectors come in descending order of between-class variance, so keeping the first ones
  // keeps the most discriminating directions.
  for (size_t o = 0; o < p.outputs; ++o) {
    for (size_t j = 0; j < n; ++j) {
      double v = 0;
      // Multiplying by w here folds the whitening into the row, so project needs only one matrix.
      for (size_t k = 0; k < n; ++k) v += e.vectors[o][k] * w[k * n + j];
      p.matrix.push_back(v);
    }
    p.spread.push_back(e.values[o]);
  }
  return p;
}

Projection estimatePca(const FrameSet& frames, size_t outputs, double floor) {
  Projection p;
  if (frames.empty()) return p;
  const size_t n = frames[0].matrix->dimension();
  p.inputs = n;
  p.outputs = std::min(outputs, n);
  p.mean = meanOf(frames, n);
  std::vector<double> total(n * n, 0);
  for (const FrameRef& f : frames) addScatter(total, f.values(), p.mean);
  for (double& v : total) v /= double(frames.size());
  const Eigen e = symmetricEigen(total, n);
  const double least = std::max(e.values[0] * floor, 1e-300);
  for (size_t o = 0; o < p.outputs; ++o) {
    // Dividing by the standard deviation gives the output unit variance: an eigenvalue of 25 gives
    // a factor of 0.2. The spread below keeps the value before flooring.
    const double f = 1 / std::sqrt(std::max(e.values[o], least));
    for (size_t j = 0; j < n; ++j) p.matrix.push_back(f * e.vectors[o][j]);
    p.spread.push_back(e.values[o]);
  }
  return p;
}

std::vector<double> project(const Projection& p, const float* x) {
  std::vector<double> y(p.outputs, 0);
  for (size_t o = 0; o < p.outputs; ++o) {
    for (size_t i = 0; i < p.inputs; ++i) y[o] += p.matrix[o * p.inputs + i] * (x[i] - p.mean[i]);
  }
  return y;
}

QuantisedProjection quantise(const Projection& p, const FrameSet& frames, double clipSigma) {
  QuantisedProjection q;
  q.rows = uint16_t(p.outputs);
  q.columns = uint16_t(p.inputs);
  // The widest row's standard deviation over the frames sets the common factor.
  std::vector<double> square(p.outputs, 0);
  for (const FrameRef& f : frames) {
    const std::vector<double> y = project(p, f.values());
    // The projection has already subtracted its mean, so over the frames it was estimated from the
    // mean square is the variance.
    for (size_t o = 0; o < p.outputs; ++o) square[o] += y[o] * y[o];
  }
  double widest = 0;
  for (double s : square) widest = std::max(widest, std::sqrt(s / double(std::max<size_t>(frames.size(), 1))));
  // With clipSigma 4 and a widest deviation of 1 the scale is 31.75, so a value of 4 lands on 128
  // + 127 = 255. If every output is zero, 1.0 avoids a division by zero.
  q.scale = widest > 0 ? 127.0 / (clipSigma * widest) : 1.0;

  // Real weights B = k A and offsets c = 128 - B mean; then the largest
  // shifts that keep every weight, and every offset with its rounding half, in 16 bits.
  std::vector<double> b(p.matrix.size()), c(p.outputs, 128.0);
  double largest = 0, widestRow = 0;
  for (size_t o = 0; o < p.outputs; ++o) {
    double row = 0;
    for (size_t i = 0; i < p.inputs; ++i) {
      b[o * p.inputs + i] = q.scale * p.matrix[o * p.inputs + i];
      // Moving the mean into the offset lets apply work on the raw input bytes without a
      // subtraction.
      c[o] -= b[o * p.inputs + i] * p.mean[i];
      largest = std::max(largest, std::fabs(b[o * p.inputs + i]));
      row += std::fabs(b[o * p.inputs + i]);
    }
    widestRow = std::max(widestRow, row);
  }
  // The front end sums a row in 32 bits: every weight times 255 must fit too.
  int total = 0;
  // Tests the next shift before taking it. A largest weight of 3.5 allows 13, as 3.5 x 8192 =
  // 28672 fits and twice that does not. Adding p.inputs leaves room for the rounding of each
  // weight in the row sum.
  while (total < 30 && largest * std::ldexp(1.0, total + 1) <= 32767 &&
         (widestRow * std::ldexp(1.0, total + 1) + double(p.inputs)) * 255 <= 2147483647.0) {
    ++total;
  }
  // Starts with the whole shift in the second step and lowers it until the offsets fit, since a
  // larger second shift keeps more fraction bits in the sum. An offset of -900 allows 5 (28800 +
  // 16) but not 6, which leaves 8 of 13 for the first shift.
  int second = total;
  auto offsetsFit = [&](int s) {
    for (double v : c) {
      if (std::fabs(v * std::ldexp(1.0, s)) + std::ldexp(1.0, s - 1) > 32767) return false;
    }
    return true;
  };
  while (second > 0 && !offsetsFit(second)) --second;
  q.secondShift = uint16_t(second);
  q.firstShift = uint16_t(total - second);
  for (double v : b) q.weights.push_back(int16_t(std::lround(v * std::ldexp(1.0, total))));
  for (double v : c) {
    const long half = second > 0 ? 1L << (second - 1) : 0;  // rounds the last shift to nearest
    q.bias.push_back(int16_t(std::lround(v * std::ldexp(1.0, second)) + half));
  }
  return q;
}

void QuantisedProjection::apply(const uint8_t* in, uint8_t* out) const {
  for (size_t o = 0; o < rows; ++o) {
    int32_t acc = 0;
    for (size_t i = 0; i < columns; ++i) acc += int32_t(weights[o * columns + i]) * in[i];
    // The first shift brings the sum to the scale of the bias, the second removes the remaining
    // fraction. With shifts 8 and 5, weight 28672 (3.5), input 10 and bias 4112 (128 with its
    // half), (4112 + 1120) >> 5 gives 163 = 128 + 35.
    const int32_t v = (int32_t(bias[o]) + (acc >> firstShift)) >> secondShift;
    out[o] = uint8_t(std::clamp(v, 0, 255));
  }
}

std::vector<uint8_t> QuantisedProjection::chunkBytes() const {
  // The bias counts as one more column. The casts to uint16_t keep the bit patterns of negative
  // weights.
  std::vector<uint16_t> words = {rows, uint16_t(columns + 1), firstShift, secondShift};
  for (size_t o = 0; o < rows; ++o) {
    for (size_t i = 0; i < columns; ++i) words.push_back(uint16_t(weights[o * columns + i]));
    words.push_back(uint16_t(bias[o]));
  }
  std::vector<uint8_t> bytes(2 * words.size());
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

}  // namespace train
