#pragma once
// SapiRecogMachine: the recognition machine of one engine object. It holds
// the engine objects of one recognizer (engine instance, recognizer, front
// end, lexicon, the engine grammars of the SAPI grammars, the compiled
// context), keeps the books of the SAPI grammars and rules, builds the
// context from the active rules of the enabled grammars, feeds audio to
// the front end and turns its speech events into the engine's events.
//
// Every SAPI call that concerns grammars, rules or audio reaches the
// machine's current state (states/recog_state.h), whose handlers call the
// operations here and choose the state that follows.
//
// Books: the SAPI grammars (owned, each with its engine grammar), every
// converted rule (owned, also a rule whose conversion failed: it is
// neither defined, nor active, nor the runtime's client context), and the
// active rules (a subset of the converted rules). Removing a rule or a
// grammar takes it off the active rules, and a grammar goes with the rules
// converted into it.
//
// Parameters: the recognizer's and front end's numbered parameters are set
// through the machine; values set explicitly for recognizer parameters 1,
// 2, 3 and front-end parameter 6 are kept as pending overrides and set
// again after every commit of the recognizer (ApplyGrammars), where they
// win over the values the commit chose.
//
// Positions are in bytes of the stream: the restart base (the stream
// position at the last audio restart) plus the bytes the front end dropped
// since; a speech event at sample n of the audio since the last start is at
// the stream position + 2n.
//
// Results: when the front end reports one, the recognizer wrapper fetches
// it; the phrases it becomes and their delivery are the result phrases'
// part (the slots for them are kept here).
#include <cstdint>
#include <memory>
#include <vector>

#include "recognizer/api/parser/sapi5_word_values.h"
#include "sapi/recognizer/grammar/grammar_host.h"
#include "sapi/recognizer/grammar/sapi_grammar.h"
#include "sapi/recognizer/grammar/sapi_rule.h"
#include "sapi/recognizer/machine/pending_params.h"
#include "sapi/recognizer/machine/phrase_slots.h"
#include "sapi/recognizer/wrappers/engine_instance.h"

class CSREngine;
class SapiRecogState;

