// What a state does with an event it does not handle itself.
#include "sapi/recognizer/states/recog_state.h"

#include "sapi/recognizer/machine/recog_machine.h"

#if !QX_EDITION_CE5

HRESULT SapiRecogState::OnCreateGrammar(SapiRecogMachine&, SPGRAMMARHANDLE, CSapiGrammar** grammar) {
  *grammar = nullptr;
  return SPERR_ENGINE_BUSY;
}
HRESULT SapiRecogState::OnDeleteGrammar(SapiRecogMachine&, CSapiGrammar*) { return SPERR_ENGINE_BUSY; }
HRESULT SapiRecogState::SetGrammarState(SapiRecogMachine& machine, CSapiGrammar*, SPGRAMMARSTATE) {
  machine.SetGrammarStateCore();
  return S_OK;
}
HRESULT SapiRecogState::WordNotify(SapiRecogMachine&) { return SPERR_ENGINE_BUSY; }
HRESULT SapiRecogState::RuleNotify(SapiRecogMachine&, SPCFGNOTIFY, uint32_t, const SPRULEENTRY*) {
  return SPERR_ENGINE_BUSY;
}
HRESULT SapiRecogState::Synchronize(SapiRecogMachine&) { return SPERR_ENGINE_BUSY; }
HRESULT SapiRecogState::ProcessAudio(SapiRecogMachine&, const void*, uint32_t, bool) { return SPERR_ENGINE_BUSY; }
HRESULT SapiRecogState::StreamEnd(SapiRecogMachine&) { return SPERR_ENGINE_BUSY; }
HRESULT SapiRecogState::StreamStart(SapiRecogMachine&, bool) { return SPERR_ENGINE_BUSY; }
HRESULT SapiRecogState::SpeechStart(SapiRecogMachine&, uint64_t) { return S_OK; }
HRESULT SapiRecogState::SpeechEnd(SapiRecogMachine&, uint64_t) { return S_OK; }
HRESULT SapiRecogState::ResultSent(SapiRecogMachine&) { return E_FAIL; }
#endif  // !QX_EDITION_CE5
