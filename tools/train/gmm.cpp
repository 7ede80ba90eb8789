/*
 * Fits diagonal Gaussian mixtures to frames, working with log densities. One route starts from
 * k-means clusters, the other from a single cluster or a given mixture that is split step by step;
 * both refine by EM, where a scorer shares each frame out among the components, Sums gathers the
 * shares and finish turns them into new parameters. finish may drop components, so the count can
 * shrink in any pass and buffers are sized from the mixture each time. A shared variance replaces
 * the estimated ones in scoring only; splitting still reads the estimates.
 */
#include "tools/train/gmm.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace train {

namespace {

// Natural log of 2 pi, which each dimension adds to a Gaussian's log normaliser.
constexpr double kLog2Pi = 1.8378770664093453;

double squaredDistance(const float* x, const std::vector<double>& m) {
  double d = 0;
  for (size_t i = 0; i < m.size(); ++i) d += (x[i] - m[i]) * (x[i] - m[i]);
  return d;
}

// Taking out the largest term keeps exp from underflowing: for -1000 and -1000 it sums 1 + 1 and
// returns -1000 + log 2, where exp(-1000) itself would be 0. The list must not be empty.
double logSum(const std::vector<double>& terms) {
  const double top = *std::max_element(terms.begin(), terms.end());
  if (!std::isfinite(top)) return top;
  double sum = 0;
  for (double t : terms) sum += std::exp(t - top);
  return top + std::log(sum);
}

// Weights, means and variances from per-component sums; components with
// less than the least occupancy go (the heaviest always stays).
void finish(Gmm& g, std::vector<double>& occupancy, std::vector<std::vector<double>>& sums,
            std::vector<std::vector<double>>& squares, const GmmOptions& o) {
  const size_t heaviest = size_t(std::max_element(occupancy.begin(), occupancy.end()) - occupancy.begin());
  std::vector<Gaussian> kept;
  double total = 0;
  for (size_t k = 0; k < g.components.size(); ++k) {
    if (occupancy[k] < o.minOccupancy && k != heaviest) continue;
    // Guards the divisions below. It applies to the heaviest too, so a pass in which no component
    // gathered anything leaves the mixture empty.
    if (occupancy[k] <= 0) continue;
    Gaussian c;
    c.occupancy = occupancy[k];
    for (size_t d = 0; d < sums[k].size(); ++d) {
      const double m = sums[k][d] / occupancy[k];
      c.mean.push_back(m);
      // Mean of squares less square of the mean: values 1 and 3 give 10 / 2 - 4 = 1. The floor
      // also catches a difference that rounding pushes to zero or below.
      c.variance.push_back(std::max(o.varianceFloor, squares[k][d] / occupancy[k] - m * m));
    }
    total += occupancy[k];
    kept.push_back(std::move(c));
  }
  // The total covers only the kept components, so the weights sum to 1 again after a drop.
  for (Gaussian& c : kept) c.weight = c.occupancy / total;
  g.components = std::move(kept);
}

// Soft counts with first and second moments per component; k-means adds whole frames (gamma 1), EM
// fractions of them.
struct Sums {
  std::vector<double> occupancy;
  std::vector<std::vector<double>> sums, squares;
  Sums(size_t k, size_t dimension)
      : occupancy(k, 0), sums(k, std::vector<double>(dimension, 0)), squares(k, std::vector<double>(dimension, 0)) {}
  void add(size_t k, const float* x, double gamma) {
    occupancy[k] += gamma;
    for (size_t d = 0; d < sums[k].size(); ++d) {
      sums[k][d] += gamma * x[d];
      squares[k][d] += gamma * x[d] * x[d];
    }
  }
};

void emPass(Gmm& g, const FrameSet& frames, const GmmOptions& o) {
  const size_t k = g.components.size(), dimension = g.dimension();
  const GmmScorer scorer(g);
  Sums acc(k, dimension);
  std::vector<double> terms(k);
  for (const FrameRef& f : frames) {
    const float* x = f.values();
    for (size_t c = 0; c < k; ++c) terms[c] = scorer.logTerm(c, x);
    const double total = logSum(terms);
    for (size_t c = 0; c < k; ++c) {
      const double gamma = std::exp(terms[c] - total);
      // Skips negligible shares. When every term is -inf, gamma is NaN and the test fails as well,
      // so that frame adds nothing instead of spoiling the sums.
      if (gamma > 1e-8) acc.add(c, x, gamma);
    }
  }
  finish(g, acc.occupancy, acc.sums, acc.squares, o);
}

// Lloyd's k-means from farthest-first centres; answers the clusters as a mixture.
Gmm kMeans(const FrameSet& frames, const GmmOptions& o) {
  const size_t dimension = frames[0].matrix->dimension();
  std::vector<std::vector<double>> centres;
  // The product wraps at 32 bits before the remainder picks a frame: seed 1 with 1000 frames gives
  // frame 761. Frames must not be empty, which both callers check first.
  const size_t first = size_t(o.seed * 2654435761u % frames.size());
  centres.emplace_back(frames[first].values(), frames[first].values() + dimension);
  std::vector<double> nearest(frames.size(), std::numeric_limits<double>::infinity());
  while (centres.size() < o.components) {
    size_t far = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      // Only the newest centre needs measuring, since nearest already holds the minimum over the
      // earlier ones.
      nearest[i] = std::min(nearest[i], squaredDistance(frames[i].values(), centres.back()));
      if (nearest[i] > nearest[far]) far = i;
    }
    if (nearest[far] <= 0) break;  // every frame is a centre already
    centres.emplace_back(frames[far].values(), frames[far].values() + dimension);
  }
  std::vector<size_t> owner(frames.size(), 0);
  for (size_t pass = 0; pass < 20; ++pass) {
    bool moved = false;
    for (size_t i = 0; i < frames.size(); ++i) {
      size_t best = 0;
      double bestDistance = std::numeric_limits<double>::infinity();
      for (size_t c = 0; c < centres.size(); ++c) {
        const double d = squaredDistance(frames[i].values(), centres[c]);
        if (d < bestDistance) bestDistance = d, best = c;
      }
      // The first pass always counts as moved, because the initial owners are placeholders and not
      // an assignment.
      moved |= pass == 0 || owner[i] != best;
      owner[i] = best;
    }
    if (!moved) break;
    std::vector<std::vector<double>> sum(centres.size(), std::vector<double>(dimension, 0));
    std::vector<size_t> count(centres.size(), 0);
    for (size_t i = 0; i < frames.size(); ++i) {
      ++count[owner[i]];
      for (size_t d = 0; d < dimension; ++d) sum[owner[i]][d] += frames[i].values()[d];
    }
    for (size_t c = 0; c < centres.size(); ++c) {
      if (count[c] == 0) continue;  // keeps its centre; dropped when it ends empty
      for (size_t d = 0; d < dimension; ++d) centres[c][d] = sum[c][d] / double(count[c]);
    }
  }
  Gmm g;
  g.sharedVariance = o.sharedVariance;
  // finish walks g.components, so it needs one slot per cluster before it replaces them.
  g.components.resize(centres.size());
  Sums acc(centres.size(), dimension);
  for (size_t i = 0; i < frames.size(); ++i) acc.add(owner[i], frames[i].values(), 1.0);
  finish(g, acc.occupancy, acc.sums, acc.squares, o);
  return g;
}

