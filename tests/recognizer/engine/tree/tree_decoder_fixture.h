#pragma once
// A recognizer-like graph for the tree decoder (module 4; the shared decoder
// graph, which hands the decoder's events to the test, event 13 answered
// with its accept rule). The language data has the sample units and one
// component per model state, so a feature frame equal to a state's mean
// makes that state the best. Word lists become prefix trees through a
// recognizer instance of their own.
//
// The sample units expand as follows (root and leaves: the pause key, states
// 10 12 12): "b" alone is 20; "a b" is 10 13, then 21; "b a" is 20, then 11 12 12.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <vector>

#include "recognizer/engine/asrspill/asrspill_instance.h"
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/networks/tree_network.h"
#include "recognizer/engine/tree/tree_decoder.h"
#include "tests/recognizer/engine/search/decoder_graph_fixture.h"
#include "tools/fixtures/samples.h"

namespace tdtest {

inline constexpr uint8_t kA = 0, kB = 1;
inline constexpr uint32_t kFeatureBytes = 8;
inline constexpr uint32_t kModelStates = 23;

// The means of the states the sample units use; every other state is far away.
inline uint8_t meanOf(uint16_t state) {
  switch (state) {
    case 10:
    case 12: return 0;  // silence
    case 11: return 200;
    case 13: return 100;
    case 20: return 60;
    case 21: return 150;
    default: return 255;
  }
}

using Event = qtest::DecoderEvent;
using Words = std::vector<std::vector<std::vector<uint16_t>>>;

class TreeDecoderTest : public qtest::DecoderGraphTest<4> {
 protected:
  void SetUp() override;
  void TearDown() override;
  const TosParamRow* params() const override { return params_.data(); }
  bool onCandidate(TosArg candidate) override;

  // The tree network of a word list (entries 2, 3, ... in order), with an
  // activation list when given; null when the build fails.
  const TreeNetwork* build(const Words& words, const std::vector<uint32_t>* active = nullptr);
  // Hooks up language data, scorer and network, configures and starts.
  void hookUp(const TreeNetwork* net, uint32_t maxNBest = 10, uint32_t width = 3000, bool trailing = false,
              uint32_t trailingMs = 0);
  // Feeds the frames (one state mean each) and runs the decoder on each.
  void feed(const std::vector<uint16_t>& states);
  // The best score of a left-to-right pass through `states` for the frames
  // (each state held one frame or more), from the scorer's own scores.
  int32_t oracle(const std::vector<uint16_t>& frames, const std::vector<uint16_t>& states);
  static std::vector<uint16_t> run(std::initializer_list<std::pair<uint16_t, int>> runs);
  // The accepted paths of the event-9 result, best first.
  std::vector<TreeResultEntry> results() const;

  std::vector<TosParamRow> params_ = {{4, 0, 15, kFeatureBytes}, {7, 0, 2, kFeatureBytes}, {8, 0, 2, 1},
                                      {0xFF, 0, 0, 0}};
  std::vector<int32_t> offered_;  // payloads of event 13, in order
  std::function<bool(int32_t)> accept_ = [](int32_t) { return true; };
  // The instances that build the trees.
  std::list<RecognizerInstance> builders_;
  std::list<std::vector<uint8_t>> images_;
  CtxContextHandle context_{nullptr, 1, nullptr, {}, 0};
};

}  // namespace tdtest
