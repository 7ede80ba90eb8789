// The five states of the CE 5 edition's machine. Only the active-rule list
// decides whether a stream is recognized (Mute's StreamStart); nothing else
// tests what is recognizable, and grammar state changes never move the
// machine.
#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/states/recog_state.h"

#if QX_EDITION_CE5

// What a state does not handle fails; speech events do nothing.
HRESULT SapiRecogState::OnCreateGrammar(SapiRecogMachine&, SPGRAMMARHANDLE, CSapiGrammar** grammar) {
  *grammar = nullptr;
  return E_FAIL;
}
HRESULT SapiRecogState::OnDeleteGrammar(SapiRecogMachine&, CSapiGrammar*) { return E_FAIL; }
HRESULT SapiRecogState::WordNotify(SapiRecogMachine&) { return E_FAIL; }
HRESULT SapiRecogState::RuleNotify(SapiRecogMachine&, SPCFGNOTIFY, uint32_t, const SPRULEENTRY*) { return E_FAIL; }
HRESULT SapiRecogState::Synchronize(SapiRecogMachine&) { return E_FAIL; }
HRESULT SapiRecogState::ProcessAudio(SapiRecogMachine&, const void*, uint32_t, bool) { return E_FAIL; }
HRESULT SapiRecogState::StreamEnd(SapiRecogMachine&) { return E_FAIL; }
HRESULT SapiRecogState::StreamStart(SapiRecogMachine&, bool) { return E_FAIL; }
HRESULT SapiRecogState::SpeechStart(SapiRecogMachine&, uint64_t) { return S_OK; }
HRESULT SapiRecogState::SpeechEnd(SapiRecogMachine&, uint64_t) { return S_OK; }
HRESULT SapiRecogState::ResultSent(SapiRecogMachine&) { return E_FAIL; }

// --- Empty: no grammar ---------------------------------------------------------

SapiRecogStateEmpty* SapiRecogStateEmpty::Instance() {
  static SapiRecogStateEmpty state;
  return &state;
}

