#pragma once
// The engine interface's features that the tests' own engines do not have:
// proprietary grammars, language models and text selections answer
// E_NOTIMPL, a recognition profile is accepted, and no word is
// known to be pronounceable or not.
#include <cstdint>

#include "platform/sapi/sapi_sr_engine.h"

namespace mock {

class SrEngineWithoutExtras : public ISpSREngine {
 public:
  HRESULT SetRecoProfile(ISpObjectToken*) override { return S_OK; }
  HRESULT LoadProprietaryGrammar(void*, const GUID&, const char16_t*, const void*, uint32_t, SPLOADOPTIONS) override {
    return E_NOTIMPL;
  }
  HRESULT UnloadProprietaryGrammar(void*) override { return E_NOTIMPL; }
  HRESULT SetProprietaryRuleState(void*, const char16_t*, void*, SPRULESTATE, uint32_t*) override { return E_NOTIMPL; }
  HRESULT SetProprietaryRuleIdState(void*, uint32_t, SPRULESTATE) override { return E_NOTIMPL; }
  HRESULT LoadSLM(void*, const char16_t*) override { return E_NOTIMPL; }
  HRESULT UnloadSLM(void*) override { return E_NOTIMPL; }
  HRESULT SetSLMState(void*, SPRULESTATE) override { return E_NOTIMPL; }
  HRESULT SetWordSequenceData(void*, const char16_t*, uint32_t, const SPTEXTSELECTIONINFO*) override {
    return E_NOTIMPL;
  }
  HRESULT SetTextSelection(void*, const SPTEXTSELECTIONINFO*) override { return E_NOTIMPL; }
  HRESULT IsPronounceable(void*, const char16_t*, SPWORDPRONOUNCEABLE* answer) override {
    *answer = SPWP_UNKNOWN_WORD_PRONOUNCEABLE;
    return S_OK;
  }
};

}  // namespace mock
