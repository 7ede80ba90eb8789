#include "sapi/recognizer/transcription/sapi_lexicon.h"

#include <new>

#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_widetext.h"

namespace {

// The user and application lexicons.
constexpr uint32_t kLookedUpLexicons = eLEXTYPE_USER | eLEXTYPE_APP;

void freeList(SPWORDLIST* list) {
  CoTaskMemFree(list->pvBuffer);
  *list = {};
}

}  // namespace

CSapiLexicon::~CSapiLexicon() {
  freeList(&changes_);
  if (lexicon_) lexicon_->Release();
}

HRESULT CSapiLexicon::Open() {
  CEngineObject::Open();
  HRESULT hr = converter_.Open();
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_SpLexicon, nullptr, CLSCTX_ALL, ISpContainerLexicon::iid,
                        reinterpret_cast<void**>(&lexicon_));
  if (FAILED(hr)) return hr;
  hr = lexicon_->GetGeneration(&resetGeneration_);
  queryGeneration_ = resetGeneration_;
  return hr;
}

HRESULT CSapiLexicon::Close() {
  const HRESULT hr = converter_.Close();
  CEngineObject::Close();
  return hr;
}

CPronunciationList* CSapiLexicon::Converted(const SPPHONEID* const* pronunciations, uint32_t count,
                                            HRESULT* result) {
  auto* list = new (std::nothrow) CPronunciationList(count);
  if (!list) {
    *result = E_OUTOFMEMORY;
    return nullptr;
  }
  HRESULT hr = list->Open();
  for (uint32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
    ConvertedPronunciation converted;
    hr = ConvertPronunciation(converter_.Table(), pronunciations[i], &converted);
    // What does not convert is no entry: the word fails as a whole.
    if (FAILED(hr)) hr = hr == E_OUTOFMEMORY ? hr : E_FAIL;
    else hr = list->Add(converted.bytes, converted.length);
    FreeConverted(&converted);
  }
  if (FAILED(hr)) {
    CloseAndDelete(list);
    *result = hr;
    return nullptr;
  }
  *result = S_OK;
  return list;
}

CPronunciationList* CSapiLexicon::LookUp(const SPWORDENTRY& word, HRESULT* result) {
  const size_t length = word.pszLexicalForm ? plat::wideLength(word.pszLexicalForm) : 0;
  const bool looked = qx::kCe5 ? word.pszLexicalForm != nullptr : length >= 1 && length <= kLongestLookedUpWord;
  if (!looked || !lexicon_) {
    *result = S_OK;
    return nullptr;
  }
  SPWORDPRONUNCIATIONLIST found{};
  HRESULT hr = lexicon_->GetPronunciations(word.pszLexicalForm, word.LangID, kLookedUpLexicons, &found);
  CPronunciationList* list = nullptr;
  if (hr == SPERR_NOT_IN_LEX || (!qx::kCe5 && hr == SP_WORD_EXISTS_WITHOUT_PRONUNCIATION)) {
    hr = S_OK;
  } else if (SUCCEEDED(hr)) {
    uint32_t count = 0;
    for (const SPWORDPRONUNCIATION* p = found.pFirstWordPronunciation; p; p = p->pNextWordPronunciation) ++count;
    auto** texts = new (std::nothrow) const SPPHONEID*[count ? count : 1];
    if (!texts) {
      hr = E_OUTOFMEMORY;
    } else {
      uint32_t i = 0;
      for (const SPWORDPRONUNCIATION* p = found.pFirstWordPronunciation; p; p = p->pNextWordPronunciation)
        texts[i++] = p->szPronunciation;
      list = Converted(texts, count, &hr);
      delete[] texts;
    }
  }
  CoTaskMemFree(found.pvBuffer);
  *result = hr;
  return list;
}

CPronunciationList* CSapiLexicon::Transcribe(const SPWORDENTRY& word, HRESULT* result) {
  if (word.aPhoneId && word.aPhoneId[0]) {
    const SPPHONEID* own = word.aPhoneId;
    return Converted(&own, 1, result);
  }
  return LookUp(word, result);
}

HRESULT CSapiLexicon::QueryChanges(uint32_t* generation, SPWORDLIST* list) {
  if (!lexicon_) return E_FAIL;
  const HRESULT hr = lexicon_->GetGenerationChange(0, generation, list);
  if (hr == SPERR_LEX_VERY_OUT_OF_SYNC) {
    outOfSync_ = true;
    return S_OK;
  }
  return hr;
}

bool CSapiLexicon::HasChanged(HRESULT* result) {
  if (outOfSync_ || Holds(changes_)) return true;
  const HRESULT hr = QueryChanges(&queryGeneration_, &changes_);
  if (FAILED(hr)) {
    *result = hr;
    return false;
  }
  return outOfSync_ || Holds(changes_);
}

HRESULT CSapiLexicon::ResetGeneration() {
  freeList(&changes_);
  outOfSync_ = false;
  if (!lexicon_) return E_FAIL;
  const HRESULT hr = lexicon_->GetGeneration(&resetGeneration_);
  queryGeneration_ = resetGeneration_;
  return hr;
}

const SPWORDLIST* CSapiLexicon::GetChanges(HRESULT* result) {
  if (!outOfSync_) {
    SPWORDLIST since{};
    uint32_t generation = resetGeneration_;
    const HRESULT hr = QueryChanges(&generation, &since);
    if (FAILED(hr)) *result = hr;
    else if (Holds(since)) HasChanged(result);
    freeList(&since);
  }
  return Holds(changes_) ? &changes_ : nullptr;
}
