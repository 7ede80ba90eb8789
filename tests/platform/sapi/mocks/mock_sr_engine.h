#pragma once
// A recognizer engine of the tests' own, driven through the host as a real
// one is: it keeps the host's grammars and rules as they are notified,
// walks rule graphs through its site, reads a stream as a real engine does
// (DataAvailable, then the three events, Read, Synchronize every so many
// bytes and on request) and reports what its script says: sound and
// phrase starts at given offsets and, at the end of the audio, a
// recognition of the first active rule along its first path, with
// alternates of the other active rules.
//
// Every call it receives is logged, with " [sync]" for those that came
// while it was inside the site's Synchronize.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/atl/atl_comptr.h"
#include "platform/atl/atl_object.h"
#include "platform/sapi/sapi_sr_engine.h"
#include "tests/platform/sapi/mocks/sr_engine_without_extras.h"

namespace mock {

inline constexpr CLSID kMockRecognizer = com::guid("{51F7193F-6896-476B-B5B3-D755D3EAB664}");

struct SrScript {
  static constexpr uint64_t kNever = ~uint64_t(0);
  uint32_t sampleRate = 16000;
  uint32_t readBytes = 640;            // asked per Read
  uint32_t syncEveryBytes = 3200;      // Synchronize and UpdateRecoPos this often
  uint64_t soundStartAt = kNever;      // SPEI_SOUND_START and SPEI_PHRASE_START at this offset
  uint64_t soundEndAt = kNever;        // SPEI_SOUND_END
  bool recognize = true;               // at the end of the audio, when speech started
  bool falseRecognition = false;       // sent as a false recognition (with its phrase)
  float confidence = 0.75f;            // of the phrase's rule
  bool refuseDictation = true;         // RuleNotify ADD of a rule with dictation: E_INVALIDARG
};

// One rule as the engine knows it, written out by walking its graph.
struct WalkedRule {
  SPRULEHANDLE handle{};
  std::string graph;  // "s1: word one -> end; ..." in the order of the walk
  std::vector<uint32_t> handles;  // every handle met (states, transitions, words, references)
  std::vector<uint32_t> endStates;  // next states with a zero low half
};

class MockSrEngine : public atl::ObjectRoot, public SrEngineWithoutExtras, public ISpObjectWithToken {
 public:
  using Interfaces = atl::InterfaceList<ISpSREngine, ISpObjectWithToken>;

  // Offers the class in this process while the registration lives.
  static HRESULT registerClass(uint32_t* cookie);
  // The engine behind the host's interface pointer.
  static MockSrEngine* of(ISpSREngine* engine) { return static_cast<MockSrEngine*>(engine); }

  // The script every new engine starts with.
  static SrScript nextScript;
  SrScript script = nextScript;
  std::vector<std::string> log;
  std::vector<SPRULEENTRY> rules;  // as GetRuleInfo answered, with their activation
  std::vector<bool> active;
  bool lexiconCreated = false;
  uint32_t lexiconGeneration = 0;

  // Walks a rule's states through the site.
  WalkedRule walk(SPRULEHANDLE rule);
  ISpSREngineSite* site() const { return site_.get(); }

  HRESULT SetSite(ISpSREngineSite* site) override;
  HRESULT GetInputAudioFormat(const GUID*, const WAVEFORMATEX*, GUID* formatId, WAVEFORMATEX** format) override;
  HRESULT RecognizeStream(const GUID& formatId, const WAVEFORMATEX* format, plat::Event* requestSync,
                          plat::Event* dataAvailable, plat::Event* exit, int32_t newAudioStream,
                          int32_t realTimeAudio, ISpObjectToken* audioToken) override;
  HRESULT OnCreateGrammar(void* context, SPGRAMMARHANDLE grammar, void** engineGrammar) override;
  HRESULT OnDeleteGrammar(void* engineGrammar) override;
  HRESULT OnCreateRecoContext(SPRECOCONTEXTHANDLE context, void** engineContext) override;
  HRESULT OnDeleteRecoContext(void* engineContext) override;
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
  HRESULT SetGrammarState(void* engineGrammar, SPGRAMMARSTATE state) override;
  HRESULT WordNotify(SPCFGNOTIFY action, uint32_t count, const SPWORDENTRY* words) override;
  HRESULT RuleNotify(SPCFGNOTIFY action, uint32_t count, const SPRULEENTRY* rules) override;
  HRESULT PrivateCallEx(void*, const void*, uint32_t, void** out, uint32_t* size) override {
    *out = nullptr;
    *size = 0;
    return S_OK;
  }
  HRESULT SetContextState(void*, SPCONTEXTSTATE) override { return S_OK; }

  HRESULT SetObjectToken(ISpObjectToken* token) override;
  HRESULT GetObjectToken(ISpObjectToken** token) override;

 private:
  void note(std::string call);
  HRESULT synchronize(uint64_t position);
  // The first path through a rule: its transition ids, following the first
  // transition of every state (into referenced rules and back).
  std::vector<SPTRANSITIONID> firstPath(SPRULEHANDLE rule);
  HRESULT sendResult(uint64_t start, uint64_t end);

  atl::ComPtr<ISpSREngineSite> site_;
  atl::ComPtr<ISpObjectToken> token_;
  atl::ComPtr<IUnknown> lexicon_;
  bool insideSync_ = false;
  int grammars_ = 0;
};

}  // namespace mock
