#pragma once
// The COM object that is a recognition host's engine site: it hands every
// call to its host (reco_host.h), and once the host is gone answers
// E_UNEXPECTED, so an engine that keeps the site longer does no harm.
#include "platform/atl/atl_object.h"
#include "platform/sapi/sapi_sr_engine.h"

namespace sapi::host {

class RecoHost;

class RecoSite : public atl::ObjectRoot, public ISpSREngineSite {
 public:
  using Interfaces = atl::InterfaceList<ISpSREngineSite>;

  // A site of the host, with one reference for the caller.
  static HRESULT create(RecoHost* host, RecoSite** out);
  void detach() { host_ = nullptr; }

  HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override;
  HRESULT DataAvailable(uint32_t* bytes) override;
  HRESULT SetBufferNotifySize(uint32_t bytes) override;
  HRESULT ParseFromTransitions(const SPPARSEINFO* parse, ISpPhraseBuilder** builder) override;
  HRESULT Recognition(const SPRECORESULTINFO* result) override;
  HRESULT AddEvent(const SPEVENT* event, SPRECOCONTEXTHANDLE context) override;
  HRESULT Synchronize(uint64_t position) override;
  HRESULT GetWordInfo(SPWORDENTRY* word, SPWORDINFOOPT options) override;
  HRESULT GetRuleInfo(SPRULEENTRY* rule, SPRULEINFOOPT options) override;
  HRESULT SetRuleClientContext(SPRULEHANDLE rule, void* context) override;
  HRESULT GetStateInfo(SPSTATEHANDLE state, SPSTATEINFO* info) override;
  HRESULT IsAlternate(SPRULEHANDLE rule, SPRULEHANDLE alternate) override;
  HRESULT GetMaxAlternates(SPRULEHANDLE rule, uint32_t* count) override;
  HRESULT UpdateRecoPos(uint64_t position) override;

 private:
  RecoHost* host_ = nullptr;
};

}  // namespace sapi::host
