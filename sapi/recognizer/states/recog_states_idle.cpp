// The states without a recognized stream: Empty (CE 6: nothing
// recognizable; CE 5: no grammar), Mute (grammars, no stream) and, in the
// CE 6 edition, EmptySleep (a stream, nothing recognizable; its audio is
// ignored). The handlers the CE 5 edition answers otherwise are in
// recog_states_ce5.cpp.
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/states/recog_state.h"

// Answers the runtime's events while no audio is being recognized. Grammar and rule changes still
// reach the machine, so what it knows stays current, while audio blocks are dropped with S_OK.
// Empty gives way to Mute, and Mute's StreamStart is the one handler here that starts a stream and
// moves to Sleep. EmptySleep hands grammar deletion and rule changes to Sleep's handlers, which
// works because the states hold no data and act only on the machine they are passed.
SapiRecogStateEmpty* SapiRecogStateEmpty::Instance() {
  static SapiRecogStateEmpty state;
  return &state;
}

// Leaves Empty without asking what is recognizable, in both editions. That is harmless to a later
// stream, since Mute's StreamStart makes its own test before it starts anything.
HRESULT SapiRecogStateEmpty::OnCreateGrammar(SapiRecogMachine& m, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) {
  const HRESULT hr = m.AddGrammar(handle, grammar);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateEmpty::Synchronize(SapiRecogMachine& m) { return m.ReportSynchronize(); }
// Answers success so that the caller does not get the base class's kUnhandled for audio that is
// merely unwanted.
HRESULT SapiRecogStateEmpty::ProcessAudio(SapiRecogMachine&, const void*, uint32_t, bool) { return S_OK; }
HRESULT SapiRecogStateEmpty::StreamEnd(SapiRecogMachine&) { return S_OK; }
// A stream that begins here is not started later: if a rule becomes active midway, the state
// becomes Mute, which drops audio too, and recognition waits for the next StreamStart.
HRESULT SapiRecogStateEmpty::StreamStart(SapiRecogMachine&, bool) { return S_OK; }

SapiRecogStateMute* SapiRecogStateMute::Instance() {
  static SapiRecogStateMute state;
  return &state;
}

HRESULT SapiRecogStateMute::OnCreateGrammar(SapiRecogMachine& m, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) {
  return m.AddGrammar(handle, grammar);
}
HRESULT SapiRecogStateMute::WordNotify(SapiRecogMachine&) { return S_OK; }
// Stays in Mute even when the last active rule goes away. Nothing is applied here, because
// StreamStart applies the grammars itself.
HRESULT SapiRecogStateMute::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                       const SPRULEENTRY* rules) {
  return m.NotifyRules(action, count, rules);
}
HRESULT SapiRecogStateMute::Synchronize(SapiRecogMachine& m) { return m.ReportSynchronize(); }
HRESULT SapiRecogStateMute::ProcessAudio(SapiRecogMachine&, const void*, uint32_t, bool) { return S_OK; }
HRESULT SapiRecogStateMute::StreamEnd(SapiRecogMachine&) { return S_OK; }

#if !QX_EDITION_CE5
// In this edition Empty can still hold grammars, namely ones with nothing recognizable in them, so
// a deletion has real work to do.
HRESULT SapiRecogStateEmpty::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  return m.RemoveGrammar(grammar);
}
HRESULT SapiRecogStateEmpty::SetGrammarState(SapiRecogMachine& m, CSapiGrammar*, SPGRAMMARSTATE) {
  const HRESULT hr = m.SetGrammarStateCore();
  if (m.IsRecognizable()) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}
HRESULT SapiRecogStateEmpty::WordNotify(SapiRecogMachine&) { return S_OK; }
HRESULT SapiRecogStateEmpty::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                        const SPRULEENTRY* rules) {
  const HRESULT hr = m.NotifyRules(action, count, rules);
  // Asked after the rules are noted, because this very change may activate the first rule. With an
  // enabled grammar, SPCFGN_ACTIVATE for its one rule leads to Mute; with every grammar disabled
  // the state stays Empty.
  if (m.IsRecognizable()) m.SetState(SapiRecogStateMute::Instance());
  return hr;
}