HRESULT SapiRecogStateEmpty::OnCreateGrammar(SapiRecogMachine& m, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) {
  const HRESULT hr = m.AddGrammar(handle, grammar);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateEmpty::Synchronize(SapiRecogMachine& m) { return m.ReportSynchronize(); }
HRESULT SapiRecogStateEmpty::ProcessAudio(SapiRecogMachine&, const void*, uint32_t, bool) { return S_OK; }
HRESULT SapiRecogStateEmpty::StreamEnd(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateEmpty::StreamStart(SapiRecogMachine&, bool) { return S_OK; }

// --- Mute: grammars, no recognized stream ---------------------------------------

SapiRecogStateMute* SapiRecogStateMute::Instance() {
  static SapiRecogStateMute state;
  return &state;
}

HRESULT SapiRecogStateMute::OnCreateGrammar(SapiRecogMachine& m, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) {
  return m.AddGrammar(handle, grammar);
}
HRESULT SapiRecogStateMute::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  const HRESULT hr = m.RemoveGrammar(grammar);
  if (SUCCEEDED(hr) && m.Grammars().empty()) m.SetState(SapiRecogStateEmpty::Instance());
  return hr;
}
HRESULT SapiRecogStateMute::WordNotify(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateMute::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                       const SPRULEENTRY* rules) {
  return m.NotifyRules(action, count, rules);
}
HRESULT SapiRecogStateMute::Synchronize(SapiRecogMachine& m) { return m.ReportSynchronize(); }
HRESULT SapiRecogStateMute::ProcessAudio(SapiRecogMachine&, const void*, uint32_t, bool) { return S_OK; }
HRESULT SapiRecogStateMute::StreamEnd(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateMute::StreamStart(SapiRecogMachine& m, bool newStream) {
  if (m.ActiveRules().empty()) return S_OK;
  HRESULT hr = m.ApplyGrammars();
  if (SUCCEEDED(hr)) hr = m.StartStream(newStream);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}

// --- Sleep: a stream runs, listening for speech ----------------------------------

SapiRecogStateSleep* SapiRecogStateSleep::Instance() {
  static SapiRecogStateSleep state;
  return &state;
}

HRESULT SapiRecogStateSleep::OnCreateGrammar(SapiRecogMachine& m, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) {
  *grammar = nullptr;
  HRESULT hr = m.StopStream();
  if (SUCCEEDED(hr)) hr = m.AddGrammar(handle, grammar);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateSleep::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  HRESULT hr = m.StopStream();
  if (SUCCEEDED(hr)) hr = m.RemoveGrammar(grammar);
  if (SUCCEEDED(hr))
    m.SetState(m.Grammars().empty() ? static_cast<SapiRecogState*>(SapiRecogStateEmpty::Instance())
                                    : SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateSleep::WordNotify(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateSleep::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                        const SPRULEENTRY* rules) {
  HRESULT hr = m.StopAudio();
  if (SUCCEEDED(hr)) hr = m.NotifyRules(action, count, rules);
  if (SUCCEEDED(hr)) hr = m.ApplyGrammars();
  if (SUCCEEDED(hr)) hr = m.RestartAudio();
  return hr;
}
HRESULT SapiRecogStateSleep::Synchronize(SapiRecogMachine& m) { return m.ReportSynchronize(); }
HRESULT SapiRecogStateSleep::ProcessAudio(SapiRecogMachine& m, const void* data, uint32_t bytes, bool last) {
  const HRESULT hr = m.SupplyAudio(data, bytes, last);
  if (SUCCEEDED(hr) && last) m.SetState(SapiRecogStateResult::Instance());
  return hr;
}
HRESULT SapiRecogStateSleep::StreamEnd(SapiRecogMachine& m) {
  const HRESULT hr = m.StopStream();
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateSleep::SpeechStart(SapiRecogMachine& m, uint64_t position) {
  m.Engine()->AddEvent(SPEI_SOUND_START, position);
  m.MarkSoundStarted(true);
  m.Engine()->AddEvent(SPEI_PHRASE_START, position);
  m.MarkPhraseStarted(position);
  m.SetState(SapiRecogStateRecognizing::Instance());
  return S_OK;
}

// --- Recognizing: speech has started ---------------------------------------------

SapiRecogStateRecognizing* SapiRecogStateRecognizing::Instance() {
  static SapiRecogStateRecognizing state;
  return &state;
}

HRESULT SapiRecogStateRecognizing::OnCreateGrammar(SapiRecogMachine& m, SPGRAMMARHANDLE handle,
                                                   CSapiGrammar** grammar) {
  return SapiRecogStateSleep::Instance()->OnCreateGrammar(m, handle, grammar);
}
HRESULT SapiRecogStateRecognizing::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  return SapiRecogStateSleep::Instance()->OnDeleteGrammar(m, grammar);
}
HRESULT SapiRecogStateRecognizing::WordNotify(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateRecognizing::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                              const SPRULEENTRY* rules) {
  const HRESULT hr = SapiRecogStateSleep::Instance()->RuleNotify(m, action, count, rules);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}
// The runtime is not synchronised while speech is in progress.
HRESULT SapiRecogStateRecognizing::Synchronize(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateRecognizing::ProcessAudio(SapiRecogMachine& m, const void* data, uint32_t bytes, bool last) {
  return SapiRecogStateSleep::Instance()->ProcessAudio(m, data, bytes, last);
}
HRESULT SapiRecogStateRecognizing::StreamEnd(SapiRecogMachine& m) {
  return SapiRecogStateSleep::Instance()->StreamEnd(m);
}
HRESULT SapiRecogStateRecognizing::StreamStart(SapiRecogMachine& m, bool) { return m.RestartAudio(); }
HRESULT SapiRecogStateRecognizing::SpeechEnd(SapiRecogMachine& m, uint64_t position) {
  m.Engine()->AddEvent(SPEI_SOUND_END, position);
  m.MarkSoundStarted(false);
  m.SetState(SapiRecogStateResult::Instance());
  return S_OK;
}

// --- Result: the end of speech or of the audio was reached ------------------------

SapiRecogStateResult* SapiRecogStateResult::Instance() {
  static SapiRecogStateResult state;
  return &state;
}

HRESULT SapiRecogStateResult::Synchronize(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateResult::StreamEnd(SapiRecogMachine& m) {
  HRESULT hr = m.RestartAudio();
  if (SUCCEEDED(hr)) hr = m.StopStream();
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateResult::ResultSent(SapiRecogMachine& m) {
  const HRESULT hr = m.RestartAudio();
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}

#endif  // QX_EDITION_CE5
