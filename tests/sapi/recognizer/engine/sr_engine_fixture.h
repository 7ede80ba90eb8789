#pragma once
// The recognizer engine as the speech runtime makes it: its class offered
// in this process, the base directory value and an object token written
// into the scratch registry (the token's values are the test's to change
// before open()), and a recognition host open on it over the tone language
// of engine_fixture.h.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sapi/host/reco_host.h"
#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/states/recog_state.h"
#include "tests/sapi/recognizer/engine_fixture.h"

namespace qtest {

// The host's site, passed through, except that events and Synchronize are
// recorded and answered S_OK: the machine's stream work can then run
// outside a stream of the host's.
class RecordingSite : public ISpSREngineSite {
 public:
  struct Event {
    uint16_t id;
    uint64_t offset;
    bool operator==(const Event&) const = default;
  };
  ISpSREngineSite* inner = nullptr;
  std::vector<Event> events;
  std::vector<uint64_t> syncs;

  HRESULT QueryInterface(const IID& iid, void** out) override { return inner->QueryInterface(iid, out); }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT Read(void* b, uint32_t s, uint32_t* r) override { return inner->Read(b, s, r); }
  HRESULT DataAvailable(uint32_t* b) override { return inner->DataAvailable(b); }
  HRESULT SetBufferNotifySize(uint32_t b) override { return inner->SetBufferNotifySize(b); }
  HRESULT ParseFromTransitions(const SPPARSEINFO* p, ISpPhraseBuilder** b) override {
    return inner->ParseFromTransitions(p, b);
  }
  // With `keepRecognitions` set, recognitions are recorded here and
  // answered S_OK (the machine's own work can send them outside a stream).
  struct Sent {
    uint32_t type;
    uint64_t start, end;
    bool hasPhrase;
    std::u16string rule;
    uint64_t position;
    uint32_t elements;
  };
  bool keepRecognitions = false;
  std::vector<Sent> sent;
  HRESULT Recognition(const SPRECORESULTINFO* r) override;
  HRESULT AddEvent(const SPEVENT* e, SPRECOCONTEXTHANDLE) override {
    events.push_back({e->eEventId, e->ullAudioStreamOffset});
    return S_OK;
  }
  HRESULT Synchronize(uint64_t position) override {
    syncs.push_back(position);
    return S_OK;
  }
  HRESULT GetWordInfo(SPWORDENTRY* w, SPWORDINFOOPT o) override { return inner->GetWordInfo(w, o); }
  HRESULT GetRuleInfo(SPRULEENTRY* r, SPRULEINFOOPT o) override { return inner->GetRuleInfo(r, o); }
  HRESULT SetRuleClientContext(SPRULEHANDLE r, void* c) override { return inner->SetRuleClientContext(r, c); }
  HRESULT GetStateInfo(SPSTATEHANDLE s, SPSTATEINFO* i) override { return inner->GetStateInfo(s, i); }
  HRESULT IsAlternate(SPRULEHANDLE r, SPRULEHANDLE a) override { return inner->IsAlternate(r, a); }
  HRESULT GetMaxAlternates(SPRULEHANDLE r, uint32_t* c) override { return inner->GetMaxAlternates(r, c); }
  HRESULT UpdateRecoPos(uint64_t p) override { return inner->UpdateRecoPos(p); }
};

inline const std::u16string kEngineToken = std::u16string(u"SOFTWARE\\Microsoft\\Speech\\Recognizers\\Tokens\\Test");

class SrEngineTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The token of a working engine: its class, language 409 with the tone
  // language's data file, a cache of 100 entries.
  void writeToken();
  // Values of the token: a string or a number under a sub-key ("" for the token's own).
  void tokenString(const std::u16string& subKey, const char16_t* name, const std::u16string& value);
  void tokenDword(const std::u16string& subKey, const char16_t* name, uint32_t value);
  void removeTokenValue(const std::u16string& subKey, const char16_t* name);
  void baseDirectory(const std::u16string& value);

  // Opens the host on the token; its answer (the engine's SetObjectToken's
  // when that failed).
  HRESULT open();
  // A grammar of the XML's rules (<GRAMMAR> is put around them).
  HRESULT loadRules(const std::string& rules, sapi::host::GrammarId* id = nullptr);

  CSREngine* engine() const { return static_cast<CSREngine*>(host->engine()); }
  SapiRecogMachine& machine() const { return *engine()->Machine(); }
  std::u16string stateName() const { return machine().State()->GetName(); }
  // Puts the recording site between the engine and the host.
  void recordSite();

  RecordingSite site;
  std::unique_ptr<sapi::host::RecoHost> host;

 private:
  uint32_t cookie_ = 0;
  size_t taskBlocks_ = 0;
  int files_ = 0;
};

// The tone words, one active rule.
inline const std::string kAlphaBravo =
    "<RULE NAME=\"words\" TOPLEVEL=\"ACTIVE\"><L><P>alpha</P><P>bravo</P></L></RULE>";

}  // namespace qtest
