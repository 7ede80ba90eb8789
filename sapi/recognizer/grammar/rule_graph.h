#pragma once
// The graph of one SAPI rule as the server reads it through the site:
// every state reachable from the rule's initial state with its
// transitions, and the rule's transition list (its word, text-buffer and
// wildcard transitions, each a transition entry in the order the walk met
// them). A state handle whose low 16 bits are 0 is the rule's end and has
// no record.
//
// The walk keeps its own stack, so a rule of a long chain of states does
// not exhaust the thread's. After it, a state is initial when the initial
// state reaches it through epsilon transitions alone, and final when it
// reaches the end that way: each flag is the whole epsilon closure, whatever
// order the walk met the states in.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/sapi/sapi_sr_engine.h"
#include "recognizer/api/parser/sapi5_word_values.h"

inline constexpr bool IsRuleEnd(uint32_t state) { return (state & 0xFFFFu) == 0; }

struct RuleArc {
  uint8_t type;         // SPTRANSITIONTYPE: epsilon, rule, word, text buffer or wildcard
  uint32_t target;      // the referenced rule, the word, or the text buffer's grammar cookie
  uint32_t entry;       // the transition entry of a word, text-buffer or wildcard arc
  uint32_t next;        // the next state's handle
  SPTRANSITIONID id;
  int8_t requiredConfidence;
};

struct RuleState {
  uint32_t handle;
  uint32_t firstArc;  // into RuleGraph::arcs
  uint32_t arcCount;
  bool initial;
  bool final;
};

struct RuleGraph {
  std::vector<RuleState> states;  // in the order the walk met them; the initial state first
  std::vector<RuleArc> arcs;      // each state's in the site's order
  std::vector<sapi5::TransitionEntry> transitions;
  std::unordered_map<uint32_t, uint32_t> index;  // state handle -> states

  // The record of a state handle, or null (the end, or a state not met).
  const RuleState* find(uint32_t handle) const {
    const auto it = index.find(handle);
    return it == index.end() ? nullptr : &states[it->second];
  }
};

// Reads the rule's states from the site. A failure of GetStateInfo ends the
// walk with its result; a dictation or unknown special transition gives
// E_INVALIDARG, a state answer whose counts exceed its transitions E_FAIL.
// Throws std::bad_alloc when memory runs out.
HRESULT WalkSapiRuleStates(ISpSREngineSite* site, SPSTATEHANDLE initial, RuleGraph* graph);
