#pragma once
// The states of the recognition machine. The machine hands every SAPI
// event to its current state; the state decides which of the machine's
// operations run and which state follows. A state holds no data: each is
// one object of the process, made on first use, shared by every machine.
//
//   Empty        no stream runs and nothing is recognizable
//   Mute         grammars exist; no stream is recognized (audio is ignored)
//   Sleep        a stream runs; the front end listens for speech
//   Recognizing  speech has started in the running stream
//   Result       the end of speech or of the audio was reached; a result
//                may be waiting to be sent
//   EmptySleep   a stream runs but nothing is recognizable (audio is ignored)
//                (CE 6 edition only)
//
// Recognizable: some grammar is enabled and some rule is active. A handler
// whose step fails answers the failure and leaves the state as it was,
// unless its row says otherwise. What a state does not handle: the
// grammar, word, rule, synchronisation, audio and stream events answer
// SPERR_ENGINE_BUSY (the call is not possible now), a grammar state change
// releases the context, speech events do nothing and a result sent
// answers E_FAIL.
//
// The CE 5 edition's machine has the five other states, and there Empty
// means that no grammar exists; only the active-rule list decides whether
// a stream is recognized. A grammar state change never reaches its machine
// (it is only recorded), and what a state does not handle answers E_FAIL,
// but the speech events, which do nothing.
#include <cstdint>

#include "platform/sapi/sapi_sr_engine.h"
#include "runtime/qx_edition.h"

class CSapiGrammar;
class SapiRecogMachine;

#if QX_EDITION_CE5
// The name of a rule notification's action ("SPCFGN_ADD" ... "SPCFGN_DEACTIVATE",
// "UNKNOWN" for any other).
const char* RuleActionName(uint32_t action);
#endif

class SapiRecogState {
 public:
  virtual HRESULT OnCreateGrammar(SapiRecogMachine& machine, SPGRAMMARHANDLE handle, CSapiGrammar** grammar);
  virtual HRESULT OnDeleteGrammar(SapiRecogMachine& machine, CSapiGrammar* grammar);
#if !QX_EDITION_CE5
  virtual HRESULT SetGrammarState(SapiRecogMachine& machine, CSapiGrammar* grammar, SPGRAMMARSTATE state);
#endif
  virtual HRESULT WordNotify(SapiRecogMachine& machine);
  virtual HRESULT RuleNotify(SapiRecogMachine& machine, SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules);
  virtual HRESULT Synchronize(SapiRecogMachine& machine);
  virtual HRESULT ProcessAudio(SapiRecogMachine& machine, const void* data, uint32_t bytes, bool last);
  virtual HRESULT StreamEnd(SapiRecogMachine& machine);
  virtual HRESULT StreamStart(SapiRecogMachine& machine, bool newStream);
  virtual HRESULT SpeechStart(SapiRecogMachine& machine, uint64_t position);
  virtual HRESULT SpeechEnd(SapiRecogMachine& machine, uint64_t position);
  virtual HRESULT ResultSent(SapiRecogMachine& machine);
  virtual const char16_t* GetName() const = 0;
  virtual ~SapiRecogState() = default;
};

class SapiRecogStateEmpty : public SapiRecogState {
 public:
  static SapiRecogStateEmpty* Instance();
  HRESULT OnCreateGrammar(SapiRecogMachine& machine, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) override;
  HRESULT OnDeleteGrammar(SapiRecogMachine& machine, CSapiGrammar* grammar) override;
#if !QX_EDITION_CE5
  HRESULT SetGrammarState(SapiRecogMachine& machine, CSapiGrammar* grammar, SPGRAMMARSTATE state) override;
#endif
  HRESULT WordNotify(SapiRecogMachine& machine) override;
  HRESULT RuleNotify(SapiRecogMachine& machine, SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) override;
  HRESULT Synchronize(SapiRecogMachine& machine) override;
  HRESULT ProcessAudio(SapiRecogMachine& machine, const void* data, uint32_t bytes, bool last) override;
  HRESULT StreamEnd(SapiRecogMachine& machine) override;
  HRESULT StreamStart(SapiRecogMachine& machine, bool newStream) override;
  const char16_t* GetName() const override { return u"SapiRecogStateEmpty"; }
};

