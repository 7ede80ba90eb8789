#pragma once
// CSREngine: the recognizer engine as the speech runtime loads it, an
// in-process COM object with ISpSREngine and ISpObjectWithToken. It reads
// the data base directory from the registry when it is made, and its
// object token once (SetObjectToken): the language, the language data and
// dictionary files, the grapheme-to-phoneme cache settings, the confidence
// thresholds, the thread's priority and the token's parameter overrides,
// and builds from them the engine instance and the recognition machine
// (machine/recog_machine.h), which carries grammars, rules and audio
// through its states (states/recog_state.h).
//
// Until a SetObjectToken has succeeded there is no machine: the methods
// that need it (grammars, rules, engine properties, streams) answer
// SPERR_UNINITIALIZED. A SetObjectToken that fails keeps the token (a
// second one is refused) and nothing of what it built.
//
// Lifetime: Open (FinalConstruct) starts the object framework, counts the
// engine and reads the base directory; Close (FinalRelease) closes the
// machine with everything it holds, carries on past a failure and ends
// the object framework's use, answering the first failure.
//
// The engine takes no lock: the runtime calls it on one thread at a time
// (during a stream, the stream's; grammar changes then come inside the
// site's Synchronize).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/atl/atl_object.h"
#include "platform/sapi/sapi_sr_engine.h"
#include "sapi/recognizer/engine/audio_framing.h"
#include "sapi/recognizer/params/confidence_thresholds.h"

class SapiRecogMachine;

