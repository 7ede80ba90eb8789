/*
 * Alternates between estimating one mixture per model state and aligning all utterances with the
 * new mixtures. The alignments in the result carry the state from pass to pass: framesByState
 * sorts their frames by state, the mixtures are estimated from those, and alignAll overwrites the
 * alignments. A pass therefore ends with alignments made by the mixtures it has just estimated.
 */
#include "tools/train/viterbi_training.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "tools/train/scorer_scheme.h"

namespace train {

namespace {

// Workers draw utterance numbers from one atomic counter, so long and short utterances balance
// out. Each writes only to its own slots of `out`, which needs no lock but must already have one
// element per utterance.
void alignAll(const std::vector<TrainingUtterance>& utterances, const std::vector<Gmm>& states, unsigned threads,
              std::vector<Alignment>& out) {
  std::vector<GmmScorer> scorers;
  for (const Gmm& g : states) scorers.emplace_back(g);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t u; (u = next++) < utterances.size();) {
      const FeatureMatrix& f = *utterances[u].frames;
      // A state without a mixture costs infinity, so no path can use it. An utterance that cannot
      // get round such a state comes back not ok.
      out[u] = align(utterances[u].chain, f.frames(), [&](size_t t, uint32_t s) {
        return s < scorers.size() && scorers[s].components() ? -scorers[s].logLikelihood(f.row(t))
                                                             : std::numeric_limits<double>::infinity();
      });
    }
  };
  std::vector<std::thread> pool;
  // The calling thread works too, so one thread fewer is started.
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

}  // namespace

std::vector<Alignment> alignUtterances(const std::vector<TrainingUtterance>& utterances, const std::vector<Gmm>& states,
                                       unsigned threads) {
  std::vector<Alignment> out(utterances.size());
  alignAll(utterances, states, std::max(1u, threads), out);
  return out;
}

// Utterances that are not ok give no frames, and state numbers from `states` upwards are dropped.
// The sets hold pointers to the utterances' matrices, which must outlive them.
std::vector<FrameSet> framesByState(const std::vector<TrainingUtterance>& utterances,
                                    const std::vector<Alignment>& alignments, uint32_t states) {
  std::vector<FrameSet> byState(states);
  for (size_t u = 0; u < utterances.size(); ++u) {
    if (!alignments[u].ok) continue;
    for (size_t t = 0; t < alignments[u].states.size(); ++t) {
      const uint32_t s = alignments[u].states[t];
      if (s < states) byState[s].push_back({utterances[u].frames, t});
    }
  }
  return byState;
}

TrainingResult trainStates(const std::vector<TrainingUtterance>& utterances, const TrainingOptions& options) {
  TrainingResult r;
  r.states.resize(options.states);
  r.alignments.resize(utterances.size());
  for (size_t u = 0; u < utterances.size(); ++u) {
    // A given alignment must cover exactly this utterance's frames, since framesByState uses its
    // positions as row numbers.
    const bool given = options.start && u < options.start->size() && (*options.start)[u].ok &&
                       (*options.start)[u].states.size() == utterances[u].frames->frames();
    r.alignments[u] = given ? (*options.start)[u] : uniformAlignment(utterances[u].chain, utterances[u].frames->frames());
  }
  for (size_t stage = 0; stage < options.components.size(); ++stage) {
    const GmmOptions o = scorerGmmOptions(options.components[stage], options.emIterations);
    for (size_t pass = 0; pass < options.passes; ++pass) {
      const std::vector<FrameSet> byState = framesByState(utterances, r.alignments, options.states);
      for (uint32_t s = 0; s < options.states; ++s) {
        if (byState[s].empty()) continue;  // keeps what it had
        Gmm& g = r.states[s];
        // Only the first pass of a stage grows the mixture to the stage's component count; the
        // later ones refine it at that size.
        if (pass == 0) g = growGmm(byState[s], o, std::move(g));
        else refineGmm(g, byState[s], o);
      }
      alignAll(utterances, r.states, std::max(1u, options.threads), r.alignments);
      double cost = 0;
      size_t frames = 0;
      r.unaligned = 0;
      for (const Alignment& a : r.alignments) {
        // An utterance left out here gives no frames to the next pass but is aligned again at its
        // end, so it can come back.
        if (!a.ok) {
          ++r.unaligned;
          continue;
        }
        cost += a.cost;
        frames += a.states.size();
      }
      // The mean is over frames, not utterances: costs of 200 over 100 frames and 900 over 300
      // give 1100 / 400 = 2.75.
      r.costPerFrame.push_back(frames ? cost / double(frames) : 0);
    }
  }
  return r;
}

}  // namespace train
