// The handlers of the CE 5 edition's five states that differ from the CE 6
// edition's (the others are in recog_states_idle.cpp and
// recog_states_stream.cpp). Only the active-rule list decides whether a
// stream is recognized (Mute's StreamStart); nothing else tests what is
// recognizable, and grammar state changes never move the machine.
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/states/recog_state.h"

#if QX_EDITION_CE5

// --- Empty: no grammar; grammar, word and rule events fail ---------------------

HRESULT SapiRecogStateEmpty::OnDeleteGrammar(SapiRecogMachine&, CSapiGrammar*) { return E_FAIL; }
HRESULT SapiRecogStateEmpty::WordNotify(SapiRecogMachine&) { return E_FAIL; }
HRESULT SapiRecogStateEmpty::RuleNotify(SapiRecogMachine&, SPCFGNOTIFY, uint32_t, const SPRULEENTRY*) {
  return E_FAIL;
}

// --- Mute: grammars, no recognized stream ---------------------------------------

HRESULT SapiRecogStateMute::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  const HRESULT hr = m.RemoveGrammar(grammar);
  if (SUCCEEDED(hr) && m.Grammars().empty()) m.SetState(SapiRecogStateEmpty::Instance());
  return hr;
}
HRESULT SapiRecogStateMute::StreamStart(SapiRecogMachine& m, bool newStream) {
  if (m.ActiveRules().empty()) return S_OK;
  HRESULT hr = m.ApplyGrammars();
  if (SUCCEEDED(hr)) hr = m.StartStream(newStream);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}

// --- Sleep and Recognizing: a stream runs ---------------------------------------

HRESULT SapiRecogStateSleep::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  HRESULT hr = m.StopStream();
  if (SUCCEEDED(hr)) hr = m.RemoveGrammar(grammar);
  if (SUCCEEDED(hr))
    m.SetState(m.Grammars().empty() ? static_cast<SapiRecogState*>(SapiRecogStateEmpty::Instance())
                                    : SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateSleep::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                        const SPRULEENTRY* rules) {
  HRESULT hr = m.StopAudio();
  if (SUCCEEDED(hr)) hr = m.NotifyRules(action, count, rules);
  if (SUCCEEDED(hr)) hr = m.ApplyGrammars();
  if (SUCCEEDED(hr)) hr = m.RestartAudio();
  return hr;
}
HRESULT SapiRecogStateSleep::ProcessAudio(SapiRecogMachine& m, const void* data, uint32_t bytes, bool last) {
  const HRESULT hr = m.SupplyAudio(data, bytes, last);
  if (SUCCEEDED(hr) && last) m.SetState(SapiRecogStateResult::Instance());
  return hr;
}

HRESULT SapiRecogStateRecognizing::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                              const SPRULEENTRY* rules) {
  const HRESULT hr = SapiRecogStateSleep::Instance()->RuleNotify(m, action, count, rules);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}

// --- the machine's idle state, and the names of the runtime's rule actions ------

void SapiRecogMachine::SelectIdleState() {
  if (grammars_.empty()) SetState(SapiRecogStateEmpty::Instance());
  else SetState(SapiRecogStateMute::Instance());
}

const char* RuleActionName(uint32_t action) {
  switch (action) {
    case SPCFGN_ADD: return "SPCFGN_ADD";
    case SPCFGN_REMOVE: return "SPCFGN_REMOVE";
    case SPCFGN_INVALIDATE: return "SPCFGN_INVALIDATE";
    case SPCFGN_ACTIVATE: return "SPCFGN_ACTIVATE";
    case SPCFGN_DEACTIVATE: return "SPCFGN_DEACTIVATE";
    default: return "UNKNOWN";
  }
}

#endif  // QX_EDITION_CE5