class SapiRecogMachine : public virtual CEngineObject, public SapiGrammarHost,
                         public ISpeechNotification,
                         public IResultCallback {
 public:
  // The fixed engine parameters set at Open.
  static constexpr uint32_t kMaxJumpBack = 200;
  // Advance calls allowed for one block of audio: far more than its frames,
  // so only a front end that never finishes reaches it.
  static constexpr uint32_t kMaxAdvances = 100000;

  // Takes over the open engine instance; the log is the instance's.
  SapiRecogMachine(CSREngine* engine, CEngineInstance* instance, const CRefPtr& log);
  ~SapiRecogMachine() override;

  // The word transcriber, the recognizer and the front end connected to
  // it, with the fixed parameters, the lexicon and the phrase slots.
  HRESULT Open() override;
  // Releases everything, carrying on past a failure, and answers the
  // first failure.
  HRESULT Close() override;

  SapiRecogState* State() const { return state_; }
  void SetState(SapiRecogState* state) { state_ = state; }
#if QX_EDITION_CE5
  // Mute while grammars exist, else Empty.
  void SelectIdleState();
#endif

  // --- grammars and rules ---------------------------------------------------
  bool HasEnabledGrammar() const;
  // HasEnabledGrammar and at least one active rule.
  bool IsRecognizable() const { return HasEnabledGrammar() && !activeRules_.empty(); }
  HRESULT AddGrammar(SPGRAMMARHANDLE handle, CSapiGrammar** grammar);
  HRESULT RemoveGrammar(CSapiGrammar* grammar);
  bool HoldsGrammar(const CSapiGrammar* grammar) const;
  // The rule bookkeeping of a RuleNotify; an action the runtime does not
  // define answers E_INVALIDARG with nothing changed. A rule whose
  // conversion failed is kept (it holds its entries) but is never active.
  HRESULT NotifyRules(SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules);

  // --- the context -----------------------------------------------------------
  HRESULT SetGrammarStateCore();
  void ReleaseContext();
  HRESULT ApplyGrammars();
  void SetContextCurrent(bool current) { contextCurrent_ = current; }

  // --- audio -----------------------------------------------------------------
  HRESULT StartStream(bool newStream);
  HRESULT StopStream();
  HRESULT StopAudio();
  HRESULT RestartAudio();
  HRESULT SupplyAudio(const void* data, uint32_t bytes, bool last);
  HRESULT ReportSynchronize();
  // ISpeechNotification: speech start and end at a sample since the last start.
  HRESULT OnSpeechStart(uint32_t sample) override;
  HRESULT OnSpeechEnd(uint32_t sample) override;

  // --- words -----------------------------------------------------------------
  // The lexicon, made on first need; null when it cannot be made.
  CLexicon* GetLexicon(LANGID language);
  HRESULT CreateEngineGrammar(LANGID language, CEngineGrammar** grammar) override;
  // Transcribes the grammars' words again when the runtime's lexicon changed.
  HRESULT TranscribeNewWords(bool newStream);

  // --- parameters --------------------------------------------------------------
  HRESULT SetRecParam(int32_t id, int32_t value);
  HRESULT SetFxParam(int32_t id, int32_t value);
  HRESULT GetRecParam(int32_t id, int32_t* value);
  HRESULT GetFxParam(int32_t id, int32_t* value);

  // --- results -----------------------------------------------------------------
  // IResultCallback: the recognizer wrapper's result, made into the
  // phrases of the slots (machine/recog_machine_result.cpp).
  HRESULT OnResult(CResult& result) override;
  // Sends the pending phrases as a recognition (S_OK with nothing pending).
  HRESULT SendRecognition();
#if QX_EDITION_CE5
  // When a phrase has started: a recognition of the first active rule, two
  // samples at the phrase start, through a phrase of the rule (a false
  // recognition when the rule has no empty parse). S_OK and nothing sent
  // otherwise.
  HRESULT ReportFirstActiveRule();
#endif
  // The private events of a stream: its failure, and the mark of speech.
  HRESULT SendPrivateError(HRESULT failure);
  HRESULT SendPrivateMark();
  // Closes the phrases of the slots; no result is pending afterwards.
  HRESULT ReleasePhrases();
  // Slots for `count` phrases (the recognizer's MaxNBest).
  HRESULT ResizePhraseSlots(uint32_t count);
  PhraseSlots& Slots() { return phrases_; }
  // A result waits in the slots, to be sent as a recognition or as a false one.
  void MarkResultPending(bool falseRecognition) {
    resultPending_ = 1;
    falseRecognition_ = falseRecognition;
  }
  bool FalseRecognition() const { return falseRecognition_; }
  uint64_t ResultEnd() const { return resultEnd_; }
  void SetResultEnd(uint64_t position) { resultEnd_ = position; }
  void SetSyncPosition(uint64_t position) { syncPosition_ = position; }

  // SapiGrammarHost
  ISpSREngineSite* Site() override;
  CWordTranscriber* Transcriber() override { return transcriber_; }
  sapi5::WordValueTable& WordValues() override { return *values_; }

  // What the states and the engine read and set.
  CSREngine* Engine() const { return engine_; }
  CEngineInstance* Instance() const { return instance_; }
  CRecognizer* Recognizer() const { return recognizer_; }
  CFrontEnd* FrontEndWrapper() const { return frontEnd_; }
  CLexicon* Lexicon() const { return lexicon_; }
  CEngineContext* Context() const { return context_; }
  const std::vector<CSapiGrammar*>& Grammars() const { return grammars_; }
  const std::vector<CSapiRule*>& Rules() const { return rules_; }
  const std::vector<CSapiRule*>& ActiveRules() const { return activeRules_; }
  const PendingParams& PendingRecParams() const { return pendingRec_; }
  const PendingParams& PendingFxParams() const { return pendingFx_; }
  const PhraseSlots& Phrases() const { return phrases_; }
  bool ContextCurrent() const { return contextCurrent_; }
  bool ResetOnNewChannel() const { return resetOnNewChannel_; }
  void SetResetOnNewChannel(bool on) { resetOnNewChannel_ = on; }
  bool UseOptimalParams() const { return useOptimalParams_; }
  void SetUseOptimalParams(bool on) { useOptimalParams_ = on; }
  bool RealTimeAudio() const { return realTimeAudio_; }
  void SetRealTimeAudio(bool on) { realTimeAudio_ = on; }

  uint64_t StreamPosition() const { return streamPosition_; }
  uint64_t RestartBase() const { return restartBase_; }
  uint64_t SyncPosition() const { return syncPosition_; }
  uint64_t PhraseStart() const { return phraseStart_; }
  bool Streaming() const { return streaming_; }
  bool NoSpeech() const { return noSpeech_; }
  bool SoundStarted() const { return soundStarted_; }
  bool PhraseStarted() const { return phraseStarted_; }
  bool StopRequested() const { return stopRequested_; }
  bool ResultPending() const { return resultPending_ != 0; }
  uint32_t ResultPosition() const { return resultPosition_; }

  // The states' marks of speech (Sleep's SpeechStart, Recognizing's SpeechEnd).
  void MarkSoundStarted(bool started) {
    soundStarted_ = started;
    noSpeech_ = !started;
  }
  void MarkPhraseStarted(uint64_t position) {
    phraseStarted_ = true;
    phraseStart_ = position;
  }

 private:
  HRESULT AddRule(const SPRULEENTRY& entry, CSapiGrammar* grammar);
  HRESULT RemoveRule(const SPRULEENTRY& entry);
  // Closes and deletes the rule after taking it off both lists.
  HRESULT DropRule(CSapiRule* rule);
  HRESULT BuildContext();
  HRESULT ActivateRules();
  HRESULT ApplyPendingParams();
  // The engine grammars of the SAPI grammars, in their order.
  HRESULT TranscribeGrammarWords(CEngineGrammar* grammar);
  HRESULT HandleEvent(const FxEvent& event);
  HRESULT SetFx(const FxParam* pairs, uint32_t count);
  HRESULT SetRec(const RecParam* pairs, uint32_t count);
  FrontEnd* Fe() const { return frontEnd_->Object(); }
  const void* RecNotify() const;

  CEngineInstance* instance_;
  SapiRecogState* state_;
  CRecognizer* recognizer_ = nullptr;
  CFrontEnd* frontEnd_ = nullptr;
  bool frontEndAttached_ = false;
  CSREngine* engine_;
  std::vector<CSapiGrammar*> grammars_;
  std::vector<CSapiRule*> activeRules_;
  std::vector<CSapiRule*> rules_;
  std::vector<CEngineGrammar*> engineGrammars_;
  CEngineContext* context_ = nullptr;
  bool resetOnNewChannel_ = true;
  PendingParams pendingRec_;
  PendingParams pendingFx_;
  CLexicon* lexicon_ = nullptr;
  CRefPtr log_;
  bool useOptimalParams_ = true;
  uint64_t streamPosition_ = 0;
  uint64_t restartBase_ = 0;
  bool streaming_ = false;
  uint64_t syncPosition_ = 0;
  bool contextCurrent_ = false;
  bool noSpeech_ = true;
  bool soundStarted_ = false;
  bool phraseStarted_ = false;
  uint32_t resultPending_ = 0;
  uint64_t resultEnd_ = 0;
  uint64_t phraseStart_ = 0;
  bool falseRecognition_ = false;
  PhraseSlots phrases_;
  bool stopRequested_ = false;
  uint32_t resultPosition_ = 0;
  bool realTimeAudio_ = true;
  CWordTranscriber* transcriber_ = nullptr;
  std::unique_ptr<sapi5::WordValueTable> values_;
  // Why GetLexicon last answered null.
  HRESULT lexiconResult_ = S_OK;
};
