// Mixture estimation on frames drawn from known mixtures: the estimate must
// come back to the weights, means and variances they were drawn from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tools/train/gmm.h"
#include "tools/train/scorer_scheme.h"

namespace {

using train::FeatureMatrix;
using train::Gaussian;
using train::Gmm;

// The deviation is a standard deviation for each dimension, not a variance, so checks against a
// Gaussian take the square root of its variance first. Dimensions are drawn independently, which
// matches a diagonal covariance.
struct Truth {
  double weight;
  std::vector<double> mean, deviation;
};

// The mixture must hold at least one component, as the first one's mean sets the dimension.
// Weights need not sum to 1 here, because discrete_distribution normalises them. The seed repeats
// the draw with one standard library, but the standard does not fix the distributions' algorithms,
// so the tolerances of the tests must leave room for other draws.
FeatureMatrix draw(const std::vector<Truth>& mixture, size_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<double> weights;
  for (const Truth& t : mixture) weights.push_back(t.weight);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::normal_distribution<double> normal;
  FeatureMatrix m(mixture[0].mean.size());
  std::vector<float> x(m.dimension());
  for (size_t i = 0; i < frames; ++i) {
    const Truth& t = mixture[pick(random)];
    for (size_t d = 0; d < x.size(); ++d) x[d] = float(t.mean[d] + t.deviation[d] * normal(random));
    m.append(x.data());
  }
  return m;
}

// The estimated component nearest each true one must match it.
void expectRecovers(const Gmm& g, const std::vector<Truth>& truth, double meanTolerance, double weightTolerance,
                    bool variances) {
  // An ASSERT returns from this helper only, and the calling test goes on. Equal sizes also ensure
  // there is a component to point at below. Nothing stops two true components from matching the
  // same estimate, so the truths passed in must lie well apart.
  ASSERT_EQ(g.components.size(), truth.size());
  for (const Truth& t : truth) {
    const Gaussian* best = nullptr;
    double bestDistance = 1e300;
    for (const Gaussian& c : g.components) {
      double d = 0;
      for (size_t i = 0; i < t.mean.size(); ++i) d += (c.mean[i] - t.mean[i]) * (c.mean[i] - t.mean[i]);
      if (d < bestDistance) bestDistance = d, best = &c;
    }
    EXPECT_NEAR(best->weight, t.weight, weightTolerance);
    for (size_t i = 0; i < t.mean.size(); ++i) {
      EXPECT_NEAR(best->mean[i], t.mean[i], meanTolerance) << i;
      if (variances) {
        // The ratio makes the tolerance relative: 6% is 0.03 for a deviation of 0.5 and 0.12 for a
        // deviation of 2.
        EXPECT_NEAR(std::sqrt(best->variance[i]) / t.deviation[i], 1.0, 0.06) << i;
      }
    }
  }
}

// The closest two means are about 12.8 apart and no deviation exceeds 2, so the components hardly
// overlap and each frame has a clear owner.
const std::vector<Truth> kThree = {
    {0.5, {0, 0}, {1, 2}}, {0.3, {10, -8}, {0.5, 1}}, {0.2, {-9, 12}, {2, 0.7}}};

TEST(Gmm, KMeansThenEmRecoversAKnownMixture) {
  const FeatureMatrix m = draw(kThree, 6000, 1);
  train::GmmOptions o;
  o.components = 3;
  const Gmm g = train::estimateGmm(train::allFrames(m), o);
  expectRecovers(g, kThree, 0.1, 0.02, true);
  // The likelihood is the mixture's: at a component's mean, it is dominated by that component.
  const float at[2] = {10, -8};
  // In two dimensions the peak density is weight / (2 pi s1 s2), here 0.3 / 3.14, whose logarithm
  // is about -2.35.
  EXPECT_NEAR(g.logLikelihood(at), std::log(0.3 / (2 * M_PI * 0.5 * 1.0)), 0.1);
}

TEST(Gmm, SplittingGrowsOneComponentIntoTheMixture) {
  const std::vector<Truth> four = {{0.25, {0, 0, 0}, {1, 1, 1}},
                                   {0.25, {12, 0, 0}, {1, 1, 1}},
                                   {0.25, {0, 12, 0}, {1, 1, 1}},
                                   {0.25, {0, 0, 12}, {1, 1, 1}}};
  const FeatureMatrix m = draw(four, 8000, 2);
  train::GmmOptions o;
  o.components = 4;
  o.iterations = 15;
  const Gmm g = train::growGmm(train::allFrames(m), o);
  expectRecovers(g, four, 0.1, 0.02, true);
}

// The modulus gives b to 5 of the 20 frames and a to the other 15. Two distinct points can support
// two components, whatever the option asks for. Each component's frames are identical, so its
// variance is 0 before the floor lifts it to exactly 0.25.
TEST(Gmm, FloorsVariancesAndAsksNoMoreComponentsThanDistinctFrames) {
  FeatureMatrix m(2);
  const float a[2] = {1, 2}, b[2] = {5, 5};
  for (int i = 0; i < 20; ++i) m.append(i % 4 ? a : b);
  train::GmmOptions o;
  o.components = 8;
  o.varianceFloor = 0.25;
  o.minOccupancy = 1;
  const Gmm g = train::estimateGmm(train::allFrames(m), o);
  ASSERT_EQ(g.components.size(), 2u);
  for (const Gaussian& c : g.components) EXPECT_EQ(c.variance, (std::vector<double>{0.25, 0.25}));
  EXPECT_TRUE(train::estimateGmm({}, o).components.empty());
  // Components that gather too few frames go.
  o.minOccupancy = 6;
  // The component at b has 5 frames, below the minimum of 6, so only the one at a stays.
  EXPECT_EQ(train::estimateGmm(train::allFrames(m), o).components.size(), 1u);
}

TEST(Gmm, TheScorersFormKeepsItsSharedVarianceAndGivesByteComponents) {
  // Frames are drawn with the very variance the model holds fixed. Nothing is estimated for it,
  // hence the exact comparison below and no check of the components' own variances.
  const double s = std::sqrt(train::kScorerVariance);
  const std::vector<Truth> bytes = {{0.6, {60, 128, 200}, {s, s, s}}, {0.4, {180, 60, 90}, {s, s, s}}};
  const FeatureMatrix m = draw(bytes, 8000, 3);
  const Gmm g = train::estimateGmm(train::allFrames(m), train::scorerGmmOptions(2));
  ASSERT_TRUE(g.sharedVariance);
  EXPECT_EQ(*g.sharedVariance, train::kScorerVariance);
  expectRecovers(g, bytes, 1.0, 0.02, false);

  const std::vector<fixtures::Component> c = train::scorerComponents(g);
  ASSERT_EQ(c.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    ASSERT_EQ(c[k].mean.size(), 3u);
    // Half a unit is the most that rounding a mean to the nearest byte can move it.
    for (size_t d = 0; d < 3; ++d) EXPECT_NEAR(c[k].mean[d], g.components[k].mean[d], 0.5);
    EXPECT_EQ(c[k].weight, train::weightByte(g.components[k].weight));
  }
  // Weight bytes: -ln(weight) in steps of 5 distance units, 20 units being ln 2.
  EXPECT_EQ(train::weightByte(1.0), 0);
  EXPECT_EQ(train::weightByte(0.5), 4);   // 20 units
  EXPECT_EQ(train::weightByte(0.25), 8);  // 40 units
  // Here -ln(weight) is about 69 nats, or 1993 units and 399 steps, so the byte saturates. A
  // weight of 0 has an infinite cost and must end at the same limit.
  EXPECT_EQ(train::weightByte(1e-30), 255);
  EXPECT_EQ(train::weightByte(0), 255);
}

// With squares / 16 as the distance, the two sides agree only if the variance is 8 times the units
// per nat, about 230.8. Changing the shift, the variance or the units alone breaks this match.
TEST(Gmm, TheScorersDistanceIsTheMixturesNegativeLogLikelihoodInItsUnits) {
  // One component per state: the scorer's distance (sum of squares + 80 w) >> 4
  // against 20 / ln 2 units per nat of the model, whose normaliser every state shares.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255);
  const size_t dimension = 24;
  // This is the part of the negative log-likelihood that depends on neither frame nor weight. The
  // scorer's distance leaves it out, so it is subtracted from the model's side before comparing.
  const double normaliser = 0.5 * double(dimension) * std::log(2 * M_PI * train::kScorerVariance);
  for (double weight : {1.0, 0.5, 0.1, 0.01}) {
    train::Gmm g;
    g.sharedVariance = train::kScorerVariance;
    g.components.push_back({weight, std::vector<double>(dimension), std::vector<double>(dimension, 1), 0});
    // Whole-number means survive the conversion to bytes unchanged, which keeps the rounding of
    // means out of the error allowed below.
    for (double& m : g.components[0].mean) m = byte(random);
    const fixtures::Component c = train::scorerComponents(g)[0];
    for (int frame = 0; frame < 20; ++frame) {
      std::vector<float> x(dimension);
      int squares = 0;
      for (size_t d = 0; d < dimension; ++d) {
        x[d] = float(std::clamp(c.mean[d] + int(std::lround(std::normal_distribution<double>(0, 15)(random))), 0, 255));
        squares += (int(x[d]) - c.mean[d]) * (int(x[d]) - c.mean[d]);
      }
      const int distance = (squares + 80 * c.weight) >> 4;
      const double model = (-g.logLikelihood(x.data()) - normaliser) * train::kUnitsPerNat;
      // The shift drops less than 1 unit and rounding the weight to steps of 5 units adds at most
      // 2.5, which makes 3.5.
      EXPECT_NEAR(distance, model, 3.5) << weight;  // the shift's and the weight byte's rounding
    }
  }
}

TEST(Gmm, TheGarbageModelStartsFromTheComponentNearestTheMeanOfSpeech) {
  std::vector<Truth> many;
  // Neighbouring means are 32 apart, four deviations. The centre of all eight, (127.5, 130), falls
  // midway between the fourth and the fifth, so either may rightly come first and the test fixes
  // no index.
  for (int i = 0; i < 8; ++i) many.push_back({1.0 / 8, {double(40 + 25 * i), double(200 - 20 * i)}, {8, 8}});
  const FeatureMatrix m = draw(many, 8000, 4);
  const Gmm g = train::estimateGarbageModel(train::allFrames(m), 8);
  ASSERT_EQ(g.components.size(), 8u);
  double mean[2] = {0, 0};
  for (const Gaussian& c : g.components) {
    for (int d = 0; d < 2; ++d) mean[d] += c.weight * c.mean[size_t(d)];
  }
  auto distance = [&](const Gaussian& c) { return std::hypot(c.mean[0] - mean[0], c.mean[1] - mean[1]); };
  for (const Gaussian& c : g.components) EXPECT_LE(distance(g.components[0]), distance(c));
}

TEST(Gmm, TheBestOfStatesTakesEachStatesHeaviestComponentsAtTheirWeights) {
  auto state = [](std::vector<double> weights) {
    Gmm g;
    // The mean is derived from the weight so that a component whose weight and mean were separated
    // by the sorting would show.
    for (double w : weights) g.components.push_back({w, {w * 100}, {1}, 0});
    return g;
  };
  // Ties keep their order; a state of fewer components gives what it has.
  const Gmm best = train::bestOfStates({state({0.1, 0.6, 0.3}), state({1.0}), state({0.25, 0.25, 0.5})}, 2);
  std::vector<double> weights;
  for (const Gaussian& c : best.components) {
    EXPECT_EQ(c.mean[0], c.weight * 100);
    weights.push_back(c.weight);
  }
  // The weights come through as they were and now sum to 2.65: they are not normalised again over
  // the pooled components.
  EXPECT_EQ(weights, (std::vector<double>{0.6, 0.3, 1.0, 0.5, 0.25}));
  EXPECT_EQ(best.sharedVariance, train::kScorerVariance);
  // The scorer counts a state's components in a byte.
  const std::vector<Gmm> many(200, state({0.5, 0.5}));
  EXPECT_EQ(train::bestOfStates(many, 2).components.size(), train::kMaxStateComponents);
}

}  // namespace
