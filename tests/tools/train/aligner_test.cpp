// The aligner over synthetic utterances whose segmentation is known: each
// model state has its own mean, frames lie near the mean of the state that
// made them, and the best path must give back the durations they were made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tools/train/feature_matrix.h"
#include "tools/train/hmm_chain.h"
#include "tools/train/viterbi_aligner.h"

namespace {

using train::Chain;
using train::FeatureMatrix;

// Means in no order for the silence (0-2) and four phones (3-14): each
// dimension a different permutation of the states, 10 apart.
std::vector<float> meanOf(uint32_t state) { return {float(10 * state), float(10 * ((state * 7) % 15))}; }

struct Made {
  FeatureMatrix frames{2};
  std::vector<uint32_t> states;
};

// Frames for the given (state, duration) runs, with noise well inside the gaps between means.
Made make(const std::vector<std::pair<uint32_t, size_t>>& runs, uint32_t seed) {
  Made m;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
  for (const auto& [state, duration] : runs) {
    for (size_t i = 0; i < duration; ++i) {
      const std::vector<float> mu = meanOf(state);
      const float x[2] = {mu[0] + noise(random), mu[1] + noise(random)};
      m.frames.append(x);
      m.states.push_back(state);
    }
  }
  return m;
}

train::StateCost distanceTo(const FeatureMatrix& f, const std::vector<std::vector<float>>& means) {
  return [&f, &means](size_t t, uint32_t s) {
    const float* x = f.row(t);
    return double((x[0] - means[s][0]) * (x[0] - means[s][0]) + (x[1] - means[s][1]) * (x[1] - means[s][1]));
  };
}

std::vector<std::vector<float>> trueMeans() {
  std::vector<std::vector<float>> m;
  for (uint32_t s = 0; s < 15; ++s) m.push_back(meanOf(s));
  return m;
}

// Words: {phone 0, phone 1} and {phone 2, phone 3}.
const std::vector<std::vector<uint32_t>> kWords = {{0, 1}, {2, 3}};

std::vector<std::pair<uint32_t, size_t>> phoneRuns(uint32_t phone, size_t a, size_t b, size_t c) {
  return {{3 + 3 * phone, a}, {4 + 3 * phone, b}, {5 + 3 * phone, c}};
}

std::vector<std::pair<uint32_t, size_t>> utterance(bool pause) {
  std::vector<std::pair<uint32_t, size_t>> r = {{0, 5}, {1, 3}, {2, 4}};
  for (auto p : {phoneRuns(0, 2, 6, 3), phoneRuns(1, 1, 1, 4)}) r.insert(r.end(), p.begin(), p.end());
  if (pause) r.insert(r.end(), {{0, 2}, {1, 7}, {2, 1}});
  for (auto p : {phoneRuns(2, 3, 3, 3), phoneRuns(3, 5, 1, 2)}) r.insert(r.end(), p.begin(), p.end());
  r.insert(r.end(), {{0, 1}, {1, 2}, {2, 6}});
  return r;
}

TEST(Aligner, FindsTheSegmentationTheFramesWereMadeWith) {
  const Chain chain = train::phoneChain(kWords);
  ASSERT_EQ(chain.units.size(), 7u);  // silence, two phones, pause, two phones, silence
  EXPECT_TRUE(chain.units[3].optional);
  const auto means = trueMeans();
  for (bool pause : {true, false}) {
    const Made m = make(utterance(pause), pause ? 1 : 2);
    const train::Alignment a = train::align(chain, m.frames.frames(), distanceTo(m.frames, means));
    ASSERT_TRUE(a.ok) << pause;
    EXPECT_EQ(a.states, m.states) << "pause " << pause;
    EXPECT_EQ(a.segments.size(), pause ? 7u : 6u);
    EXPECT_EQ(a.stateSegments.size(), a.segments.size() * 3);
    for (size_t i = 1; i < a.segments.size(); ++i) EXPECT_EQ(a.segments[i].first, a.segments[i - 1].end);
  }
}

// A random utterance of one to three words over four phones that occur
// in several words and orders, every state lasting 2 to 6 frames, with a
// pause between two words or not.
struct Varied {
  std::vector<std::vector<uint32_t>> words;
  std::vector<std::pair<uint32_t, size_t>> runs;
};
Varied varied(uint32_t seed) {
  static const std::vector<std::vector<uint32_t>> vocabulary = {{0, 1}, {2, 3}, {1, 2, 0}, {3, 0}, {2}};
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> duration(2, 6), words(1, 3), word(0, vocabulary.size() - 1);
  Varied v;
  auto add = [&](uint32_t first) {
    for (uint32_t s = first; s < first + 3; ++s) v.runs.push_back({s, duration(random)});
  };
  add(0);
  for (size_t w = 0, n = words(random); w < n; ++w) {
    if (w > 0 && random() % 2) add(0);
    v.words.push_back(vocabulary[word(random)]);
    for (uint32_t phone : v.words.back()) add(3 + 3 * phone);
  }
  add(0);
  return v;
}

TEST(Aligner, ReestimationFromTheFlatStartConvergesOnTheTruth) {
  std::vector<Made> data;
  std::vector<Chain> chains;
  for (uint32_t seed = 0; seed < 30; ++seed) {
    const Varied v = varied(seed);
    data.push_back(make(v.runs, 100 + seed));
    chains.push_back(train::phoneChain(v.words));
  }
  std::vector<train::Alignment> alignments;
  for (size_t u = 0; u < data.size(); ++u) alignments.push_back(train::uniformAlignment(chains[u], data[u].frames.frames()));
  std::vector<std::vector<float>> means(15, std::vector<float>(2, 0));
  for (int pass = 0; pass < 10; ++pass) {
    std::vector<std::vector<double>> sum(15, std::vector<double>(2, 0));
    std::vector<size_t> count(15, 0);
    for (size_t u = 0; u < data.size(); ++u) {
      ASSERT_TRUE(alignments[u].ok);
      for (size_t t = 0; t < data[u].frames.frames(); ++t) {
        const uint32_t s = alignments[u].states[t];
        ++count[s];
        for (int d = 0; d < 2; ++d) sum[s][size_t(d)] += data[u].frames.row(t)[d];
      }
    }
    for (size_t s = 0; s < 15; ++s) {
      for (int d = 0; d < 2 && count[s]; ++d) means[s][size_t(d)] = float(sum[s][size_t(d)] / double(count[s]));
    }
    for (size_t u = 0; u < data.size(); ++u) {
      alignments[u] = train::align(chains[u], data[u].frames.frames(), distanceTo(data[u].frames, means));
    }
  }
  for (size_t u = 0; u < data.size(); ++u) EXPECT_EQ(alignments[u].states, data[u].states) << u;
}

TEST(Aligner, UtterancesShorterThanTheChainDoNotAlign) {
  const Chain chain = train::phoneChain(kWords);  // 18 states that must each take a frame
  const Made m = make({{0, 18}}, 3);
  const auto means = trueMeans();
  EXPECT_TRUE(train::align(chain, 18, distanceTo(m.frames, means)).ok);
  EXPECT_FALSE(train::align(chain, 17, distanceTo(m.frames, means)).ok);
  EXPECT_FALSE(train::align(chain, 0, distanceTo(m.frames, means)).ok);
  EXPECT_FALSE(train::uniformAlignment(chain, 17).ok);
}

TEST(Aligner, RepeatedStatesSetAPhonesMinimumDurationWithTheSameModelStates) {
  train::PhoneChainLayout layout;
  layout.repeats = {{}, {2, 3}};  // phone 1: its first state twice, its second three times, its third once
  const Chain chain = train::phoneChain(kWords, layout);
  EXPECT_EQ(chain.units[1].states, (std::vector<uint32_t>{3, 4, 5}));
  EXPECT_EQ(chain.units[2].states, (std::vector<uint32_t>{6, 6, 7, 7, 7, 8}));
  const auto means = trueMeans();
  // 18 chain states and the 3 repeats, each a frame at least.
  const Made flat = make({{0, 21}}, 4);
  EXPECT_TRUE(train::align(chain, 21, distanceTo(flat.frames, means)).ok);
  EXPECT_FALSE(train::align(chain, 20, distanceTo(flat.frames, means)).ok);
  EXPECT_FALSE(train::uniformAlignment(chain, 20).ok);
  // Frames of phone 1 long enough for the repeats come back as they were made.
  std::vector<std::pair<uint32_t, size_t>> runs = {{0, 4}, {1, 2}, {2, 3}};
  for (auto p : {phoneRuns(0, 2, 3, 2), phoneRuns(1, 3, 5, 2), phoneRuns(2, 2, 2, 2), phoneRuns(3, 3, 1, 2)})
    runs.insert(runs.end(), p.begin(), p.end());
  runs.insert(runs.end(), {{0, 2}, {1, 2}, {2, 4}});
  const Made m = make(runs, 5);
  const train::Alignment a = train::align(chain, m.frames.frames(), distanceTo(m.frames, means));
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.states, m.states);
  // A phone too short for its repeats is stretched over its neighbours' frames.
  const Made shortPhone = make(utterance(false), 6);  // phone 1 in 1, 1 and 4 frames
  const train::Alignment b = train::align(chain, shortPhone.frames.frames(), distanceTo(shortPhone.frames, means));
  ASSERT_TRUE(b.ok);
  EXPECT_GE(std::count(b.states.begin(), b.states.end(), 7u), 3);
}

TEST(Aligner, TheFlatStartSharesFramesEvenlyOverTheRequiredStates) {
  const Chain chain = train::phoneChain({{5}});  // silence, one phone, silence: 9 states
  const train::Alignment a = train::uniformAlignment(chain, 90);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.stateSegments.size(), 9u);
  for (const train::Segment& s : a.stateSegments) EXPECT_EQ(s.end - s.first, 10u);
  EXPECT_EQ(a.states[30], 18u);  // the phone's first state: 3 + 3 x 5
  // Pauses are left out of the flat start.
  const train::Alignment two = train::uniformAlignment(train::phoneChain({{1}, {2}}), 120);
  ASSERT_TRUE(two.ok);
  EXPECT_EQ(two.segments.size(), 4u);
}

}  // namespace
