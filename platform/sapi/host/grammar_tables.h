#pragma once
// The grammars of a recognition host with their handles, as the engine
// sees them through its site (GetRuleInfo, GetStateInfo, GetWordInfo).
//
// Handles: grammars, rules, words, transitions and contexts take numbers
// from one counter that skips every value whose low 16 bits are 0. A state
// handle is the rule's number (1 to 65535, never reused within a host) in
// the high half and the state's number in the low half: 1, 2, ... for its
// states (the first is the initial one) and 0 for the rule's end. So only
// end states have a zero low half, and every handle fits 32 bits.
//
// Words are the host's, across grammars: the same word (language, display
// and lexical text, pronunciation) has one handle, announced to the engine
// once (WordNotify) with the first grammar that brings it.
//
// Not thread-safe: the host touches the tables on one thread at a time
// (its caller's outside streams, the stream thread inside one).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sapi/host/grammar_model.h"
#include "platform/sapi/sapi_sr_engine.h"

namespace sapi::host {

class HandleCounter {
 public:
  // false when the 32-bit values are used up.
  bool next(uint32_t* out);

 private:
  uint64_t next_ = 1;
};

class GrammarTables {
 public:
  struct Word {
    SPWORDHANDLE handle{};
    LANGID language = 0;
    std::u16string display, lexical;
    std::vector<SPPHONEID> pronunciation;  // no terminating 0
  };
  struct Transition {
    SPTRANSITIONID id{};
    uint8_t type = SPTRANSEPSILON;
    int32_t to = kRuleEnd;
    float weight = 1.0f;
    int8_t requiredConfidence = 0;
    SPRULEHANDLE target{};  // SPTRANSRULE
    SPWORDHANDLE word{};    // SPTRANSWORD
  };
  struct State {
    std::vector<Transition> transitions;  // epsilons, rule references, words, specials
    uint32_t epsilons = 0, rules = 0, words = 0, specials = 0;
  };
  struct Rule {
    SPRULEHANDLE handle{};
    uint16_t number = 0;
    SPGRAMMARHANDLE grammar{};
    std::u16string name;
    uint32_t id = 0;
    uint32_t attributes = 0;  // SPRAF_ bits; SPRAF_Active while active
    void* clientContext = nullptr;
    std::vector<State> states;
  };
  struct GrammarRecord {
    SPGRAMMARHANDLE handle{};
    LANGID language = 0;
    void* engineGrammar = nullptr;  // what OnCreateGrammar answered
    std::vector<SPRULEHANDLE> rules;  // in the file's order
  };
  // Where a transition is.
  struct Place {
    Rule* rule = nullptr;
    uint32_t state = 0;
    uint32_t index = 0;
  };

  HandleCounter& counter() { return counter_; }

  // Gives the grammar and everything in it handles. Words the tables did
  // not have yet are appended to `newWords`. E_OUTOFMEMORY when handles or
  // rule numbers run out (nothing is kept then).
  HRESULT attach(const Grammar& grammar, SPGRAMMARHANDLE* out, std::vector<SPWORDHANDLE>* newWords);
  void detach(SPGRAMMARHANDLE grammar);

  GrammarRecord* grammar(SPGRAMMARHANDLE handle);
  Rule* rule(SPRULEHANDLE handle);
  Rule* ruleByName(SPGRAMMARHANDLE grammar, std::u16string_view name);
  const Word* word(SPWORDHANDLE handle) const;
  bool transition(SPTRANSITIONID id, Place* out);
  // The rule whose states a state handle names and the state's index
  // (kRuleEnd for its end); null for a handle that names none.
  Rule* ruleOfState(SPSTATEHANDLE handle, int32_t* state);
  static SPSTATEHANDLE stateHandle(const Rule& rule, int32_t state);

  // What the site answers; E_INVALIDARG for a handle the tables do not
  // have, E_OUTOFMEMORY when task memory runs out.
  SPRULEENTRY entry(const Rule& rule) const;
  HRESULT ruleInfo(SPRULEENTRY* entry);
  HRESULT stateInfo(SPSTATEHANDLE state, SPSTATEINFO* info);
  HRESULT wordInfo(SPWORDENTRY* word, SPWORDINFOOPT options) const;

 private:
  HandleCounter counter_;
  uint32_t nextRuleNumber_ = 1;
  std::map<uint32_t, GrammarRecord> grammars_;
  std::map<uint32_t, std::unique_ptr<Rule>> rules_;
  std::vector<Rule*> byNumber_ = std::vector<Rule*>(65536, nullptr);
  std::unordered_map<uint32_t, Place> transitions_;
  std::map<uint32_t, Word> words_;
  std::map<std::tuple<LANGID, std::u16string, std::u16string, std::vector<SPPHONEID>>, SPWORDHANDLE> wordKeys_;
};

}  // namespace sapi::host
