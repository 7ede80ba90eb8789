#pragma once
// The runtime's phrase builder: the COM object that ParseFromTransitions
// hands an engine, holding one phrase (phrase_data.h).
#include "platform/atl/atl_object.h"
#include "platform/sapi/host/phrase_data.h"
#include "platform/sapi/sapi_phrase.h"

namespace sapi::host {

class PhraseBuilder : public atl::ObjectRoot, public ISpPhraseBuilder {
 public:
  using Interfaces = atl::InterfaceList<ISpPhraseBuilder, ISpPhrase>;

  // A builder over the phrase, with one reference for the caller.
  static HRESULT create(PhraseData phrase, ISpPhraseBuilder** out);

  HRESULT GetPhrase(SPPHRASE** phrase) override;
  HRESULT GetText(uint32_t first, uint32_t count, char16_t** text) override;
  HRESULT InitFromPhrase(const SPPHRASE* phrase) override;

 private:
  PhraseData data_;
};

// The phrase of any phrase object, through GetPhrase.
HRESULT readPhrase(ISpPhrase* phrase, PhraseData* out);

}  // namespace sapi::host
