// Viterbi training from the flat start on byte frames drawn around known
// state means with the scorer's shared variance: the trained mixtures must
// come back to those means and the last alignments to the segmentation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tools/train/scorer_scheme.h"
#include "tools/train/viterbi_training.h"

namespace {

// Makes utterances whose state is known for each frame, trains on them with only their phone
// chains given, and compares the outcome with the truth. The means come from a fixed seed, so the
// corpus and the final check get the same ones from separate calls. One test measures the
// alignments and the trained means; the other adds an utterance too short to be aligned and
// expects it to be set aside.
constexpr uint32_t kStates = 15;  // the silence's three, then four phones of three
constexpr size_t kDimension = 8;

std::vector<std::vector<double>> stateMeans() {
  std::mt19937 random(7);
  // Staying 30 away from both 0 and 255 makes it less likely that clamping the noisy values shifts
  // a state's average.
  std::uniform_int_distribution<int> byte(30, 225);
  std::vector<std::vector<double>> m(kStates, std::vector<double>(kDimension));
  for (auto& mean : m) {
    for (double& v : mean) v = byte(random);
  }
  return m;
}

// Entry u of each vector describes the same utterance. The utterances point into frames, so a
// copied Corpus would still point at the original's matrices.
struct Corpus {
  std::vector<train::FeatureMatrix> frames;
  std::vector<std::vector<uint32_t>> truth;
  std::vector<train::TrainingUtterance> utterances;
};

Corpus corpus(size_t count) {
  static const std::vector<std::vector<uint32_t>> vocabulary = {{0, 1}, {2, 3}, {1, 2, 0}, {3, 0}, {2}};
  const auto means = stateMeans();
  std::mt19937 random(11);
  std::normal_distribution<double> normal(0, std::sqrt(train::kScorerVariance));
  std::uniform_int_distribution<size_t> duration(2, 7), words(1, 3), word(0, vocabulary.size() - 1);
  Corpus c;
  // Needed for correctness: the utterances keep addresses of elements of frames, and a
  // reallocation while it grows would leave them dangling.
  c.frames.reserve(count);
  for (size_t u = 0; u < count; ++u) {
    train::FeatureMatrix m(kDimension);
    std::vector<uint32_t> states;
    // Appends the three states from first on, each held for 2 to 7 frames, and notes the state
    // beside every frame.
    auto add = [&](uint32_t first) {
      for (uint32_t s = first; s < first + 3; ++s) {
        for (size_t n = duration(random); n-- > 0;) {
          float x[kDimension];
          for (size_t d = 0; d < kDimension; ++d) x[d] = float(std::clamp(std::round(means[s][d] + normal(random)), 0.0, 255.0));
          m.append(x);
          states.push_back(s);
        }
      }
    };
    std::vector<std::vector<uint32_t>> spoken;
    add(0);
    for (size_t w = 0, n = words(random); w < n; ++w) {
      // About half of the gaps between words get a silence. The chain is built from the words
      // alone, so the training has to find out which gaps have one.
      if (w > 0 && random() % 2) add(0);
      spoken.push_back(vocabulary[word(random)]);
      // Phone p owns the three states from 3 + 3p: phone 3 gives 12, 13 and 14, the last of the
      // 15.
      for (uint32_t phone : spoken.back()) add(3 + 3 * phone);
    }
    add(0);
    c.frames.push_back(std::move(m));
    c.truth.push_back(states);
    c.utterances.push_back({&c.frames.back(), train::phoneChain(spoken)});
  }
  return c;
}

TEST(ViterbiTraining, FromTheFlatStartToTheStatesTheFramesWereDrawnFrom) {
  const Corpus c = corpus(80);
  train::TrainingOptions o;
  o.states = kStates;
  o.components = {1, 2};
  o.passes = 4;
  o.threads = 4;
  const train::TrainingResult r = train::trainStates(c.utterances, o);
  ASSERT_EQ(r.states.size(), kStates);
  EXPECT_EQ(r.unaligned, 0u);
  // Two mixture sizes with four passes each give 8 costs.
  ASSERT_EQ(r.costPerFrame.size(), 8u);
  EXPECT_LT(r.costPerFrame.back(), r.costPerFrame.front());

  size_t right = 0, all = 0;
  for (size_t u = 0; u < c.truth.size(); ++u) {
    ASSERT_TRUE(r.alignments[u].ok);
    for (size_t t = 0; t < c.truth[u].size(); ++t) right += r.alignments[u].states[t] == c.truth[u][t];
    all += c.truth[u].size();
  }
  EXPECT_GT(double(right) / double(all), 0.97) << right << " of " << all;

  const auto means = stateMeans();
  for (uint32_t s = 0; s < kStates; ++s) {
    const train::Gmm& g = r.states[s];
    ASSERT_FALSE(g.components.empty()) << s;
    EXPECT_LE(g.components.size(), 2u);
    for (size_t d = 0; d < kDimension; ++d) {
      double m = 0;
      // The weighted mean does not depend on how two components share a state: 98 and 102 at equal
      // weight give 100.
      for (const train::Gaussian& k : g.components) m += k.weight * k.mean[d];
      EXPECT_NEAR(m, means[s][d], 4.0) << "state " << s << " dimension " << d;
    }
  }
}

TEST(ViterbiTraining, UtterancesTooShortForTheirChainAreLeftOut) {
  Corpus c = corpus(10);
  train::FeatureMatrix tiny(kDimension);
  const float x[kDimension] = {};
  // Five frames cannot cover two phones of three states, which take six at one frame each.
  for (int i = 0; i < 5; ++i) tiny.append(x);
  c.utterances.push_back({&tiny, train::phoneChain({{0, 1}})});
  train::TrainingOptions o;
  o.states = kStates;
  o.components = {1};
  o.passes = 1;
  const train::TrainingResult r = train::trainStates(c.utterances, o);
  EXPECT_EQ(r.unaligned, 1u);
  EXPECT_FALSE(r.alignments.back().ok);
}

}  // namespace
