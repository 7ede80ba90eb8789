#pragma once
// CSapiRule: one converted SAPI rule. It owns the rule's transition
// entries, which the engine grammar's words name through the machine's
// word values for as long as the rule is defined, and knows the name the
// rule is defined under ("<R%x>" of its handle).
#include <cstdint>

#include "recognizer/api/parser/sapi5_word_values.h"
#include "sapi/recognizer/grammar/rule_names.h"
#include "sapi/recognizer/wrappers/engine_grammar.h"

class CSapiRule : public virtual CEngineObject {
 public:
  // Takes the entries (plat::crtMalloc memory), whose word values begin at
  // `firstValue` in `values`.
  CSapiRule(SPRULEHANDLE handle, sapi5::TransitionEntry* entries, uint32_t count, CEngineGrammar* grammar,
            sapi5::WordValueTable* values, uint32_t firstValue);
  ~CSapiRule() override;

  // Gives the word values back and frees the entries.
  HRESULT Close() override;

  SPRULEHANDLE Handle() const { return handle_; }
  const char16_t* Name() const { return name_; }
  CEngineGrammar* EngineGrammar() const { return grammar_; }
  const sapi5::TransitionEntry* Entries() const { return entries_; }
  uint32_t EntryCount() const { return count_; }
  uint32_t FirstValue() const { return firstValue_; }

 private:
  void Release();

  SPRULEHANDLE handle_;
  sapi5::TransitionEntry* entries_;
  uint32_t count_;
  CEngineGrammar* grammar_;  // not owned
  sapi5::WordValueTable* values_;
  uint32_t firstValue_;
  char16_t name_[kRuleNameUnits];
};
