#pragma once
// An application's grammar as the runtime holds it before it has handles:
// rules, each a graph of states joined by transitions (arcs), and the words
// the word transitions name. The XML loader (grammar_xml.h) makes it; the
// recognition host (reco_host.h) gives its rules, states, transitions and
// words their handles and shows them to the engine.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sapi/sapi_sr_engine.h"

namespace sapi::host {

struct GrammarWord {
  std::u16string display;
  std::u16string lexical;
  std::vector<SPPHONEID> pronunciation;  // empty: none given; no terminating 0
};

// The state number of a rule's end.
inline constexpr int32_t kRuleEnd = -1;

struct GrammarArc {
  uint8_t type = SPTRANSEPSILON;  // SPTRANSITIONTYPE
  int32_t to = kRuleEnd;          // a state of the same rule, or kRuleEnd
  uint32_t word = 0;              // SPTRANSWORD: index into Grammar::words
  uint32_t rule = 0;              // SPTRANSRULE: index into Grammar::rules
  float weight = 1.0f;
  int8_t requiredConfidence = SP_NORMAL_CONFIDENCE;
};

struct GrammarState {
  std::vector<GrammarArc> arcs;
};

struct GrammarRule {
  std::u16string name;  // may be empty when the rule has an id
  uint32_t id = 0;
  bool topLevel = false;
  bool active = false;  // a top-level rule to listen for from the start
  bool exported = false;
  std::vector<GrammarState> states;  // state 0 is the initial one
  int line = 0, column = 0;          // where the file defines it
};

struct Grammar {
  LANGID language = 0;  // from the file, else the language the loader was given
  std::vector<GrammarRule> rules;
  std::vector<GrammarWord> words;  // each distinct word once
};

}  // namespace sapi::host
