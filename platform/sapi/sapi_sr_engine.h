#pragma once
// The recognizer engine and its site.
//
// The runtime keeps an application's grammars itself and shows the engine
// each rule as a graph of states and transitions: ISpSREngineSite's
// GetRuleInfo, GetStateInfo and GetWordInfo. A state's transitions come in
// the order epsilons, rule references, words, special transitions (text
// buffer, wildcard, dictation). A transition to a state whose handle has 0
// in its low 16 bits ends the rule; no other handle has a zero low half.
//
// Life of an engine: created through COM from its token's class, SetSite,
// SetObjectToken, then contexts, grammars (OnCreateGrammar, WordNotify and
// RuleNotify ADD for their words and rules, RuleNotify ACTIVATE for the
// rules to listen for, SetGrammarState) and streams. RecognizeStream runs on
// a thread of the runtime's for the whole stream: the engine waits on the
// three events it is handed, reads audio with Read, and calls Synchronize
// when hRequestSync is signalled (and whenever it likes); the runtime makes
// its grammar and rule changes inside Synchronize, on that thread, and
// answers S_FALSE when the stream is to end. Results go back through
// ParseFromTransitions and Recognition (sapi_phrase.h), events through
// AddEvent.
//
// Memory: the transitions of GetStateInfo and the texts and pronunciation
// of GetWordInfo are task memory that the engine frees with CoTaskMemFree.
#include <cstdint>

#include "platform/com/com_unknown.h"
#include "platform/plat_event.h"
#include "platform/sapi/sapi_format.h"
#include "platform/sapi/sapi_phrase.h"
#include "platform/sapi/sapi_token.h"
#include "platform/sapi/sapi_types.h"

enum SPTRANSITIONTYPE : uint8_t {
  SPTRANSEPSILON = 0,
  SPTRANSWORD = 1,
  SPTRANSRULE = 2,
  SPTRANSTEXTBUF = 3,
  SPTRANSWILDCARD = 4,
  SPTRANSDICTATION = 5,
};

struct SPTRANSITIONENTRY {
  SPTRANSITIONID ID;
  SPSTATEHANDLE hNextState;
  uint8_t Type;                // SPTRANSITIONTYPE
  int8_t RequiredConfidence;   // SP_LOW_CONFIDENCE .. SP_HIGH_CONFIDENCE
  float Weight;                // within the state's alternatives, 1 by default
  // Rule references: the rule and the engine's context for it.
  SPRULEHANDLE hRule;
  void* pvClientRuleContext;
  // Words.
  SPWORDHANDLE hWord;
  // Text buffers: names the grammar whose buffer the transition matches
  // (a 32-bit value, the grammar's handle).
  uint32_t GrammarCookie;
};

struct SPSTATEINFO {
  uint32_t cAllocatedEntries;  // entries of pTransitions
  SPTRANSITIONENTRY* pTransitions;
  uint32_t cEpsilons;
  uint32_t cRuleTransitions;
  uint32_t cWordTransitions;
  uint32_t cSpecialTransitions;
};

// Rule attributes.
inline constexpr uint32_t SPRAF_TopLevel = 1;
inline constexpr uint32_t SPRAF_Active = 2;  // the rule is being listened for
inline constexpr uint32_t SPRAF_Export = 4;
inline constexpr uint32_t SPRAF_Import = 8;
inline constexpr uint32_t SPRAF_Interpreter = 16;
inline constexpr uint32_t SPRAF_Dynamic = 32;

struct SPRULEENTRY {
  SPRULEHANDLE hRule;
  SPSTATEHANDLE hInitialState;
  uint32_t Attributes;
  void* pvClientRuleContext;     // what the engine set with SetRuleClientContext
  void* pvClientGrammarContext;  // what the engine answered OnCreateGrammar
};

enum SPRULEINFOOPT : uint32_t { SPRIO_NONE = 0 };

struct SPWORDENTRY {
  SPWORDHANDLE hWord;
  LANGID LangID;
  char16_t* pszDisplayText;
  char16_t* pszLexicalForm;
  SPPHONEID* aPhoneId;  // the word's pronunciation, ending in 0 (empty when it has none)
  void* pvClientContext;
};

