#pragma once
// CSapiGrammar: the server's record of one SAPI grammar: its handle, its
// grammar state now and before the last change, and the engine grammar its
// rules are defined in (owned).
#include "sapi/recognizer/grammar/grammar_host.h"

class CSapiGrammar : public virtual CEngineObject {
 public:
  CSapiGrammar(SapiGrammarHost* host, SPGRAMMARHANDLE handle, LANGID language)
      : host_(host), handle_(handle), language_(language) {}
  ~CSapiGrammar() override;

  // Has the machine make the engine grammar; on failure one that was made
  // is closed and deleted.
  HRESULT Open() override;
  // Closes and deletes the engine grammar.
  HRESULT Close() override;

  SPGRAMMARHANDLE Handle() const { return handle_; }
  CEngineGrammar* EngineGrammar() const { return engineGrammar_; }
  SPGRAMMARSTATE State() const { return state_; }
  SPGRAMMARSTATE PreviousState() const { return previousState_; }
  // Records a new state, keeping the one it replaces.
  void ChangeState(SPGRAMMARSTATE state) {
    previousState_ = state_;
    state_ = state;
  }
  void RestoreStates(SPGRAMMARSTATE state) { state_ = previousState_ = state; }

 private:
  SapiGrammarHost* host_;
  SPGRAMMARHANDLE handle_;
  LANGID language_;
  SPGRAMMARSTATE state_ = SPGS_ENABLED;
  SPGRAMMARSTATE previousState_ = SPGS_ENABLED;
  CEngineGrammar* engineGrammar_ = nullptr;
};