class CSREngine : public atl::ObjectRoot,
                  public ISpSREngine,
                  public ISpObjectWithToken,
                  public virtual CEngineObject {
 public:
  using Interfaces = atl::InterfaceList<ISpSREngine, ISpObjectWithToken>;

  // The dynamic programming modes of a context build.
  enum DynProgMode : uint32_t { kDynProgAutomatic = 0, kDynProgWordPair = 1, kDynProgTree = 2 };

  CSREngine() = default;
  ~CSREngine() override;

  HRESULT FinalConstruct() { return Open(); }
  void FinalRelease() { Close(); }
  HRESULT Open() override;
  HRESULT Close() override;

  // ISpObjectWithToken
  HRESULT SetObjectToken(ISpObjectToken* token) override;
  HRESULT GetObjectToken(ISpObjectToken** token) override;

  // ISpSREngine
  HRESULT SetSite(ISpSREngineSite* site) override;
  HRESULT GetInputAudioFormat(const GUID* sourceFormatId, const WAVEFORMATEX* sourceFormat, GUID* formatId,
                              WAVEFORMATEX** format) override;
  HRESULT RecognizeStream(const GUID& formatId, const WAVEFORMATEX* format, plat::Event* requestSync,
                          plat::Event* dataAvailable, plat::Event* exit, int32_t newAudioStream, int32_t realTimeAudio,
                          ISpObjectToken* audioToken) override;
  HRESULT SetRecoProfile(ISpObjectToken* profile) override;
  HRESULT OnCreateGrammar(void* engineContext, SPGRAMMARHANDLE grammar, void** engineGrammar) override;
  HRESULT OnDeleteGrammar(void* engineGrammar) override;
  HRESULT LoadProprietaryGrammar(void*, const GUID&, const char16_t*, const void*, uint32_t, SPLOADOPTIONS) override;
  HRESULT UnloadProprietaryGrammar(void*) override;
  HRESULT SetProprietaryRuleState(void*, const char16_t*, void*, SPRULESTATE, uint32_t*) override;
  HRESULT SetProprietaryRuleIdState(void*, uint32_t, SPRULESTATE) override;
  HRESULT LoadSLM(void*, const char16_t*) override;
  HRESULT UnloadSLM(void*) override;
  HRESULT SetSLMState(void*, SPRULESTATE) override;
  HRESULT SetWordSequenceData(void*, const char16_t*, uint32_t, const SPTEXTSELECTIONINFO*) override;
  HRESULT SetTextSelection(void*, const SPTEXTSELECTIONINFO*) override;
  HRESULT IsPronounceable(void* engineGrammar, const char16_t* word, SPWORDPRONOUNCEABLE* answer) override;
  HRESULT OnCreateRecoContext(SPRECOCONTEXTHANDLE context, void** engineContext) override;
  HRESULT OnDeleteRecoContext(void* engineContext) override;
  HRESULT PrivateCall(void* engineContext, void* frame, uint32_t size) override;
  HRESULT SetAdaptationData(void*, const char16_t*, uint32_t) override;
  HRESULT SetPropertyNum(SPPROPSRC source, void* object, const char16_t* name, int32_t value) override;
  HRESULT GetPropertyNum(SPPROPSRC source, void* object, const char16_t* name, int32_t* value) override;
  HRESULT SetPropertyString(SPPROPSRC source, void* object, const char16_t* name, const char16_t* value) override;
  HRESULT GetPropertyString(SPPROPSRC source, void* object, const char16_t* name, char16_t** value) override;
  HRESULT SetGrammarState(void* engineGrammar, SPGRAMMARSTATE state) override;
  HRESULT WordNotify(SPCFGNOTIFY action, uint32_t count, const SPWORDENTRY* words) override;
  HRESULT RuleNotify(SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) override;
  HRESULT PrivateCallEx(void* engineContext, const void* in, uint32_t inSize, void** out, uint32_t* outSize) override;
  HRESULT SetContextState(void* engineContext, SPCONTEXTSTATE state) override;

  // What the machine asks of the engine.
  // The runtime's Synchronize with the position processed through.
  virtual HRESULT Synchronize(uint64_t position);
  virtual const std::u16string& GetDictionaryPath(LANGID language) const;
  virtual bool HasDictionary(LANGID language) const;
  // An event at the stream offset, without parameters or with them.
  virtual HRESULT AddEvent(uint32_t id, uint64_t offset);
  virtual HRESULT AddEvent(uint32_t id, uint64_t offset, uintptr_t wParam, intptr_t lParam);

  // The stream loop's steps (engine/sr_engine_stream.cpp). WaitForAudio
  // answers what to do next: stop, synchronise, or read the bytes it chose;
  // FeedAudio hands `bytes` of the read buffer, frame by frame, to the
  // machine's state, the block that reaches `bytes` marked `last`.
  enum class AudioWait { kStop, kSync, kData };
  HRESULT WaitForAudio(plat::Event* requestSync, plat::Event* dataAvailable, plat::Event* exit, AudioWait* answer);
  HRESULT FeedAudio(bool last, uint32_t bytes);

  // The framing of the language data's rate and frame duration, and the
  // read buffer of ten frames. E_FAIL for a rate or duration that gives
  // frames of no samples (the old framing stays), or without memory.
  HRESULT SetAudioFormat(uint32_t sampleRate, uint32_t frameMilliseconds);

  // The token's values (after SetObjectToken).
  // The language's value name under a sub-key: its LANGID in decimal.
  std::u16string LanguageName() const;
  // The value named by the language under the sub-key (Languages, ...).
  HRESULT ReadLanguageValue(const char16_t* subKey, std::u16string* value) const;
  bool HasTokenValue(const char16_t* subKey, const char16_t* name) const;
  // The base directory and Languages\<language>.
  std::u16string GetDataFilePath() const;
  // The base directory and Sapi5PhoneIDToQXPlusConvertor\<language>.
  std::u16string GetPhoneConvertorPath() const;
  // Logging\Filename, with the engine's number put before its last '.'
  // (or after it) when the token holds Logging\AddEngineCounter.
  std::u16string GetLogFilename() const;
  // Logging\StreamFilename, or empty.
  std::u16string GetStreamFilename() const;

  ISpSREngineSite* Site() const { return site_; }
  ISpObjectToken* Token() const { return token_; }
  SapiRecogMachine* Machine() const { return machine_; }
  LANGID Language() const { return language_; }
  const std::u16string& BaseDirectory() const { return baseDirectory_; }
  const std::u16string& CacheFile() const { return cacheFile_; }
  uint16_t CacheCapacity() const { return cacheCapacity_; }
  bool CacheUpdatePosition() const { return cacheUpdatePosition_ != 0; }
  uint32_t DynamicProgramming() const { return dynProgMode_; }
  uint32_t* TreeDepth() { return &treeDepth_; }
  const CConfidenceThresholds& Thresholds() const { return thresholds_; }
  const AudioFraming& Framing() const { return framing_; }
  uint32_t SampleRate() const { return sampleRate_; }
  uint32_t EngineNumber() const { return engineNumber_; }
  HRESULT LastSynchronize() const { return synchronized_; }

  // Engine objects made in this process so far.
  static uint32_t EngineCounter();

  // The overrides under the token's Parameters key (sub-key Overrides);
  // used by SetObjectToken.
  HRESULT ApplyOverrides(ISpDataKey* parameters);
  HRESULT ApplyParamKey(ISpDataKey* key);

 private:
  HRESULT BuildFromToken();
  HRESULT ReadThresholds(ISpDataKey* parameters);
  // The machine of a successful SetObjectToken; SPERR_UNINITIALIZED without.
  HRESULT Ready() const { return machine_ ? S_OK : SPERR_UNINITIALIZED; }
  // The engine grammar handed out by OnCreateGrammar, when the machine holds it.
  bool Holds(void* engineGrammar) const;
  HRESULT SetMachineProperty(const char16_t* name, int32_t value, bool* known);
  HRESULT GetMachineProperty(const char16_t* name, int32_t* value, bool* known);

  SapiRecogMachine* machine_ = nullptr;
  ISpSREngineSite* site_ = nullptr;
  ISpObjectToken* token_ = nullptr;
  ISpObjectToken* profile_ = nullptr;
  std::unique_ptr<uint8_t[]> audioBuffer_;
  uint32_t bytesToRead_ = 0;
  LANGID language_ = 0;
  CConfidenceThresholds thresholds_;
  uint32_t sampleRate_ = 0;
  AudioFraming framing_;
  std::u16string baseDirectory_;
  uint16_t cacheCapacity_ = 0;
  std::u16string cacheFile_;
  uint8_t cacheUpdatePosition_ = 1;
  uint32_t dynProgMode_ = kDynProgAutomatic;
  uint32_t treeDepth_ = 0;
  std::u16string dictionaryPath_;
  std::u16string streamFilename_;
  uint32_t engineNumber_ = 0;
  HRESULT synchronized_ = S_OK;
  bool frameworkStarted_ = false;
};
