#pragma once
// The language data of the engine benchmarks: 150 model states over 24-byte
// features, one group and one entry per state, random means and weights.
#include <cstdint>
#include <random>
#include <vector>

#include "tools/fixtures/langdata_writer.h"

namespace bench {

constexpr uint32_t kStates = 150;
constexpr uint32_t kFeatures = 24;

inline fixtures::Acoustic randomModel(uint16_t kind, unsigned components) {
  std::mt19937 random(7);
  fixtures::Acoustic a;
  a.modelKind = kind;
  a.featureLength = kFeatures;
  for (uint16_t s = 0; s < kStates; ++s) {
    a.groups.push_back({s});
    a.entries.push_back({s});
    a.entryFlags.push_back(0);
    std::vector<fixtures::Component> mixture;
    for (unsigned c = 0; c < components; ++c) {
      fixtures::Component k{uint8_t(random() % 16), std::vector<uint8_t>(kFeatures)};
      for (uint8_t& m : k.mean) m = uint8_t(random());
      mixture.push_back(k);
    }
    a.mixtures.push_back(mixture);
  }
  return a;
}

inline std::vector<uint8_t> model(uint16_t kind, unsigned components) {
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU bench");
  d.acoustic = randomModel(kind, components);
  return fixtures::writeLangData(d);
}

}  // namespace bench
