/*
 * Holds a phrase by value behind a COM object and converts it to and from task-memory records at
 * the interface. Each successful read hands out a fresh block, so callers never see the builder's
 * own storage.
 */
#include "platform/sapi/host/phrase_builder.h"

#include <cstring>

#include "platform/com/com_taskmem.h"
#include "platform/sapi/host/new_object.h"

namespace sapi::host {

HRESULT PhraseBuilder::create(PhraseData phrase, ISpPhraseBuilder** out) {
  if (!out) return E_POINTER;
  PhraseBuilder* builder = nullptr;
  HRESULT hr = newObject(&builder);
  if (SUCCEEDED(hr)) builder->data_ = std::move(phrase);
  *out = builder;
  return hr;
}

HRESULT PhraseBuilder::GetPhrase(SPPHRASE** phrase) { return data_.toPhrase(phrase); }

HRESULT PhraseBuilder::GetText(uint32_t first, uint32_t count, char16_t** text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // A start equal to the element count passes and gives an empty text.
  if (first > data_.elements.size()) return E_INVALIDARG;
  const std::u16string t = data_.text(first, count);
  auto* p = static_cast<char16_t*>(CoTaskMemAlloc((t.size() + 1) * sizeof(char16_t)));
  if (!p) return E_OUTOFMEMORY;
  std::memcpy(p, t.c_str(), (t.size() + 1) * sizeof(char16_t));
  *text = p;
  return S_OK;
}

HRESULT PhraseBuilder::InitFromPhrase(const SPPHRASE* phrase) {
  PhraseData copy;
  if (HRESULT hr = PhraseData::fromPhrase(phrase, &copy); FAILED(hr)) return hr;
  // Replaced only after the whole record was read, so a refused record leaves the held phrase as
  // it was.
  data_ = std::move(copy);
  return S_OK;
}

HRESULT readPhrase(ISpPhrase* phrase, PhraseData* out) {
  if (!phrase) return E_POINTER;
  SPPHRASE* p = nullptr;
  if (HRESULT hr = phrase->GetPhrase(&p); FAILED(hr)) return hr;
  const HRESULT hr = PhraseData::fromPhrase(p, out);
  // The copy owns its data, so the block goes whether or not reading succeeded.
  CoTaskMemFree(p);
  return hr;
}

}  // namespace sapi::host