HRESULT SapiRecogStateMute::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  const HRESULT hr = m.RemoveGrammar(grammar);
  if (SUCCEEDED(hr) && !m.IsRecognizable()) m.SetState(SapiRecogStateEmpty::Instance());
  return hr;
}
HRESULT SapiRecogStateMute::SetGrammarState(SapiRecogMachine& m, CSapiGrammar*, SPGRAMMARSTATE) {
  const HRESULT hr = m.SetGrammarStateCore();
  if (SUCCEEDED(hr) && !m.IsRecognizable()) m.SetState(SapiRecogStateEmpty::Instance());
  return hr;
}
HRESULT SapiRecogStateMute::StreamStart(SapiRecogMachine& m, bool newStream) {
  if (!m.IsRecognizable()) return S_OK;
  // Sleep is entered only when both steps succeed. After a failure the state is still Mute, so the
  // audio that follows is ignored, not supplied to a stream that did not start.
  HRESULT hr = m.ApplyGrammars();
  if (SUCCEEDED(hr)) hr = m.StartStream(newStream);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}

SapiRecogStateEmptySleep* SapiRecogStateEmptySleep::Instance() {
  static SapiRecogStateEmptySleep state;
  return &state;
}

HRESULT SapiRecogStateEmptySleep::OnCreateGrammar(SapiRecogMachine& m, SPGRAMMARHANDLE handle,
                                                  CSapiGrammar** grammar) {
  const HRESULT hr = m.AddGrammar(handle, grammar);
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}
// With nothing recognizable, Sleep's handler only removes the grammar and selects EmptySleep
// again, leaving the front end alone.
HRESULT SapiRecogStateEmptySleep::OnDeleteGrammar(SapiRecogMachine& m, CSapiGrammar* grammar) {
  return SapiRecogStateSleep::Instance()->OnDeleteGrammar(m, grammar);
}
HRESULT SapiRecogStateEmptySleep::SetGrammarState(SapiRecogMachine& m, CSapiGrammar*, SPGRAMMARSTATE state) {
  // Disabling a grammar cannot make anything recognizable, so the audio is not touched.
  if (state == SPGS_DISABLED) return S_OK;
  HRESULT hr = m.StopAudio();
  if (SUCCEEDED(hr)) hr = m.ApplyGrammars();
  if (SUCCEEDED(hr)) hr = m.RestartAudio();
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateSleep::Instance());
  return hr;
}
HRESULT SapiRecogStateEmptySleep::WordNotify(SapiRecogMachine&) { return S_OK; }
// Sleep's handler ends in resumeOrIgnore, which selects Sleep if the change made something
// recognizable and EmptySleep otherwise.
HRESULT SapiRecogStateEmptySleep::RuleNotify(SapiRecogMachine& m, SPCFGNOTIFY action, uint32_t count,
                                             const SPRULEENTRY* rules) {
  return SapiRecogStateSleep::Instance()->RuleNotify(m, action, count, rules);
}
HRESULT SapiRecogStateEmptySleep::Synchronize(SapiRecogMachine& m) { return m.ReportSynchronize(); }
HRESULT SapiRecogStateEmptySleep::ProcessAudio(SapiRecogMachine&, const void*, uint32_t, bool) { return S_OK; }
HRESULT SapiRecogStateEmptySleep::StreamEnd(SapiRecogMachine& m) {
  const HRESULT hr = m.StopStream();
  if (SUCCEEDED(hr)) m.SetState(SapiRecogStateEmpty::Instance());
  return hr;
}
HRESULT SapiRecogStateEmptySleep::StreamStart(SapiRecogMachine&, bool) { return S_OK; }
#endif  // !QX_EDITION_CE5
