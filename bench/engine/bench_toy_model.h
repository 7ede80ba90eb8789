#pragma once
// The small language data and word network of the recognizer benchmarks:
// 23 one-component states over one-byte features (state s scores best on the
// byte 11 s; silence is state 5), and a network of start and end entries of
// silence with the words "a" (11 13) and "b b" (20 21) between them.
#include <cstdint>

#include "tools/fixtures/samples.h"

namespace bench {

constexpr uint16_t kToySilence = 5;
inline uint8_t toyMeanOf(uint16_t state) { return uint8_t(11 * state); }

inline fixtures::LangDataDesc toyLanguage() {
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU bench");
  d.rate = {{16000, 160}};
  d.units = fixtures::sampleUnitTables();
  fixtures::Acoustic a;
  a.featureLength = 1;
  a.groups = {{0}};
  a.entries = {{0}, {0}, {0}};
  a.entryFlags = {0, 0, 0};
  a.extraStates = 20;
  a.words[6] = 2;
  for (uint16_t s = 0; s < 23; ++s) a.mixtures.push_back({{0, {toyMeanOf(s)}}});
  d.acoustic = a;
  return d;
}

inline fixtures::ContextImageDesc toyNetwork() {
  fixtures::ContextImageDesc d;
  d.language = fixtures::languageBlock("ENU bench");
  d.entries = {{1, {{2, kToySilence}}, {2, 3}},
               {2, {{2, kToySilence}}, {}},
               {128, {{1, 0}}, {1, 3}},
               {128, {{1, 1, 1}}, {1}}};
  return d;
}

}  // namespace bench
