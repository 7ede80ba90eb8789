#pragma once
// The language data the network tests build from.
#include "tools/fixtures/samples.h"

namespace nettest {

inline constexpr uint16_t kGarbage = 2;

// Sample units a (0), b (1) and c (2, a stop node); neutral unit 3, pause
// unit a. Bracketed with the neutral unit: "a" is 11 13, "b b" is 20 21,
// "a a b b" is 11 12 12 10 13 22 21. 23 model states, 3 entries.
inline fixtures::LangDataDesc language() {
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.units = fixtures::sampleUnitTables();
  fixtures::Acoustic a;
  a.groups = {{0}};
  a.entries = {{0}, {0}, {0}};
  a.entryFlags = {0, 0, 0};
  a.extraStates = 20;
  a.words[6] = kGarbage;
  d.acoustic = a;
  return d;
}

}  // namespace nettest
