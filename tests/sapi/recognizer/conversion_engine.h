#pragma once
// A recognizer engine of the tests' own that does with grammars what the
// server's machine does, and nothing else: the host's grammars become
// CSapiGrammars with engine grammars, every rule the host adds is converted
// with ConvertSapiRule, removed rules are cleared, and each rule
// description is copied as the engine grammar receives it, so that tests
// read its cells and arcs. Its word transcriber is a CSapiLexicon over the
// phone-set table the setup names, else a CNoPhoneConvertor.
//
// Engine grammars come from the setup's maker; by default they are
// EngineModeGrammar objects over the SAPI 5 parser and a lexicon that
// answers every word with one speech unit.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/atl/atl_comptr.h"
#include "platform/atl/atl_object.h"
#include "platform/sapi/sapi_sr_engine.h"
#include "runtime/qx_types.h"
#include "sapi/recognizer/grammar/grammar_host.h"
#include "sapi/recognizer/grammar/rule_conversion.h"
#include "sapi/recognizer/grammar/sapi_grammar.h"
#include "tests/platform/sapi/mocks/sr_engine_without_extras.h"

namespace qtest {

// The lexicon (a Lex interface) that answers every word with one speech unit.
const void* oneUnitLexicon();
// A new EngineModeGrammar over the SAPI 5 parser and the lexicon; its Grm
// interface, or null.
const void* newEngineModeGrammar(ResourceHandle rsrc, const void* lexicon);

inline constexpr CLSID kConversionEngine = com::guid("{56081E2D-731A-4306-B5E1-F367A28E9825}");
inline const std::u16string kConversionToken = u"SOFTWARE\\Microsoft\\Speech\\Recognizers\\Tokens\\ConversionEngine";

// Offers the engine's class in this process and writes its token (language
// 409) into the registry the platform uses now.
HRESULT offerConversionEngine(uint32_t* cookie);

// A rule description as it reached the engine grammar.
struct DescriptionCopy {
  struct Word {
    std::u16string display, lexical;
    std::vector<std::string> pronunciations;  // each entry's bytes, terminators included
    bool hasList = false;
  };
  struct Arc {
    uint32_t kind, index, flags, value;
    std::vector<uint32_t> next;
  };
  std::u16string name;
  uint32_t ruleFlags = 0;
  uint32_t kind = 0, ruleId = 0, emptyMatch = 0;
  std::vector<Word> words;
  std::vector<std::u16string> ruleNames, specialNames;
  std::vector<Arc> arcs;
  HRESULT result = S_OK;  // what the definition answered

  static DescriptionCopy of(const char16_t* name, const Sapi5GrammarDesc& d);
};

class ConversionEngine;

// An engine grammar that copies each description before defining it.
class RecordingEngineGrammar : public CEngineGrammar {
 public:
  RecordingEngineGrammar(const void* grm, ConversionEngine* engine) : CEngineGrammar(grm), engine_(engine) {}
  HRESULT DefineRule(const void* lexicon, const char16_t* name, const Sapi5GrammarDesc* description,
                     uint32_t ruleFlags) override;

