#pragma once
// How the acoustic scorer's integer arithmetic reads as a probability
// model, so that the trainer estimates exactly what it computes.
//
// The scorer takes a component's distance to a byte frame x as
// (sum of (x - m)^2 + 80 w) >> 4 and combines components by a log-add that
// takes 20 off two equal distances: 20 distance units are ln 2, so one nat
// is 20 / ln 2 units. A Gaussian with variance s^2 in every dimension costs
// sum of (x - m)^2 / (2 s^2) nats, which equals the scorer's sum / 16 units
// when s^2 = 8 x 20 / ln 2: every component of every state scores with
// that one variance (a standard deviation of 15.2 byte steps), and the weight byte w
// is the component's -ln(weight) in steps of 5 units.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/fixtures/langdata_writer.h"
#include "tools/train/gmm.h"

namespace train {

inline const double kUnitsPerNat = 20.0 / std::log(2.0);
inline const double kScorerVariance = 8.0 * kUnitsPerNat;
inline constexpr double kUnitsPerWeightStep = 80.0 / 16.0;

// Mixture options for the scorer's form: the shared variance, not estimated.
GmmOptions scorerGmmOptions(size_t components, size_t iterations = 10);

// The weight byte of a component weight: -ln(weight) in weight steps, at most 255.
uint8_t weightByte(double weight);

// A mixture over byte frames as the scorer's components: means rounded to
// bytes, weight bytes as above.
std::vector<fixtures::Component> scorerComponents(const Gmm& gmm);

// The garbage model: one mixture over all speech frames, grown by splitting
// to `components`, its first component the one nearest the mean of the
// frames (the scorer starts its running garbage mean from the first).
Gmm estimateGarbageModel(const FrameSet& speech, size_t components = 32);

// The most components a state of the scorer holds (its counts are bytes).
inline constexpr size_t kMaxStateComponents = 255;

// One mixture of the `perState` heaviest components of every one of
// `states`, each at the weight it has in its own state, the first
// kMaxStateComponents of them. Under the scorer's best-few log-add it
// scores a frame about as well as the best of those states does: a model of
// any of their sounds in any order, which a path through the right words
// comes close to and a path forced through the wrong ones does not.
Gmm bestOfStates(const std::vector<Gmm>& states, size_t perState);

}  // namespace train
