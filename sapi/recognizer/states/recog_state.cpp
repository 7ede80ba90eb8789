// What a state does with an event it does not handle itself.
#include "sapi/recognizer/states/recog_state.h"

#include "sapi/recognizer/machine/recog_machine.h"

namespace {

// What the grammar, word, rule, synchronisation, audio and stream events
// answer in a state that does not handle them.
#if QX_EDITION_CE5
constexpr HRESULT kUnhandled = E_FAIL;
#else
constexpr HRESULT kUnhandled = SPERR_ENGINE_BUSY;
#endif

}  // namespace

HRESULT SapiRecogState::OnCreateGrammar(SapiRecogMachine&, SPGRAMMARHANDLE, CSapiGrammar** grammar) {
  *grammar = nullptr;
  return kUnhandled;
}
HRESULT SapiRecogState::OnDeleteGrammar(SapiRecogMachine&, CSapiGrammar*) { return kUnhandled; }
#if !QX_EDITION_CE5
HRESULT SapiRecogState::SetGrammarState(SapiRecogMachine& machine, CSapiGrammar*, SPGRAMMARSTATE) {
  machine.SetGrammarStateCore();
  return S_OK;
}
#endif
HRESULT SapiRecogState::WordNotify(SapiRecogMachine&) { return kUnhandled; }
HRESULT SapiRecogState::RuleNotify(SapiRecogMachine&, SPCFGNOTIFY, uint32_t, const SPRULEENTRY*) {
  return kUnhandled;
}
HRESULT SapiRecogState::Synchronize(SapiRecogMachine&) { return kUnhandled; }
HRESULT SapiRecogState::ProcessAudio(SapiRecogMachine&, const void*, uint32_t, bool) { return kUnhandled; }
HRESULT SapiRecogState::StreamEnd(SapiRecogMachine&) { return kUnhandled; }
HRESULT SapiRecogState::StreamStart(SapiRecogMachine&, bool) { return kUnhandled; }
HRESULT SapiRecogState::SpeechStart(SapiRecogMachine&, uint64_t) { return S_OK; }
HRESULT SapiRecogState::SpeechEnd(SapiRecogMachine&, uint64_t) { return S_OK; }
HRESULT SapiRecogState::ResultSent(SapiRecogMachine&) { return E_FAIL; }
