/*
 * Puts mixtures into the scorer's terms: one fixed variance, byte means and byte weights. Garbage
 * estimation and the pooling of states work on mixtures in double precision; scorerComponents does
 * the rounding to bytes afterwards.
 */
#include "tools/train/scorer_scheme.h"

#include <algorithm>
#include <utility>

namespace train {

GmmOptions scorerGmmOptions(size_t components, size_t iterations) {
  GmmOptions o;
  o.components = components;
  o.iterations = iterations;
  o.sharedVariance = kScorerVariance;
  return o;
}

uint8_t weightByte(double weight) {
  // A weight of zero has no finite logarithm, so it gets the highest cost.
  if (weight <= 0) return 255;
  // A weight of 0.5 costs ln 2 nats, which is 20 units or 4 steps.
  const double steps = -std::log(weight) * kUnitsPerNat / kUnitsPerWeightStep;
  return uint8_t(std::clamp(std::lround(steps), 0L, 255L));
}

std::vector<fixtures::Component> scorerComponents(const Gmm& gmm) {
  std::vector<fixtures::Component> out;
  for (const Gaussian& g : gmm.components) {
    fixtures::Component c;
    c.weight = weightByte(g.weight);
    for (double m : g.mean) c.mean.push_back(uint8_t(std::clamp(std::lround(m), 0L, 255L)));
    out.push_back(std::move(c));
  }
  return out;
}

Gmm estimateGarbageModel(const FrameSet& speech, size_t components) {
  Gmm g = growGmm(speech, scorerGmmOptions(components));
  if (g.components.empty()) return g;
  // The weighted average of the component means stands in for the mean of the speech frames.
  std::vector<double> centre(g.dimension(), 0);
  for (const Gaussian& c : g.components) {
    for (size_t d = 0; d < centre.size(); ++d) centre[d] += c.weight * c.mean[d];
  }
  auto distance = [&](const Gaussian& c) {
    double s = 0;
    for (size_t d = 0; d < centre.size(); ++d) s += (c.mean[d] - centre[d]) * (c.mean[d] - centre[d]);
    return s;
  };
  const auto nearest = std::min_element(g.components.begin(), g.components.end(),
                                        [&](const Gaussian& a, const Gaussian& b) { return distance(a) < distance(b); });
  // A swap changes only the order, so the mixture's density stays the same.
  std::iter_swap(g.components.begin(), nearest);
  return g;
}

Gmm bestOfStates(const std::vector<Gmm>& states, size_t perState) {
  Gmm out;
  out.sharedVariance = kScorerVariance;
  for (const Gmm& state : states) {
    std::vector<const Gaussian*> heaviest;
    for (const Gaussian& c : state.components) heaviest.push_back(&c);
    const size_t take = std::min(perState, heaviest.size());
    // The stable sort keeps components of equal weight in their order within the state, so the
    // choice is repeatable.
    std::stable_sort(heaviest.begin(), heaviest.end(),
                     [](const Gaussian* a, const Gaussian* b) { return a->weight > b->weight; });
    // The cap favours earlier states: with 3 from each of 100 states, 85 states fill the 255
    // places and the rest add nothing.
    for (size_t i = 0; i < take && out.components.size() < kMaxStateComponents; ++i)
      out.components.push_back(*heaviest[i]);
  }
  return out;
}

}  // namespace train
