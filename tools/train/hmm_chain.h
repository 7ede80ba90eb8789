#pragma once
// The left-to-right chain of an utterance that the aligner walks: units
// (a phone, the silence, a pause) one after the other, each a run of model
// states that every frame either stays in or leaves for the next. A unit
// marked optional may be skipped whole, as a pause between words may.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace train {

struct ChainUnit {
  std::vector<uint32_t> states;  // model states in order, at least one
  bool optional = false;
  uint32_t label = 0;            // the caller's name for the unit (a phone number)
};

struct Chain {
  std::vector<ChainUnit> units;
};

// The phones of each word with three states each (phone p owns states
// 3p, 3p + 1, 3p + 2, counted after the silence's), silence before and
// after, and an optional pause (the silence's states) between words.
struct PhoneChainLayout {
  uint32_t statesPerPhone = 3;
  std::vector<uint32_t> silenceStates = {0, 1, 2};
  uint32_t firstPhoneState = 3;
  uint32_t silenceLabel = 0xFFFFFFFF;
  bool pausesBetweenWords = true;
};
Chain phoneChain(const std::vector<std::vector<uint32_t>>& wordPhones, const PhoneChainLayout& layout = {});

}  // namespace train
