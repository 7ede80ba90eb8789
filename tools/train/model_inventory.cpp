/*
 * Lays out mixtures as an acoustic inventory in which group, entry and mixture numbers agree for
 * every state scored each frame.
 */
#include "tools/train/model_inventory.h"

#include "tools/train/scorer_scheme.h"

namespace train {

fixtures::Acoustic scorerInventory(const std::vector<Gmm>& states, const Gmm& garbage, uint32_t featureLength,
                                   uint16_t modelKind, const std::vector<Gmm>& extra, const std::vector<Gmm>& lazy) {
  fixtures::Acoustic a;
  a.modelKind = modelKind;
  a.featureLength = featureLength;
  const uint16_t count = uint16_t(states.size() + 1 + extra.size());
  for (uint16_t s = 0; s < count; ++s) {
    a.groups.push_back({s});
    a.entries.push_back({s});
    a.entryFlags.push_back(0);
    // With 10 states, s = 10 takes the garbage and s = 11 extra[0].
    const Gmm& g = s < states.size() ? states[s] : s == states.size() ? garbage : extra[s - states.size() - 1];
    a.mixtures.push_back(scorerComponents(g));
  }
  // Appended after the loop so that the earlier mixtures keep their state numbers.
  for (const Gmm& g : lazy) a.mixtures.push_back(scorerComponents(g));
  a.extraStates = uint32_t(lazy.size());
  a.words[kGarbageEntryWord] = uint32_t(states.size());
  return a;
}

}  // namespace train
