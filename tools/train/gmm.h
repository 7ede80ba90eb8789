#pragma once
// Gaussian mixtures with diagonal covariances, estimated from frames: k-means
// to start, then EM; or growing by splitting the heaviest component, EM after
// each split. Variances are floored, or held at one shared value for every
// dimension and component (the form the acoustic scorer computes with).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/train/feature_matrix.h"

namespace train {

struct Gaussian {
  double weight = 0;
  std::vector<double> mean;
  std::vector<double> variance;  // as estimated (floored), even when the mixture scores with a shared one
  double occupancy = 0;          // frames (soft counts) the last pass gave it
};

struct Gmm {
  std::vector<Gaussian> components;
  std::optional<double> sharedVariance;  // when given, the variance every dimension scores with
  size_t dimension() const { return components.empty() ? 0 : components[0].mean.size(); }
  // log of the mixture density at x.
  double logLikelihood(const float* x) const;
};

// A mixture's log-likelihood with its constants worked out once, for
// scoring many frames (the mixture must outlive it).
class GmmScorer {
 public:
  explicit GmmScorer(const Gmm& gmm);
  double logLikelihood(const float* x) const;
  // log(weight) + log of component k's density at x.
  double logTerm(size_t k, const float* x) const;
  size_t components() const { return constants_.size(); }

 private:
  const Gmm* gmm_;
  std::vector<double> constants_;               // per component: log weight - log normaliser
  std::vector<std::vector<double>> inverses_;   // per component: 1 / variance per dimension
};

struct GmmOptions {
  size_t components = 4;
  size_t iterations = 10;       // EM passes after the start (and after each split)
  double varianceFloor = 1e-3;  // no variance below this
  std::optional<double> sharedVariance;  // when given, every variance is this and is not estimated
  double minOccupancy = 4;      // frames a component must gather; lighter ones are dropped
  uint32_t seed = 1;            // k-means starts from frames chosen with it
};

// k-means (starting centres chosen farthest-first after a seeded first
// pick), then EM. Fewer components when there are fewer distinct frames
// than asked for, or when components gather fewer than minOccupancy frames.
Gmm estimateGmm(const FrameSet& frames, const GmmOptions& options);

// From `start` (or, when it is empty, one component: the frames' mean and
// variance), components split in two along their widest dimension and
// re-estimated until options.components are reached or none can be split.
Gmm growGmm(const FrameSet& frames, const GmmOptions& options, Gmm start = {});

// EM passes over a given mixture.
void refineGmm(Gmm& gmm, const FrameSet& frames, const GmmOptions& options);

}  // namespace train
