#pragma once
// Context-dependent phone states, tied by decision trees: every state of
// every phone has a tree whose inner nodes ask about the phone's neighbours
// inside its word (is the left, or the right, neighbour of a class of
// phones?) or whether the phone begins or ends its word, and whose leaves
// are the model states. The trees are grown from the frames each (phone,
// state) was aligned with, split by likelihood gain under the scorer's
// shared variance, a leaf keeping at least a minimum of frames.
//
// The contexts are those the recognizer's networks give a pronunciation:
// its own phones inside the word and, outside it, the pad unit, whose
// answers are all no; the last two questions (word start, word end) are
// answered by the position itself. A question about the left neighbour is
// asked only of frames none of which begins a word, one about the right
// neighbour only of frames none of which ends one: so what lies beyond the
// word edge (the pad in the first pass, the neighbouring word in the
// second) never decides a state.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/fixtures/langdata_writer.h"
#include "tools/train/feature_matrix.h"

namespace train {

// A phone's neighbours inside its word (phone numbers; kOutside beyond the
// word edge) and whether it begins or ends the word.
struct PhoneContext {
  static constexpr int32_t kOutside = -1;
  int32_t left = kOutside, right = kOutside;
  bool wordStart = false, wordEnd = false;
  bool operator<(const PhoneContext& o) const;
};

// The contexts of a word's phones, in order.
std::vector<PhoneContext> wordContexts(size_t phones, const std::vector<uint32_t>& word);

// The questions of the trees: classes of phones, asked about a neighbour,
// then the two word-edge questions.
struct ContextQuestions {
  std::vector<std::string> names;
  std::vector<std::vector<bool>> members;  // per class, per phone
  size_t count() const { return members.size() + 2; }
  uint16_t wordStart() const { return uint16_t(members.size()); }
  uint16_t wordEnd() const { return uint16_t(members.size() + 1); }
  bool holds(uint16_t question, int32_t phone) const;
};

// The classes that hold at least one of the phones, each phone on its own
// after them: every class of `classes` (name, phone symbols) as far as
// `phones` has its symbols.
ContextQuestions contextQuestions(const std::vector<std::string>& phones,
                                  const std::vector<std::pair<std::string, std::vector<std::string>>>& classes);

// The statistics of the frames of one context: count and sum of the
// feature vectors (the mean is all a shared-variance Gaussian needs).
struct FrameSums {
  double frames = 0;
  std::vector<double> sum;
  void add(const float* x, size_t dimension);
  void add(const FrameSums& other);
};
using ContextFrames = std::map<PhoneContext, FrameSums>;

struct ContextTreeOptions {
  size_t maxLeaves = 0;     // over all trees; at least one leaf per tree
  double minFrames = 100;   // frames every leaf keeps
  double minGain = 0;       // nats a split must gain
  double variance = 1;      // the shared variance of every dimension
};

struct ContextTrees {
  // Per phone, per state: the tree, its leaves numbering model states
  // from the first state given to growContextTrees, in phone and state order.
  std::vector<std::vector<std::shared_ptr<fixtures::Tree>>> trees;
  uint32_t leaves = 0;
};

// Grows the trees of every (phone, state) from its frames by context,
// best split first over all trees, and numbers the leaves from firstState.
ContextTrees growContextTrees(const std::vector<std::vector<ContextFrames>>& frames, const ContextQuestions& questions,
                              const ContextTreeOptions& options, uint32_t firstState);

// The leaf (model state) a context reaches in a tree.
uint16_t leafOf(const fixtures::Tree& tree, const PhoneContext& context, const ContextQuestions& questions);

}  // namespace train
