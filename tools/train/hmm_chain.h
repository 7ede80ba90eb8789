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
// A phone may repeat a state: that many chain states in a row of the one
// model state, each taking at least one frame, so the phone lasts at least
// as many frames as its repeats add up to without a parameter more.
struct PhoneChainLayout {
  uint32_t statesPerPhone = 3;
  std::vector<uint32_t> silenceStates = {0, 1, 2};
  uint32_t firstPhoneState = 3;
  uint32_t silenceLabel = 0xFFFFFFFF;
  bool pausesBetweenWords = true;
  // Per phone, how often each of its states comes in a row; a phone
  // missing here, or a state missing in its list, comes once.
  std::vector<std::vector<uint8_t>> repeats;
};

// The repeat count of a phone's state in `repeats` (1 when it is missing).
uint32_t stateRepeat(const std::vector<std::vector<uint8_t>>& repeats, uint32_t phone, uint32_t state);
Chain phoneChain(const std::vector<std::vector<uint32_t>>& wordPhones, const PhoneChainLayout& layout = {});

}  // namespace train
