// The states of a recognized stream: Sleep (listening for speech),
// Recognizing (speech has started) and Result (the end of speech or of the
// audio was reached). The handlers the CE 5 edition answers otherwise are
// in recog_states_ce5.cpp.
#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/states/recog_state.h"

// Carries a running stream through its utterances. Sleep waits for SpeechStart, which leads to
// Recognizing; SpeechEnd or the last audio block leads to Result; ResultSent restarts the audio
// and returns to Sleep for the next utterance. StreamEnd stops the stream and goes to Mute from
// each of the three. A rule change stops the audio, applies the grammars and then resumes, and
// Recognizing passes several events to Sleep's handlers, so that speech in progress is given up.
SapiRecogStateSleep* SapiRecogStateSleep::Instance() {
  static SapiRecogStateSleep state;
  return &state;
}

HRESULT SapiRecogStateSleep::OnCreateGrammar(SapiRecogMachine& m, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) {
  *grammar = nullptr;
  // The caller's pointer is cleared beforehand because a failed stop returns without calling
  // AddGrammar. The whole stream is stopped, not just the front end, so after success audio is
  // ignored until the next StreamStart.
  HRESULT hr = m.StopStream();
  if (SUCCEEDED(hr)) hr = m.AddGrammar(handle, grammar);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateSleep::WordNotify(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateSleep::Synchronize(SapiRecogMachine& m) { return m.ReportSynchronize(); }
HRESULT SapiRecogStateSleep::StreamEnd(SapiRecogMachine& m) {
  const HRESULT hr = m.StopStream();
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateSleep::SpeechStart(SapiRecogMachine& m, uint64_t position) {
  // The runtime's answers to the two events do not stop the recognition.
  m.Engine()->AddEvent(SPEI_SOUND_START, position);
  // Set whatever AddEvent answered; SpeechEnd clears it again.
  m.MarkSoundStarted(true);
  m.Engine()->AddEvent(SPEI_PHRASE_START, position);
  m.MarkPhraseStarted(position);
  m.SetState(SapiRecogStateRecognizing::Instance());
  return S_OK;
}

SapiRecogStateRecognizing* SapiRecogStateRecognizing::Instance() {
  static SapiRecogStateRecognizing state;
  return &state;
}

HRESULT SapiRecogStateRecognizing::OnCreateGrammar(SapiRecogMachine& m, SPGRAMMARHANDLE handle,
                                                   CSapiGrammar** grammar) {
  return SapiRecogStateSleep::Instance()->OnCreateGrammar(m, handle, grammar);
}
// Where this ends depends on the edition: Empty or Mute in CE 5, Sleep or EmptySleep in CE 6.
HRESULT SapiRecogStateRecognizing::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  return SapiRecogStateSleep::Instance()->OnDeleteGrammar(m, grammar);
}
HRESULT SapiRecogStateRecognizing::WordNotify(SapiRecogMachine&) { return S_OK; }
// The runtime is not synchronised while speech is in progress.
HRESULT SapiRecogStateRecognizing::Synchronize(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateRecognizing::ProcessAudio(SapiRecogMachine& m, const void* data, uint32_t bytes, bool last) {
  const HRESULT hr = m.SupplyAudio(data, bytes, last);
  // Only a last block that was supplied successfully ends the utterance; after a failure the state
  // stays Recognizing.
  if (SUCCEEDED(hr) && last) m.SetState(SapiRecogStateResult::Instance());
  return hr;
}
HRESULT SapiRecogStateRecognizing::StreamEnd(SapiRecogMachine& m) {
  return SapiRecogStateSleep::Instance()->StreamEnd(m);
}
// The new-stream flag is ignored: the running stream goes on with a restarted front end, and the
// state stays Recognizing.
HRESULT SapiRecogStateRecognizing::StreamStart(SapiRecogMachine& m, bool) {
  // The front end is running: it is stopped first, since a running front
  // end refuses to start.
  const HRESULT hr = m.StopAudio();
  return SUCCEEDED(hr) ? m.RestartAudio() : hr;
}
HRESULT SapiRecogStateRecognizing::SpeechEnd(SapiRecogMachine& m, uint64_t position) {
  const HRESULT hr = m.Engine()->AddEvent(SPEI_SOUND_END, position);
  // Unlike the start events, a refused end event counts: the sound stays marked as started and the
  // state stays Recognizing.
  if (FAILED(hr)) return hr;
  m.MarkSoundStarted(false);
  m.SetState(SapiRecogStateResult::Instance());
  return hr;
}

SapiRecogStateResult* SapiRecogStateResult::Instance() {
  static SapiRecogStateResult state;
  return &state;
}

// Succeeds without reporting to the runtime; reports resume once the machine is back in Sleep or
// Mute.
HRESULT SapiRecogStateResult::Synchronize(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateResult::StreamEnd(SapiRecogMachine& m) {
  HRESULT hr = m.RestartAudio();
  if (SUCCEEDED(hr)) hr = m.StopStream();
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}
// The only state that accepts this event; in the others the base class answers E_FAIL.
HRESULT SapiRecogStateResult::ResultSent(SapiRecogMachine& m) {
  const HRESULT hr = m.RestartAudio();
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}

#if !QX_EDITION_CE5
namespace {

// The state after a change of rules or grammar states while the stream
// runs: listening again when something is recognizable, else ignoring the
// audio.
HRESULT resumeOrIgnore(SapiRecogMachine& m) {
  // Callers must have stopped the audio already: this branch leaves it stopped, and the other one
  // restarts it. Deactivating the only active rule leads here to EmptySleep; deactivating one of
  // two, with an enabled grammar, leads to Sleep.
  if (!m.IsRecognizable()) {
    m.SetState(SapiRecogStateEmptySleep::Instance());
    return S_OK;
  }
  const HRESULT hr = m.RestartAudio();
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}

}  // namespace

HRESULT SapiRecogStateSleep::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  // Tested before the removal, so it describes the grammars as they still stand. This is the usual
  // way through for EmptySleep, which passes its deletions here.
  if (!m.IsRecognizable()) {
    const HRESULT hr = m.RemoveGrammar(grammar);
    if (SUCCEEDED(hr)) m.SetState(SapiRecogStateEmptySleep::Instance());
    return hr;
  }
  HRESULT hr = m.StopAudio();
  if (SUCCEEDED(hr)) hr = m.RemoveGrammar(grammar);
  if (SUCCEEDED(hr)) hr = m.ApplyGrammars();
  if (SUCCEEDED(hr)) hr = m.RestartAudio();
  // Not redundant: Recognizing calls this handler too, and must fall back to listening.
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}

HRESULT SapiRecogStateSleep::SetGrammarState(SapiRecogMachine& m, CSapiGrammar*, SPGRAMMARSTATE) {
  HRESULT hr = m.StopAudio();
  if (SUCCEEDED(hr)) {
    // Released only once the front end has stopped, and before the grammars are applied again.
    m.ReleaseContext();
    hr = m.ApplyGrammars();
  }
  return SUCCEEDED(hr) ? resumeOrIgnore(m) : hr;
}

HRESULT SapiRecogStateSleep::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                        const SPRULEENTRY* rules) {
  HRESULT hr = m.StopAudio();
  // The rules are noted before ApplyGrammars so that it works from the changed list; a failure at
  // any step skips the rest and keeps the state.
  if (SUCCEEDED(hr)) hr = m.NotifyRules(action, count, rules);
  if (SUCCEEDED(hr)) hr = m.ApplyGrammars();
  return SUCCEEDED(hr) ? resumeOrIgnore(m) : hr;
}

HRESULT SapiRecogStateSleep::ProcessAudio(SapiRecogMachine& m, const void* data, uint32_t bytes, bool last) {
  const HRESULT hr = m.SupplyAudio(data, bytes, last);
  // The last block ends listening, whatever became of it.
  if (last) m.SetState(SapiRecogStateResult::Instance());
  return hr;
}

// On success the state is Sleep or EmptySleep, so a new SpeechStart is needed before anything is
// recognized again.
HRESULT SapiRecogStateRecognizing::SetGrammarState(SapiRecogMachine& m, CSapiGrammar*, SPGRAMMARSTATE) {
  HRESULT hr = m.StopAudio();
  if (SUCCEEDED(hr)) hr = m.SetGrammarStateCore();
  if (SUCCEEDED(hr)) hr = m.ApplyGrammars();
  return SUCCEEDED(hr) ? resumeOrIgnore(m) : hr;
}

HRESULT SapiRecogStateRecognizing::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                              const SPRULEENTRY* rules) {
  return SapiRecogStateSleep::Instance()->RuleNotify(m, action, count, rules);
}
#endif  // !QX_EDITION_CE5
