#pragma once
// A recognizer-like graph for the word-network decoder (module 2; the
// shared decoder graph, which hands the decoder's events to the test, event
// 13 answered with its accept rule); language data whose model states have
// one component each, so that a feature byte equal to a state's mean makes
// that state the best.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "recognizer/engine/networks/word_network.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"
#include "tests/recognizer/engine/scorer/scorer_fixture.h"
#include "tests/recognizer/engine/search/decoder_graph_fixture.h"
#include "tools/fixtures/word_network_fixture.h"

namespace wntest {

// Model states and their means: silence, A, B, C (close to B), D, and a
// boundary state far from every other.
enum : uint16_t { kSil = 1, kA = 2, kB = 3, kC = 4, kD = 5, kEdge = 6 };
inline constexpr uint8_t kMeans[] = {0, 10, 60, 120, 132, 180, 250};

using Event = qtest::DecoderEvent;
using Pron = fixtures::NetPron;
using Entry = fixtures::NetEntry;

// Kind 1 networks end every pronunciation with the boundary state kEdge.
struct Net : fixtures::HandNetwork {
  Net(uint32_t kind, const std::vector<Entry>& entries) : fixtures::HandNetwork(kind, entries, kEdge) {}
};

class DecoderTest : public qtest::DecoderGraphTest<2> {
 protected:
  void SetUp() override;
  // The language data the graph is set up with.
  static fixtures::LangDataDesc langData();
  const TosParamRow* params() const override { return params_.data(); }
  bool onCandidate(TosArg candidate) override;

  // Hooks up the language data, the scorer and the network, and configures.
  void hookUp(const WordNetwork* net, uint32_t maxNBest = 10, uint32_t trailingMs = 0, bool trailing = false);
  // Feeds the frames (one feature byte each) and runs the decoder on each.
  void feed(const std::vector<uint8_t>& frames);
  // The scorer's scores of `states` for the first frames, summed: what a path
  // through those states costs.
  int32_t oracle(const std::vector<uint8_t>& frames, const std::vector<uint16_t>& states);
  // A feature stream of runs of state means.
  static std::vector<uint8_t> stream(std::initializer_list<std::pair<uint16_t, int>> runs);
  static std::vector<uint16_t> alignment(std::initializer_list<std::pair<uint16_t, int>> runs);
  const Decoder2Result* result() const;

  std::vector<TosParamRow> params_ = {{2, 0, 15, 1}, {7, 0, 2, 1}, {8, 0, 2, 1}, {0xFF, 0, 0, 0}};
  std::function<bool(const PathItem*)> accept_ = [](const PathItem*) { return true; };
  std::vector<std::vector<std::pair<int32_t, uint32_t>>> candidates_;  // {element, end frame} per item
};

// A path as {element, end frame} per item.
std::vector<std::pair<int32_t, uint32_t>> itemsOf(const PathItem* first);

}  // namespace wntest
