/*
 * Clusters cepstral frames into a two-level codebook and turns codeword counts into byte costs for
 * each candidate warp class, given the warp in force when the frame was heard. The fine codewords
 * are clustered first, the coarse centroids are then clustered over those codewords, and each
 * codeword is listed under its nearest centroid. The frames are then counted through the
 * recognizer's own codeword search, run over these new tables, so the statistics follow the
 * indexes that search returns. The counting therefore has to come after both codebooks are
 * complete.
 */
#include "tools/trainer/warp_training.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "recognizer/frontend/warp/fe_warp.h"

namespace trainer {
namespace {

using Vector = std::array<double, kWarpDimension>;

// The squared distance is enough for finding a nearest centre. Each difference is taken in double,
// so two distant 16-bit values cannot overflow.
double squared(const Vector& a, const int16_t* b) {
  double d = 0;
  for (size_t i = 0; i < kWarpDimension; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

// Lays the centres end to end, so centre c starts at c * kWarpDimension; the callers slice and
// point into the result by that rule.
std::vector<int16_t> rounded(const std::vector<Vector>& centres) {
  std::vector<int16_t> out;
  for (const Vector& c : centres)
    for (double v : c) out.push_back(int16_t(std::clamp(std::lround(v), -32768L, 32767L)));
  return out;
}

// k-means over weighted vectors: `k` centres from spread-out starting
// points (every point of a seeded shuffle at even steps), a dozen rounds;
// a centre that loses every point keeps where it was.
std::vector<Vector> kMeans(const std::vector<const int16_t*>& points, const std::vector<double>& weights, size_t k,
                           uint32_t seed) {
  std::vector<size_t> order(points.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 rng(seed);
  std::shuffle(order.begin(), order.end(), rng);
  // With fewer points than centres asked for, fewer come back, so callers must size their tables
  // by the result and not by the request.
  k = std::min(k, points.size());
  std::vector<Vector> centres(k);
  // With 10 points and 4 centres, the shuffled positions taken are 0, 2, 5 and 7.
  for (size_t c = 0; c < k; ++c)
    for (size_t d = 0; d < kWarpDimension; ++d) centres[c][d] = points[order[c * points.size() / k]][d];
  std::vector<int16_t> asInt;
  for (int round = 0; round < 12; ++round) {
    asInt = rounded(centres);
    std::vector<Vector> sums(k, Vector{});
    std::vector<double> mass(k, 0);
    for (size_t i = 0; i < points.size(); ++i) {
      size_t best = 0;
      double bestD = std::numeric_limits<double>::infinity();
      for (size_t c = 0; c < k; ++c) {
        const double d = squared(centres[c], points[i]);
        if (d < bestD) {
          bestD = d;
          best = c;
        }
      }
      for (size_t d = 0; d < kWarpDimension; ++d) sums[best][d] += weights[i] * points[i][d];
      mass[best] += weights[i];
    }
    for (size_t c = 0; c < k; ++c) {
      // A centre whose points all weigh zero has no mass either, and dividing by it would give
      // NaN.
      if (mass[c] <= 0) continue;
      for (size_t d = 0; d < kWarpDimension; ++d) centres[c][d] = sums[c][d] / mass[c];
    }
  }
  return centres;
}

}  // namespace

// Sets 0, 1, 2 and 3 become classes 1, 2, 4 and 8.
uint16_t warpClassOf(size_t set) { return uint16_t(1u << set); }

// The inverse of warpClassOf; a value that is not exactly one of its classes, such as 0 or 3,
// throws.
size_t warpSetOf(uint32_t warpClass) {
  for (size_t s = 0; s < kWarpClasses; ++s)
    if (warpClassOf(s) == warpClass) return s;
  throw std::invalid_argument("no warp class " + std::to_string(warpClass));
}

fixtures::Warp trainWarpTables(const std::array<std::vector<WarpFrame>, kWarpClasses>& heard,
                               const WarpTrainingOptions& o) {
  size_t total = 0;
  for (const auto& frames : heard) total += frames.size();
  if (total == 0 || o.codewords == 0 || o.centroids == 0) throw std::invalid_argument("no frames for the warp tables");

  // The codebook over frames of every current warp, evenly picked.
  std::vector<const int16_t*> points;
  // The step rounds down, so more frames than codebookFrames may be picked: 1000 frames with a
  // target of 300 give step 3 and 334 points. The counter runs on across the warps, so each
  // contributes in proportion to its frames.
  const size_t step = std::max<size_t>(1, total / o.codebookFrames);
  size_t n = 0;
  for (const auto& frames : heard)
    for (const WarpFrame& f : frames)
      if (n++ % step == 0) points.push_back(f.cepstra);
  const std::vector<Vector> fine = kMeans(points, std::vector<double>(points.size(), 1.0), o.codewords, o.seed);
  fixtures::Warp w;
  w.defaultClass = 1;
  w.dimension = uint16_t(kWarpDimension);
  const std::vector<int16_t> fineInts = rounded(fine);
  for (size_t c = 0; c < fine.size(); ++c)
    w.fine.emplace_back(fineInts.begin() + long(c * kWarpDimension), fineInts.begin() + long((c + 1) * kWarpDimension));
  // The coarse centroids over the fine codewords, weighted by their frames.
  std::vector<double> mass(fine.size(), 0);
  // Counts the picked frames nearest to each fine codeword; on a tie the lower index wins. A
  // codeword without frames keeps weight 0 and does not pull on any coarse centroid, though it is
  // still listed as a member below.
  for (const int16_t* p : points) {
    size_t best = 0;
    for (size_t c = 1; c < fine.size(); ++c)
      if (squared(fine[c], p) < squared(fine[best], p)) best = c;
    mass[best] += 1;
  }
  std::vector<const int16_t*> finePoints;
  for (size_t c = 0; c < fine.size(); ++c) finePoints.push_back(&fineInts[c * kWarpDimension]);
  // The next seed gives this clustering a shuffle of its own, while the whole result stays
  // repeatable for a given seed.
  const std::vector<Vector> coarse = kMeans(finePoints, mass, o.centroids, o.seed + 1);
  const std::vector<int16_t> coarseInts = rounded(coarse);
  w.members.assign(coarse.size(), {});
  for (size_t c = 0; c < coarse.size(); ++c)
    w.centroids.emplace_back(coarseInts.begin() + long(c * kWarpDimension),
                             coarseInts.begin() + long((c + 1) * kWarpDimension));
  for (size_t f = 0; f < fine.size(); ++f) {
    size_t best = 0;
    for (size_t c = 1; c < coarse.size(); ++c)
      if (squared(coarse[c], finePoints[f]) < squared(coarse[best], finePoints[f])) best = c;
    w.members[best].push_back(uint16_t(f));
  }
  w.indexOffset = uint16_t(fine.size());
  // Fine codewords take the indexes from 0 and centroids those from indexOffset, so the count rows
  // need room for both.
  const size_t codewords = fine.size() + coarse.size();

  // The estimator's own search over these tables.
  std::vector<uint32_t> memberCounts;
  std::vector<const uint16_t*> memberLists;
  for (const auto& m : w.members) {
    memberCounts.push_back(uint32_t(m.size()));
    memberLists.push_back(m.data());
  }
  // The table only borrows its arrays: fineInts, coarseInts, memberCounts, memberLists and
  // w.members must not be resized until the counting is done.
  LangDataWarpTables t{};
  t.defaultClass = w.defaultClass;
  t.indexOffset = w.indexOffset;
  t.centroidCount = uint16_t(coarse.size());
  t.dimension = w.dimension;
  t.fineCount = uint16_t(fine.size());
  t.fineCodebook = fineInts.data();
  t.centroids = coarseInts.data();
  t.memberCounts = memberCounts.data();
  t.memberLists = memberLists.data();

  // counts[current][speaker's][codeword]
  std::vector<std::vector<std::vector<double>>> counts(
      kWarpClasses, std::vector<std::vector<double>>(kWarpClasses, std::vector<double>(codewords, 0)));
  // A speaker set seen under any current warp becomes a candidate under all of them, so every
  // group has the same entries in the same order.
  std::array<bool, kWarpClasses> candidate{};
  for (size_t c = 0; c < kWarpClasses; ++c) {
    for (const WarpFrame& f : heard[c]) {
      if (f.speakerSet >= kWarpClasses) throw std::invalid_argument("a speaker's warp set beyond 3");
      const uint32_t k = fe_WarpCodeword(&t, f.cepstra);
      counts[c][f.speakerSet][k] += 1;
      candidate[f.speakerSet] = true;
    }
  }
  for (size_t c = 0; c < kWarpClasses; ++c) {
    fixtures::WarpGroup g;
    g.key = warpClassOf(c);
    std::vector<std::vector<double>> logP(kWarpClasses);
    for (size_t s = 0; s < kWarpClasses; ++s) {
      if (!candidate[s]) continue;
      double sum = 0;
      for (double v : counts[c][s]) sum += v;
      // Half a count is added to every codeword, so an unseen one keeps a finite logarithm. Where
      // a pair of warps has no frames at all, each codeword gets 1 / codewords.
      for (double v : counts[c][s]) logP[s].push_back(std::log((v + 0.5) / (sum + 0.5 * double(codewords))));
    }
    for (size_t s = 0; s < kWarpClasses; ++s) {
      if (!candidate[s]) continue;
      fixtures::WarpEntry e;
      e.candidate = warpClassOf(s);
      // Each score is the distance in log probability from the best candidate for that codeword,
      // so the best scores 0 and larger means less likely. With probabilities 0.5 and 0.25 and
      // bytesPerNat at 10, the second scores 10 * 0.693, rounded to 7. Distances above 255
      // saturate.
      for (size_t k = 0; k < codewords; ++k) {
        double best = -std::numeric_limits<double>::infinity();
        for (size_t r = 0; r < kWarpClasses; ++r)
          if (candidate[r]) best = std::max(best, logP[r][k]);
        e.scores.push_back(uint8_t(std::clamp(std::lround(o.bytesPerNat * (best - logP[s][k])), 0L, 255L)));
      }
      g.entries.push_back(std::move(e));
    }
    // A current warp without frames still gets its group; its rows are all uniform, so every score
    // in it is 0 and it favours no candidate.
    w.groups.push_back(std::move(g));
  }
  return w;
}

}  // namespace trainer