 private:
  ConversionEngine* engine_;
};

struct ConversionSetup {
  std::u16string phoneTable;  // empty: no table
  // Makes the engine grammars; null: the default maker.
  std::function<HRESULT(ConversionEngine*, LANGID, CEngineGrammar**)> makeGrammar;
  // The lexicon (a Lex interface) handed to every definition; null: the default.
  const void* lexicon = nullptr;
};

class ConversionEngine : public atl::ObjectRoot,
                         public mock::SrEngineWithoutExtras,
                         public ISpObjectWithToken,
                         public SapiGrammarHost {
 public:
  using Interfaces = atl::InterfaceList<ISpSREngine, ISpObjectWithToken>;

  static HRESULT registerClass(uint32_t* cookie);
  static ConversionEngine* of(ISpSREngine* engine) { return static_cast<ConversionEngine*>(engine); }
  static ConversionSetup nextSetup;

  HRESULT FinalConstruct();
  void FinalRelease();

  // The default engine grammar: an EngineModeGrammar over the SAPI 5 parser.
  HRESULT makeDefaultGrammar(LANGID language, CEngineGrammar** grammar);
  ResourceHandle resource() const { return rsrc_; }

  // What the tests read.
  std::vector<DescriptionCopy> descriptions;
  std::map<uint32_t, CSapiRule*> rules;          // by rule handle; owned
  std::map<uint32_t, HRESULT> conversionResults;  // by rule handle
  std::vector<CSapiGrammar*> grammars;           // owned
  sapi5::WordValueTable& values() { return *values_; }
  CWordTranscriber* transcriber() const { return transcriber_; }
  HRESULT transcriberOpen = S_OK;

  // SapiGrammarHost
  HRESULT CreateEngineGrammar(LANGID language, CEngineGrammar** grammar) override;
  ISpSREngineSite* Site() override { return site_.get(); }
  CWordTranscriber* Transcriber() override { return transcriber_; }
  sapi5::WordValueTable& WordValues() override { return *values_; }

  // ISpObjectWithToken
  HRESULT SetObjectToken(ISpObjectToken* token) override;
  HRESULT GetObjectToken(ISpObjectToken** token) override;

  // ISpSREngine: grammars and rules; the rest answers as an engine without those features.
  HRESULT SetSite(ISpSREngineSite* site) override;
  HRESULT GetInputAudioFormat(const GUID*, const WAVEFORMATEX*, GUID* formatId, WAVEFORMATEX** format) override;
  HRESULT RecognizeStream(const GUID&, const WAVEFORMATEX*, plat::Event*, plat::Event*, plat::Event*, int32_t,
                          int32_t, ISpObjectToken*) override {
    return E_NOTIMPL;
  }
  HRESULT OnCreateGrammar(void* context, SPGRAMMARHANDLE grammar, void** engineGrammar) override;
  HRESULT OnDeleteGrammar(void* engineGrammar) override;
  HRESULT OnCreateRecoContext(SPRECOCONTEXTHANDLE, void** engineContext) override {
    *engineContext = this;
    return S_OK;
  }
  HRESULT OnDeleteRecoContext(void*) override { return S_OK; }
  HRESULT PrivateCall(void*, void*, uint32_t) override { return S_OK; }
  HRESULT SetAdaptationData(void*, const char16_t*, uint32_t) override { return E_NOTIMPL; }
  HRESULT SetPropertyNum(SPPROPSRC, void*, const char16_t*, int32_t) override { return S_FALSE; }
  HRESULT GetPropertyNum(SPPROPSRC, void*, const char16_t*, int32_t* value) override {
    *value = 0;
    return S_FALSE;
  }
  HRESULT SetPropertyString(SPPROPSRC, void*, const char16_t*, const char16_t*) override { return S_FALSE; }
  HRESULT GetPropertyString(SPPROPSRC, void*, const char16_t*, char16_t** value) override {
    *value = nullptr;
    return S_FALSE;
  }
  HRESULT SetGrammarState(void*, SPGRAMMARSTATE) override { return S_OK; }
  HRESULT WordNotify(SPCFGNOTIFY, uint32_t, const SPWORDENTRY*) override { return S_OK; }
  HRESULT RuleNotify(SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) override;
  HRESULT PrivateCallEx(void*, const void*, uint32_t, void** out, uint32_t* size) override {
    *out = nullptr;
    *size = 0;
    return S_OK;
  }
  HRESULT SetContextState(void*, SPCONTEXTSTATE) override { return S_OK; }

 private:
  HRESULT addRule(const SPRULEENTRY& entry);
  HRESULT removeRule(const SPRULEENTRY& entry);

  ConversionSetup setup_ = nextSetup;
  atl::ComPtr<ISpSREngineSite> site_;
  atl::ComPtr<ISpObjectToken> token_;
  HeapHandle heap_ = nullptr;
  CritsecClass locks_ = 0;
  ResourceHandle rsrc_{};
  bool started_ = false;
  std::unique_ptr<sapi5::WordValueTable> values_;
  CWordTranscriber* transcriber_ = nullptr;  // owned
};

}  // namespace qtest