// Splits the heaviest components (those that gathered enough frames for two)
// until the mixture has `target` of them: the two halves move half a
// standard deviation each way along the component's widest dimension.
bool split(Gmm& g, size_t target, const GmmOptions& o) {
  // The order is fixed before any split, so halves appended below are not split again in this
  // call.
  std::vector<size_t> order(g.components.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return g.components[a].weight > g.components[b].weight; });
  bool any = false;
  for (size_t k : order) {
    if (g.components.size() >= target) break;
    Gaussian& c = g.components[k];
    if (c.occupancy < 2 * o.minOccupancy) continue;
    Gaussian twin = c;
    const size_t widest = size_t(std::max_element(c.variance.begin(), c.variance.end()) - c.variance.begin());
    // A widest variance of 4 gives a step of 1, putting the twins' means 2 apart.
    const double step = 0.5 * std::sqrt(c.variance[widest]);
    c.mean[widest] += step;
    twin.mean[widest] -= step;
    c.weight /= 2;
    twin.weight = c.weight;
    c.occupancy /= 2;
    twin.occupancy = c.occupancy;
    // May reallocate the vector, so c must not be used after this.
    g.components.push_back(std::move(twin));
    any = true;
  }
  return any;
}

}  // namespace

// Constants and inverses are computed now but means are read through the pointer later, so a
// changed mixture needs a new scorer.
GmmScorer::GmmScorer(const Gmm& gmm) : gmm_(&gmm) {
  for (const Gaussian& c : gmm.components) {
    double constant = std::log(c.weight);
    std::vector<double> inverse;
    for (size_t d = 0; d < c.mean.size(); ++d) {
      const double v = gmm.sharedVariance ? *gmm.sharedVariance : c.variance[d];
      constant -= 0.5 * (kLog2Pi + std::log(v));
      inverse.push_back(1.0 / v);
    }
    constants_.push_back(constant);
    inverses_.push_back(std::move(inverse));
  }
}

