#pragma once
// A recognizer-like graph for the word-network decoder: the owner, the
// scorer (1) and the decoder (2) reading the flag queue 8 and the feature
// queue 7 that the owner writes, made by the recognizer's module factory; a
// state table that hands the decoder's events to the test (which answers
// event 13 with its accept rule); language data whose model states have one
// component each, so that a feature byte equal to a state's mean makes that
// state the best; and small hand-built word networks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "recognizer/engine/asrspill/asrspill_module_factory.h"
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/networks/word_network.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"
#include "tests/recognizer/engine/scorer/scorer_fixture.h"

namespace wntest {

// Model states and their means: silence, A, B, C (close to B), D, and a
// boundary state far from every other.
enum : uint16_t { kSil = 1, kA = 2, kB = 3, kC = 4, kD = 5, kEdge = 6 };
inline constexpr uint8_t kMeans[] = {0, 10, 60, 120, 132, 180, 250};

struct Pron {
  Pron(std::vector<uint16_t> s, std::vector<bool> h = {}) : states(std::move(s)), historyPoints(std::move(h)) {}
  std::vector<uint16_t> states;
  std::vector<bool> historyPoints;  // per state; empty: none
};
struct Entry {
  uint16_t flags;  // 1 start, 2 end, 0x80 activatable
  std::vector<Pron> prons;
  std::vector<uint32_t> successors;
  int16_t cost = 0;
};

// A word network with its own arrays. Kind 1 networks end every
// pronunciation with the boundary element kEdge.
struct Net {
  WordNetwork net{};
  std::vector<uint16_t> flags, elements;
  std::vector<int16_t> costs;
  std::vector<uint32_t> successors, prons;
  std::vector<uint8_t> bitmap;
  std::vector<uint32_t> lastOf;  // per entry: its first pronunciation's last element

  Net(uint32_t kind, const std::vector<Entry>& entries) {
    const uint32_t n = uint32_t(entries.size());
    successors.assign(n + 1, 0);
    prons.assign(n + 1, 0);
    for (uint32_t e = 0; e < n; ++e) {
      const Entry& en = entries[e];
      flags.push_back(en.flags);
      costs.push_back(en.cost);
      successors[e] = uint32_t(successors.size());
      for (uint32_t s : en.successors) successors.push_back(s);
      prons[e] = uint32_t(prons.size());
      lastOf.push_back(0);
      for (size_t p = 0; p < en.prons.size(); ++p) {
        const Pron& pr = en.prons[p];
        prons.push_back(uint32_t(elements.size()));
        std::vector<uint16_t> states = pr.states;
        if (kind == kWordNetFirstPass) states.push_back(kEdge);
        for (size_t i = 0; i < states.size(); ++i) {
          uint16_t x = uint16_t(states[i] << kWordNetStateShift);
          if (i < pr.historyPoints.size() && pr.historyPoints[i]) x |= kWordNetHistoryBit;
          if (i + 1 == states.size()) {
            x |= kWordNetEndBit;
            if (p == 0) lastOf[e] = uint32_t(elements.size());
          }
          elements.push_back(x);
        }
        elements.push_back(uint16_t(e & 0xFFFF));
        elements.push_back(uint16_t(e >> 16));
      }
    }
    successors[n] = uint32_t(successors.size());
    prons[n] = uint32_t(prons.size());
    bitmap.assign((n + 7) / 8, 0);
    for (uint32_t e = 0; e < n; ++e) bitmap[e / 8] |= uint8_t(0x80 >> (e % 8));
    net = {kind, n, uint32_t(elements.size()), flags.data(), elements.data(), costs.data(), successors.data(),
           prons.data(), bitmap.data()};
  }
};

struct Event {
  uint8_t event;
  TosArg data, arg;
};

class DecoderTest : public qtest::PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  TosModule* decoder() { return tos_GetModule(&owner_.system, 2); }
  void* scorer() { return tos_GetModule(&owner_.system, 1); }
  int send(uint8_t message, TosArg data = 0, TosArg arg = 0) {
    return asrspill_Decoder2Message(decoder(), message, data, arg);
  }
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
  std::vector<Event> eventsOf(uint8_t event) const;
  const Decoder2Result* result() const;

 public:
  // The state table's action for every decoder event.
  int onEvent(uint8_t event, TosArg data, TosArg arg);

 protected:


 public:
  struct Owner {
    TosSystem system{};  // first: the owner is its system
    TosQueue* features = nullptr;
    TosQueue* flags = nullptr;
    DecoderTest* test = nullptr;
  } owner_;

 protected:
  TosCallbacks callbacks_{};
  std::vector<TosParamRow> params_ = {{2, 0, 15, 1}, {7, 0, 2, 1}, {8, 0, 2, 1}, {0xFF, 0, 0, 0}};
  std::vector<uint8_t> block_;
  LangData* ld_ = nullptr;
  ScoringInterface scoring_{};
  std::vector<Event> events_;
  std::function<bool(const PathItem*)> accept_ = [](const PathItem*) { return true; };
  std::vector<std::vector<std::pair<int32_t, uint32_t>>> candidates_;  // {element, end frame} per item
};

// A path as {element, end frame} per item.
std::vector<std::pair<int32_t, uint32_t>> itemsOf(const PathItem* first);

}  // namespace wntest
