/*
 * Builds an utterance's state chain from its words' phone numbers, expanding repeated states in
 * place.
 */
#include "tools/train/hmm_chain.h"

namespace train {

uint32_t stateRepeat(const std::vector<std::vector<uint8_t>>& repeats, uint32_t phone, uint32_t state) {
  if (phone >= repeats.size() || state >= repeats[phone].size()) return 1;
  return repeats[phone][state];
}

Chain phoneChain(const std::vector<std::vector<uint32_t>>& wordPhones, const PhoneChainLayout& layout) {
  Chain c;
  const ChainUnit silence{layout.silenceStates, false, layout.silenceLabel};
  c.units.push_back(silence);
  for (size_t w = 0; w < wordPhones.size(); ++w) {
    if (w > 0 && layout.pausesBetweenWords) c.units.push_back({layout.silenceStates, true, layout.silenceLabel});
    for (uint32_t phone : wordPhones[w]) {
      ChainUnit u;
      u.label = phone;
      for (uint32_t s = 0; s < layout.statesPerPhone; ++s) {
        // With the default layout, state 1 of phone 2 is 3 + 2 * 3 + 1 = 10; a repeat of 3 puts 10
        // in the chain three times running.
        const uint32_t state = layout.firstPhoneState + phone * layout.statesPerPhone + s;
        u.states.insert(u.states.end(), stateRepeat(layout.repeats, phone, s), state);
      }
      c.units.push_back(u);
    }
  }
  // Not optional, like the first: without words the chain is two silences.
  c.units.push_back(silence);
  return c;
}

}  // namespace train
