#pragma once
// Viterbi alignment of an utterance's frames against its chain: every frame
// goes to one state of the chain, in order, each state of a unit that is
// not skipped taking at least one frame; the path of least total cost wins.
// Costs come from the caller (negative log-likelihoods, or the scorer's
// distances), asked once per frame and distinct model state.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/train/hmm_chain.h"

namespace train {

// cost(frame, model state); smaller is better.
using StateCost = std::function<double(size_t frame, uint32_t state)>;

struct Segment {
  size_t unit;   // index in the chain
  size_t first;  // first frame
  size_t end;    // one past the last frame
};

struct Alignment {
  bool ok = false;                // false: fewer frames than the chain needs, or no frames
  double cost = 0;
  std::vector<uint32_t> states;   // model state of each frame
  std::vector<Segment> segments;  // the units the path passes, in order
  std::vector<Segment> stateSegments;  // the same per chain state (unit = the unit it belongs to)
};

Alignment align(const Chain& chain, size_t frames, const StateCost& cost);

// The flat start: the frames shared out evenly over the states of the
// units that are not optional.
Alignment uniformAlignment(const Chain& chain, size_t frames);

}  // namespace train
