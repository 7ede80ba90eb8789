#pragma once
// The small language data and word network of the recognizer benchmarks:
// the fixtures' toy model (tools/fixtures/samples.h), 23 one-component states
// over one-byte features (state s scores best on the byte 11 s; silence is
// state 5), and a network of start and end entries of silence with the words
// "a" (11 13) and "b b" (20 21) between them.
#include <cstdint>

#include "tools/fixtures/samples.h"

namespace bench {

constexpr uint16_t kToySilence = fixtures::kToySilence;
inline uint8_t toyMeanOf(uint16_t state) { return fixtures::toyMeanOf(state); }

inline fixtures::LangDataDesc toyLanguage() { return fixtures::toyLangData("ENU bench"); }
inline fixtures::ContextImageDesc toyNetwork() { return fixtures::toyWordNetwork("ENU bench"); }

}  // namespace bench
