#pragma once
// A recognizer site of the tests' own, for the server's phrase code
// without a runtime: it records every parse it is handed and answers it
// with the test's result (a builder of the host's over the path's elements
// when it is S_OK); the other calls do nothing.
#include <cstdint>
#include <vector>

#include "platform/sapi/sapi_sr_engine.h"

namespace qtest {

struct RecordedParse {
  SPPARSEINFO info{};
  std::vector<SPPATHENTRY> path;
};

class FakeSite : public ISpSREngineSite {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  HRESULT Read(void*, uint32_t, uint32_t* read) override {
    *read = 0;
    return S_OK;
  }
  HRESULT DataAvailable(uint32_t* bytes) override {
    *bytes = 0;
    return S_OK;
  }
  HRESULT SetBufferNotifySize(uint32_t) override { return S_OK; }
  HRESULT ParseFromTransitions(const SPPARSEINFO* parse, ISpPhraseBuilder** builder) override;
  HRESULT Recognition(const SPRECORESULTINFO*) override { return S_OK; }
  HRESULT AddEvent(const SPEVENT*, SPRECOCONTEXTHANDLE) override { return S_OK; }
  HRESULT Synchronize(uint64_t) override { return S_OK; }
  HRESULT GetWordInfo(SPWORDENTRY*, SPWORDINFOOPT) override { return E_NOTIMPL; }
  HRESULT GetRuleInfo(SPRULEENTRY*, SPRULEINFOOPT) override { return E_NOTIMPL; }
  HRESULT SetRuleClientContext(SPRULEHANDLE, void*) override { return S_OK; }
  HRESULT GetStateInfo(SPSTATEHANDLE, SPSTATEINFO*) override { return E_NOTIMPL; }
  HRESULT IsAlternate(SPRULEHANDLE, SPRULEHANDLE) override { return S_OK; }
  HRESULT GetMaxAlternates(SPRULEHANDLE, uint32_t* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT UpdateRecoPos(uint64_t) override { return S_OK; }

  // What a parse answers.
  HRESULT parseAnswer = S_OK;
  std::vector<RecordedParse> parses;
};

}  // namespace qtest