enum SPWORDINFOOPT : uint32_t {
  SPWIO_NONE = 0,
  SPWIO_WANT_TEXT = 1,  // the texts and pronunciation, in task memory
};

enum SPCFGNOTIFY : uint32_t {
  SPCFGN_ADD = 0,
  SPCFGN_REMOVE = 1,
  SPCFGN_INVALIDATE = 2,
  SPCFGN_ACTIVATE = 3,
  SPCFGN_DEACTIVATE = 4,
};

enum SPGRAMMARSTATE : uint32_t {
  SPGS_DISABLED = 0,
  SPGS_ENABLED = 1,
  SPGS_EXCLUSIVE = 3,
};

enum SPRULESTATE : uint32_t {
  SPRS_INACTIVE = 0,
  SPRS_ACTIVE = 1,
};

enum SPLOADOPTIONS : uint32_t {
  SPLO_STATIC = 0,
  SPLO_DYNAMIC = 1,
};

enum SPWORDPRONOUNCEABLE : uint32_t {
  SPWP_UNKNOWN_WORD_UNPRONOUNCEABLE = 0,
  SPWP_UNKNOWN_WORD_PRONOUNCEABLE = 1,
  SPWP_KNOWN_WORD_PRONOUNCEABLE = 2,
};

enum SPPROPSRC : uint32_t {
  SPPROPSRC_RECO_INST = 0,
  SPPROPSRC_RECO_CTX = 1,
  SPPROPSRC_RECO_GRAMMAR = 2,
};

enum SPCONTEXTSTATE : uint32_t {
  SPCS_DISABLED = 0,
  SPCS_ENABLED = 1,
};

struct SPTEXTSELECTIONINFO {
  uint32_t ulStartActiveOffset;
  uint32_t cchActiveChars;
  uint32_t ulStartSelection;
  uint32_t cchSelection;
};

struct ISpSREngineSite : IUnknown {
  static constexpr IID iid = com::guid("{C1C57862-0742-41BB-BE46-06E91CA02A6F}");
  // Reads up to `size` bytes of audio, waiting for them on a live stream;
  // fewer than asked means the stream has ended.
  virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* read) = 0;
  // Bytes that can be read now without waiting.
  virtual HRESULT DataAvailable(uint32_t* bytes) = 0;
  // hDataAvailable is signalled once this many bytes are there.
  virtual HRESULT SetBufferNotifySize(uint32_t bytes) = 0;
  // SP_NO_PARSE_FOUND (a success code, with no builder) when the path is no
  // parse of the rule.
  virtual HRESULT ParseFromTransitions(const SPPARSEINFO* parse, ISpPhraseBuilder** builder) = 0;
  // SPERR_STREAM_POS_INVALID for positions outside the audio read so far.
  virtual HRESULT Recognition(const SPRECORESULTINFO* result) = 0;
  virtual HRESULT AddEvent(const SPEVENT* event, SPRECOCONTEXTHANDLE context) = 0;
  // Everything before `position` (bytes) is processed; the runtime makes
  // its pending grammar changes now. S_FALSE: end the stream.
  virtual HRESULT Synchronize(uint64_t position) = 0;
  virtual HRESULT GetWordInfo(SPWORDENTRY* word, SPWORDINFOOPT options) = 0;
  virtual HRESULT GetRuleInfo(SPRULEENTRY* rule, SPRULEINFOOPT options) = 0;
  virtual HRESULT SetRuleClientContext(SPRULEHANDLE rule, void* context) = 0;
  // The transitions of a state; an array handed in (cAllocatedEntries) is
  // reused or reallocated, so the engine frees only the last one.
  virtual HRESULT GetStateInfo(SPSTATEHANDLE state, SPSTATEINFO* info) = 0;
  // S_OK when phrases of `alternate` may be sent as alternates of `rule`,
  // S_FALSE when not.
  virtual HRESULT IsAlternate(SPRULEHANDLE rule, SPRULEHANDLE alternate) = 0;
  virtual HRESULT GetMaxAlternates(SPRULEHANDLE rule, uint32_t* count) = 0;
  virtual HRESULT UpdateRecoPos(uint64_t position) = 0;
};

