#include "sapi/recognizer/transcription/pronunciation_list.h"

#include <cstring>

#include <new>

#include "platform/plat_crt.h"

CPronunciationList::~CPronunciationList() { FreeEntries(); }

void CPronunciationList::FreeEntries() {
  for (uint32_t i = 0; i < count_; ++i) plat::crtFree(const_cast<void*>(entries_[i].data));
  plat::crtFree(entries_);
  entries_ = nullptr;
  count_ = 0;
}

HRESULT CPronunciationList::Open() {
  CEngineObject::Open();
  FreeEntries();
  entries_ = static_cast<Sapi5PronEntry*>(plat::crtCalloc(capacity_ ? capacity_ : 1, sizeof(Sapi5PronEntry)));
  return entries_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT CPronunciationList::Add(const uint8_t* bytes, size_t length) {
  if (!entries_ || count_ >= capacity_) return E_FAIL;
  const void* end = length ? std::memchr(bytes, 0, length) : nullptr;
  const size_t textLength = end ? size_t(static_cast<const uint8_t*>(end) - bytes) : length;
  if (textLength > UINT32_MAX - 2) return E_FAIL;
  auto* copy = static_cast<uint8_t*>(plat::crtMalloc(textLength + 2));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, bytes, textLength);
  copy[textLength] = 0;
  copy[textLength + 1] = 0;
  entries_[count_++] = {kSapi5PronPhonemes, uint32_t(textLength + 2), copy};
  return S_OK;
}
