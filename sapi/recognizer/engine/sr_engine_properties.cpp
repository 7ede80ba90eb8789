// CSREngine's numeric properties and the token's parameter overrides: the
// confidence thresholds, the dynamic programming mode of the next context
// build, the grapheme-to-phoneme cache, the reset of the front end on a new
// audio channel, and every named recognizer and front-end parameter.
#include "platform/com/com_taskmem.h"
#include "platform/plat_widetext.h"
#include "recognizer/lexicon/cache/lex_cache.h"
#include "sapi/recognizer/engine/sr_engine.h"
#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/frontend/fxobject/fx_object.h"
#include "sapi/recognizer/engine/token_values.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/params/param_names.h"
#include "sapi/recognizer/wrappers/engine_result.h"

namespace {

bool is(const char16_t* name, const char16_t* property) { return plat::wideCompare(name, property) == 0; }

// Token values of the front end's AbsoluteThreshold are unsigned: 10000
// stands for 0.
constexpr uint32_t kAbsoluteThresholdZero = 10000;

}  // namespace

// Sorts out the name before it asks for a machine: an unknown name clears known and is passed over
// even when there is no machine, while a known one without a machine answers SPERR_UNINITIALIZED.
// SetPropertyNum relies on known, not on the result, to tell the two apart.
HRESULT CSREngine::SetMachineProperty(const char16_t* name, int32_t value, bool* known) {
  *known = true;
  int32_t id = -1;
  const bool rec = SUCCEEDED(FindRecParam(name, &id));
  // The recognizer's table goes first, so a name that stands in both tables is a recognizer
  // parameter, and id then belongs to that table only.
  const bool fx = !rec && SUCCEEDED(FindFxParam(name, &id));
  const bool reset = is(name, u"EnableResetOnNewAcqChannel");
  const bool cacheReset = is(name, u"G2PCacheReset");
  if (!rec && !fx && !reset && !cacheReset) {
    *known = false;
    return S_FALSE;
  }
  if (HRESULT hr = Ready(); FAILED(hr)) return hr;
  if (rec) return machine_->SetRecParam(id, value);
  if (fx) return machine_->SetFxParam(id, value);
  if (reset) {
    machine_->SetResetOnNewChannel(value != 0);
    return S_OK;
  }
  // The value plays no part in a cache reset. Without a lexicon for the engine's language there is
  // nothing to clear, and that counts as success.
  CLexicon* lexicon = machine_->GetLexicon(language_);
  if (lexicon) return lexicon->ClearCache();
  return S_OK;
}

HRESULT CSREngine::SetPropertyNum(SPPROPSRC, void*, const char16_t* name, int32_t value) {
  if (!name) return E_INVALIDARG;
  // S_FALSE from the thresholds means the name is not one of theirs and the search goes on;
  // another answer, a failure included, is final. Thresholds and the three modes below live in the
  // engine itself, so they can be set before a machine exists.
  const HRESULT threshold = thresholds_.SetProperty(name, value);
  if (threshold != S_FALSE) return threshold;
  if (is(name, u"UseAutomaticDynProg")) {
    dynProgMode_ = kDynProgAutomatic;
    return S_OK;
  }
  if (is(name, u"UseWordPairDynProg")) {
    dynProgMode_ = kDynProgWordPair;
    return S_OK;
  }
  if (is(name, u"UseTreeDynProg")) {
    dynProgMode_ = kDynProgTree;
    // Only the tree mode takes something from the value, its depth; the other two modes ignore it.
    treeDepth_ = uint32_t(value);
    return S_OK;
  }
  bool known = false;
  const HRESULT hr = SetMachineProperty(name, value, &known);
  return known ? hr : S_FALSE;
}

HRESULT CSREngine::GetMachineProperty(const char16_t* name, int32_t* value, bool* known) {
  *known = true;
  int32_t id = -1;
  const bool rec = SUCCEEDED(FindRecParam(name, &id));
  const bool fx = !rec && SUCCEEDED(FindFxParam(name, &id));
  const bool reset = is(name, u"EnableResetOnNewAcqChannel");
  const bool items = is(name, u"G2PCacheNrItems");
  if (!rec && !fx && !reset && !items) {
    *known = false;
    return S_FALSE;
  }
  if (HRESULT hr = Ready(); FAILED(hr)) return hr;
  if (rec) return machine_->GetRecParam(id, value);
  if (fx) return machine_->GetFxParam(id, value);
  if (reset) {
    *value = machine_->ResetOnNewChannel() ? 1 : 0;
    return S_OK;
  }
  // The item count is read from the lexicon at each call, and no lexicon counts as 0 items.
  CLexicon* lexicon = machine_->GetLexicon(language_);
  *value = lexicon ? lexicon->CacheItems() : 0;
  return S_OK;
}

