#pragma once
// Viterbi training of the model states: from the flat start, the frames
// each alignment gives a state estimate its mixture, the utterances are
// aligned again with the new mixtures, and so on; the mixtures grow by
// splitting from stage to stage of the component schedule. Mixtures take
// the scorer's form (shared variance), and the aligner's cost of a frame in
// a state is the mixture's negative log-likelihood.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/train/feature_matrix.h"
#include "tools/train/gmm.h"
#include "tools/train/hmm_chain.h"
#include "tools/train/viterbi_aligner.h"

namespace train {

struct TrainingUtterance {
  const FeatureMatrix* frames;
  Chain chain;
};

struct TrainingOptions {
  uint32_t states = 0;                              // model states, numbered from 0
  std::vector<size_t> components = {1, 2, 4};       // components per state at each stage
  size_t passes = 3;                                // align-and-estimate passes per stage
  size_t emIterations = 4;                          // EM iterations per estimate
  unsigned threads = 1;                             // utterances are aligned in parallel
  // Alignments to start from in place of the flat start, one per utterance
  // (one that is not ok starts flat): those of other features of the same frames.
  const std::vector<Alignment>* start = nullptr;
};

struct TrainingResult {
  std::vector<Gmm> states;              // empty mixtures for states no frame reached
  std::vector<Alignment> alignments;    // the last, per utterance (not ok: left out)
  std::vector<double> costPerFrame;     // after each pass: the aligned utterances' mean cost
  size_t unaligned = 0;                 // utterances left out in the last pass
};

TrainingResult trainStates(const std::vector<TrainingUtterance>& utterances, const TrainingOptions& options);

// Every utterance aligned against its chain with the mixtures' costs (their
// negative log-likelihoods), on `threads` threads.
std::vector<Alignment> alignUtterances(const std::vector<TrainingUtterance>& utterances, const std::vector<Gmm>& states,
                                       unsigned threads);

// The frames the alignments give each state.
std::vector<FrameSet> framesByState(const std::vector<TrainingUtterance>& utterances,
                                    const std::vector<Alignment>& alignments, uint32_t states);

}  // namespace train