class SapiRecogStateMute : public SapiRecogState {
 public:
  static SapiRecogStateMute* Instance();
  HRESULT OnCreateGrammar(SapiRecogMachine& machine, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) override;
  HRESULT OnDeleteGrammar(SapiRecogMachine& machine, CSapiGrammar* grammar) override;
#if !QX_EDITION_CE5
  HRESULT SetGrammarState(SapiRecogMachine& machine, CSapiGrammar* grammar, SPGRAMMARSTATE state) override;
#endif
  HRESULT WordNotify(SapiRecogMachine& machine) override;
  HRESULT RuleNotify(SapiRecogMachine& machine, SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) override;
  HRESULT Synchronize(SapiRecogMachine& machine) override;
  HRESULT ProcessAudio(SapiRecogMachine& machine, const void* data, uint32_t bytes, bool last) override;
  HRESULT StreamEnd(SapiRecogMachine& machine) override;
  HRESULT StreamStart(SapiRecogMachine& machine, bool newStream) override;
  const char16_t* GetName() const override { return u"SapiRecogStateMute"; }
};

class SapiRecogStateSleep : public SapiRecogState {
 public:
  static SapiRecogStateSleep* Instance();
  HRESULT OnCreateGrammar(SapiRecogMachine& machine, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) override;
  HRESULT OnDeleteGrammar(SapiRecogMachine& machine, CSapiGrammar* grammar) override;
#if !QX_EDITION_CE5
  HRESULT SetGrammarState(SapiRecogMachine& machine, CSapiGrammar* grammar, SPGRAMMARSTATE state) override;
#endif
  HRESULT WordNotify(SapiRecogMachine& machine) override;
  HRESULT RuleNotify(SapiRecogMachine& machine, SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) override;
  HRESULT Synchronize(SapiRecogMachine& machine) override;
  HRESULT ProcessAudio(SapiRecogMachine& machine, const void* data, uint32_t bytes, bool last) override;
  HRESULT StreamEnd(SapiRecogMachine& machine) override;
  HRESULT SpeechStart(SapiRecogMachine& machine, uint64_t position) override;
  const char16_t* GetName() const override { return u"SapiRecogStateSleep"; }
};

class SapiRecogStateRecognizing : public SapiRecogState {
 public:
  static SapiRecogStateRecognizing* Instance();
  HRESULT OnCreateGrammar(SapiRecogMachine& machine, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) override;
  HRESULT OnDeleteGrammar(SapiRecogMachine& machine, CSapiGrammar* grammar) override;
#if !QX_EDITION_CE5
  HRESULT SetGrammarState(SapiRecogMachine& machine, CSapiGrammar* grammar, SPGRAMMARSTATE state) override;
#endif
  HRESULT WordNotify(SapiRecogMachine& machine) override;
  HRESULT RuleNotify(SapiRecogMachine& machine, SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) override;
  HRESULT Synchronize(SapiRecogMachine& machine) override;
  HRESULT ProcessAudio(SapiRecogMachine& machine, const void* data, uint32_t bytes, bool last) override;
  HRESULT StreamEnd(SapiRecogMachine& machine) override;
  HRESULT StreamStart(SapiRecogMachine& machine, bool newStream) override;
  HRESULT SpeechEnd(SapiRecogMachine& machine, uint64_t position) override;
  const char16_t* GetName() const override { return u"SapiRecogStateRecognizing"; }
};

class SapiRecogStateResult : public SapiRecogState {
 public:
  static SapiRecogStateResult* Instance();
  HRESULT Synchronize(SapiRecogMachine& machine) override;
  HRESULT StreamEnd(SapiRecogMachine& machine) override;
  HRESULT ResultSent(SapiRecogMachine& machine) override;
  const char16_t* GetName() const override { return u"SapiRecogStateResult"; }
};

#if !QX_EDITION_CE5
class SapiRecogStateEmptySleep : public SapiRecogState {
 public:
  static SapiRecogStateEmptySleep* Instance();
  HRESULT OnCreateGrammar(SapiRecogMachine& machine, SPGRAMMARHANDLE handle, CSapiGrammar** grammar) override;
  HRESULT OnDeleteGrammar(SapiRecogMachine& machine, CSapiGrammar* grammar) override;
  HRESULT SetGrammarState(SapiRecogMachine& machine, CSapiGrammar* grammar, SPGRAMMARSTATE state) override;
  HRESULT WordNotify(SapiRecogMachine& machine) override;
  HRESULT RuleNotify(SapiRecogMachine& machine, SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) override;
  HRESULT Synchronize(SapiRecogMachine& machine) override;
  HRESULT ProcessAudio(SapiRecogMachine& machine, const void* data, uint32_t bytes, bool last) override;
  HRESULT StreamEnd(SapiRecogMachine& machine) override;
  HRESULT StreamStart(SapiRecogMachine& machine, bool newStream) override;
  const char16_t* GetName() const override { return u"SapiRecogStateEmptySleep"; }
};
#endif  // !QX_EDITION_CE5
