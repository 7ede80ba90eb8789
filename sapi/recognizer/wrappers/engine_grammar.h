#pragma once
// CEngineGrammar: one grammar object of the recognizer library (its Grm
// interface), the engine's side of one SAPI grammar. It keeps the SAPI
// grammar state the machine builds contexts from, defines and clears the
// rules the server converts, and deletes the grammar object at Close.
#include <cstdint>

#include "platform/sapi/sapi_sr_engine.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/api/parser/sapi5_grammar_desc.h"
#include "sapi/recognizer/wrappers/engine_object.h"

// Error numbers the server does not count as failures: a word without a
// usable pronunciation when a rule is defined (the engine transcribes it
// itself or leaves it out), a rule that is not there when it is cleared.
inline constexpr uint32_t kWordWithoutPronunciation = 0x1457;
inline constexpr uint32_t kRuleNotFound = 0x1402;

class CEngineGrammar : public virtual CEngineObject {
 public:
  // Takes over the grammar object behind the Grm interface.
  explicit CEngineGrammar(const void* grm) : grm_(grm) {}
  // A grammar object that Close did not delete goes with the wrapper.
  ~CEngineGrammar() override;

  virtual uint32_t Reserved() { return 0; }
  // Defines (or redefines) the rule from its description, with the lexicon
  // (a Lex interface) for words without pronunciation; ruleFlags 1 makes it
  // a top-level rule.
  virtual HRESULT DefineRule(const void* lexicon, const char16_t* name, const Sapi5GrammarDesc* description,
                             uint32_t ruleFlags);
  HRESULT ClearRule(const char16_t* name);

  // Deletes the grammar object.
  HRESULT Close() override;

  const void* Grm() const { return grm_; }
  SPGRAMMARSTATE State() const { return state_; }
  void SetState(SPGRAMMARSTATE state) { state_ = state; }

 private:
  const GrmIface& Table() const { return *ooc::interfaceTable<GrmIface>(grm_); }
  void* Object() const { return ooc::interfaceObject<GrmIface>(grm_); }

  SPGRAMMARSTATE state_ = SPGS_ENABLED;
  const void* grm_;
};
