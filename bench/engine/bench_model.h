#pragma once
// The language data of the engine benchmarks: 150 model states over 24-byte
// features, one group and one entry per state, random means and weights; and
// the word lists of the tree benchmarks over the sample units.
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

// Word w spelt in base 2 over units a (0) and b (1), four to seven units
// long, so the words share prefixes the way a vocabulary does.
inline std::vector<std::vector<std::vector<uint16_t>>> sampleWords(int count) {
  std::vector<std::vector<std::vector<uint16_t>>> list;
  for (int w = 0; w < count; ++w) {
    std::vector<uint16_t> units;
    const int length = 4 + w % 4;
    for (int i = 0; i < length; ++i) units.push_back(uint16_t((w * 2654435761u >> (i * 3)) & 1));
    list.push_back({units});
  }
  return list;
}

}  // namespace bench