HRESULT CSREngine::GetPropertyNum(SPPROPSRC, void*, const char16_t* name, int32_t* value) {
  // The out pointer is checked first so that the result can be zeroed before the name is looked
  // at: a null name or an unknown one leaves 0 there.
  if (!value) return E_POINTER;
  *value = 0;
  if (!name) return E_INVALIDARG;
  const HRESULT threshold = thresholds_.GetProperty(name, value);
  if (threshold != S_FALSE) return threshold;
  if (is(name, u"G2PCacheCapacity")) {
    *value = cacheCapacity_;
    return S_OK;
  }
  if (is(name, u"G2PCacheUpdatePosition")) {
    *value = cacheUpdatePosition_;
    return S_OK;
  }
  bool known = false;
  const HRESULT hr = GetMachineProperty(name, value, &known);
  return known ? hr : S_FALSE;
}

// Runs as the last step of BuildFromToken, because the values go straight into the machine. A
// token without an Overrides key is normal and changes nothing, not even the optimal parameters
// switch.
HRESULT CSREngine::ApplyOverrides(ISpDataKey* parameters) {
  atl::ComPtr<ISpDataKey> overrides;
  HRESULT hr = OpenSubKey(parameters, u"Overrides", &overrides);
  if (hr == SPERR_NOT_FOUND) return S_OK;
  if (FAILED(hr)) return hr;
  if (HRESULT ready = Ready(); FAILED(ready)) return ready;
  uint32_t optimal = 1;
  if (FAILED(hr = ReadKeyDword(overrides.get(), u"UseOptimalParams", 1, &optimal))) return hr;
  machine_->SetUseOptimalParams(optimal != 0);

  std::u16string dynProg;
  // The text of DynProg is itself a property name for SetPropertyNum. UseTreeDynProg without a
  // MaxTreeDepth gives the tree mode with depth 2. A name nobody knows comes back as S_FALSE,
  // which is no failure, and is passed over.
  if (SUCCEEDED(ReadKeyString(overrides.get(), u"DynProg", &dynProg))) {
    uint32_t depth = 2;
    if (FAILED(overrides->GetDWORD(u"MaxTreeDepth", &depth))) depth = 2;
    if (FAILED(hr = SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, dynProg.c_str(), int32_t(depth)))) return hr;
  }
  // The sub-key does not limit which table its names come from, as ApplyParamKey looks in both.
  // When two sub-keys hold the same name, the later one in this list wins.
  for (const char16_t* sub : {u"CtxParams", u"RecParams", u"FxParams", u"RecInternalParams"}) {
    atl::ComPtr<ISpDataKey> key;
    hr = OpenSubKey(overrides.get(), sub, &key);
    if (hr == SPERR_NOT_FOUND) continue;
    if (FAILED(hr) || FAILED(hr = ApplyParamKey(key.get()))) return hr;
  }
  return S_OK;
}

// Stricter than SetPropertyNum: a name in neither table ends the walk with SPERR_NOT_FOUND, which
// during set-up makes the whole SetObjectToken fail. Values applied before it are not taken back
// here.
HRESULT CSREngine::ApplyParamKey(ISpDataKey* key) {
  if (HRESULT ready = Ready(); FAILED(ready)) return ready;
  uint32_t value = 0;
  bool haveMaxNBest = false;
  uint32_t maxNBest = 0;
  for (uint32_t index = 0;; ++index) {
    char16_t* text = nullptr;
    // A failed enumeration is taken as the end of the values, whatever its code.
    if (FAILED(key->EnumValues(index, &text)) || !text) {
      CoTaskMemFree(text);
      break;
    }
    // The copy lets the enumerated string be freed at once, ahead of the returns further down.
    const std::u16string name = text;
    CoTaskMemFree(text);
    // A value that cannot be read leaves the one before it.
    uint32_t read = 0;
    if (SUCCEEDED(key->GetDWORD(name.c_str(), &read))) value = read;
    int32_t id = -1;
    HRESULT hr = S_OK;
    if (SUCCEEDED(FindRecParam(name.c_str(), &id))) {
      if (id == kRecParamMaxNBest) {
        // Applied after every other value: the phrase slots follow it.
        haveMaxNBest = true;
        maxNBest = value;
      } else {
        hr = machine_->SetRecParam(id, int32_t(value));
      }
    } else if (SUCCEEDED(FindFxParam(name.c_str(), &id))) {
      // The subtraction wraps in unsigned arithmetic and the cast makes it negative: a token value
      // of 9500 gives 4294966796, which is -500 as int32_t.
      hr = machine_->SetFxParam(id, id == kFxAbsoluteThreshold ? int32_t(value - kAbsoluteThresholdZero) : int32_t(value));
    } else {
      return SPERR_NOT_FOUND;
    }
    if (FAILED(hr)) return hr;
  }
  // A MaxNBest of 0 is not applied, so the machine keeps the number it has.
  if (haveMaxNBest && maxNBest != 0) return machine_->SetRecParam(kRecParamMaxNBest, int32_t(maxNBest));
  return S_OK;
}