struct ISpSREngine : IUnknown {
  static constexpr IID iid = com::guid("{2B715EFD-4A50-49A1-B4A4-0F05DFE9FA44}");
  virtual HRESULT SetSite(ISpSREngineSite* site) = 0;
  // The format the engine takes (the source format may be null).
  virtual HRESULT GetInputAudioFormat(const GUID* sourceFormatId, const WAVEFORMATEX* sourceFormat, GUID* formatId,
                                      WAVEFORMATEX** format) = 0;
  virtual HRESULT RecognizeStream(const GUID& formatId, const WAVEFORMATEX* format, plat::Event* requestSync,
                                  plat::Event* dataAvailable, plat::Event* exit, int32_t newAudioStream,
                                  int32_t realTimeAudio, ISpObjectToken* audioToken) = 0;
  virtual HRESULT SetRecoProfile(ISpObjectToken* profile) = 0;
  virtual HRESULT OnCreateGrammar(void* engineContext, SPGRAMMARHANDLE grammar, void** engineGrammar) = 0;
  virtual HRESULT OnDeleteGrammar(void* engineGrammar) = 0;
  virtual HRESULT LoadProprietaryGrammar(void* engineGrammar, const GUID& parameter, const char16_t* text,
                                         const void* data, uint32_t size, SPLOADOPTIONS options) = 0;
  virtual HRESULT UnloadProprietaryGrammar(void* engineGrammar) = 0;
  virtual HRESULT SetProprietaryRuleState(void* engineGrammar, const char16_t* name, void* reserved,
                                          SPRULESTATE state, uint32_t* changed) = 0;
  virtual HRESULT SetProprietaryRuleIdState(void* engineGrammar, uint32_t ruleId, SPRULESTATE state) = 0;
  virtual HRESULT LoadSLM(void* engineGrammar, const char16_t* topic) = 0;
  virtual HRESULT UnloadSLM(void* engineGrammar) = 0;
  virtual HRESULT SetSLMState(void* engineGrammar, SPRULESTATE state) = 0;
  virtual HRESULT SetWordSequenceData(void* engineGrammar, const char16_t* text, uint32_t length,
                                      const SPTEXTSELECTIONINFO* selection) = 0;
  virtual HRESULT SetTextSelection(void* engineGrammar, const SPTEXTSELECTIONINFO* selection) = 0;
  virtual HRESULT IsPronounceable(void* engineGrammar, const char16_t* word, SPWORDPRONOUNCEABLE* answer) = 0;
  virtual HRESULT OnCreateRecoContext(SPRECOCONTEXTHANDLE context, void** engineContext) = 0;
  virtual HRESULT OnDeleteRecoContext(void* engineContext) = 0;
  virtual HRESULT PrivateCall(void* engineContext, void* frame, uint32_t size) = 0;
  virtual HRESULT SetAdaptationData(void* engineContext, const char16_t* data, uint32_t length) = 0;
  virtual HRESULT SetPropertyNum(SPPROPSRC source, void* object, const char16_t* name, int32_t value) = 0;
  virtual HRESULT GetPropertyNum(SPPROPSRC source, void* object, const char16_t* name, int32_t* value) = 0;
  virtual HRESULT SetPropertyString(SPPROPSRC source, void* object, const char16_t* name,
                                    const char16_t* value) = 0;
  // The answer is task memory.
  virtual HRESULT GetPropertyString(SPPROPSRC source, void* object, const char16_t* name, char16_t** value) = 0;
  virtual HRESULT SetGrammarState(void* engineGrammar, SPGRAMMARSTATE state) = 0;
  virtual HRESULT WordNotify(SPCFGNOTIFY action, uint32_t count, const SPWORDENTRY* words) = 0;
  virtual HRESULT RuleNotify(SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) = 0;
  virtual HRESULT PrivateCallEx(void* engineContext, const void* in, uint32_t inSize, void** out,
                                uint32_t* outSize) = 0;
  virtual HRESULT SetContextState(void* engineContext, SPCONTEXTSTATE state) = 0;
};