double GmmScorer::logTerm(size_t k, const float* x) const {
  const std::vector<double>& m = gmm_->components[k].mean;
  const std::vector<double>& inverse = inverses_[k];
  double q = 0;
  for (size_t d = 0; d < m.size(); ++d) q += (x[d] - m[d]) * (x[d] - m[d]) * inverse[d];
  return constants_[k] - 0.5 * q;
}

double GmmScorer::logLikelihood(const float* x) const {
  // A running log-sum: the largest term so far, and the sum of the others relative to it.
  double top = -std::numeric_limits<double>::infinity(), sum = 0;
  for (size_t k = 0; k < constants_.size(); ++k) {
    const double t = logTerm(k, x);
    if (t > top) {
      // A new largest term rescales the sum to itself: for log 1 then log 3 the sum becomes 1/3 +
      // 1, and log 3 + log(4/3) gives log 4.
      sum = std::isfinite(top) ? sum * std::exp(top - t) + 1 : 1;
      top = t;
    } else if (std::isfinite(t)) {
      sum += std::exp(t - top);
    }
  }
  return std::isfinite(top) ? top + std::log(sum) : top;
}

// Builds a scorer on every call; loops over many frames should keep one GmmScorer.
double Gmm::logLikelihood(const float* x) const { return GmmScorer(*this).logLikelihood(x); }

void refineGmm(Gmm& gmm, const FrameSet& frames, const GmmOptions& options) {
  gmm.sharedVariance = options.sharedVariance;
  // The component check is repeated because a pass can empty the mixture.
  for (size_t i = 0; i < options.iterations && !frames.empty() && !gmm.components.empty(); ++i) {
    emPass(gmm, frames, options);
  }
}

Gmm estimateGmm(const FrameSet& frames, const GmmOptions& options) {
  if (frames.empty() || options.components == 0) return {};
  Gmm g = kMeans(frames, options);
  refineGmm(g, frames, options);
  return g;
}

// A start that already has enough components comes back without an EM pass.
Gmm growGmm(const FrameSet& frames, const GmmOptions& options, Gmm start) {
  if (frames.empty() || options.components == 0) return {};
  GmmOptions one = options;
  one.components = 1;
  Gmm g = start.components.empty() ? kMeans(frames, one) : std::move(start);
  g.sharedVariance = options.sharedVariance;
  // Bounded, since a pass may drop what a split made.
  for (size_t round = 0; round < 2 * options.components && g.components.size() < options.components; ++round) {
    // At most doubles per round: a target of 5 grows 1, 2, 4, 5 if nothing is dropped.
    if (!split(g, std::min(options.components, 2 * g.components.size()), options)) break;
    refineGmm(g, frames, options);
  }
  return g;
}

}  // namespace train
