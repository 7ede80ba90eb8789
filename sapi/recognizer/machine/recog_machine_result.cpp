// SapiRecogMachine::OnResult and what follows from it: the phrases a
// result's utterances become, their delivery to the speech runtime, and
// the stream's private events.
#include <algorithm>
#include <memory>
#include <new>

#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/grammar/rule_names.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/phrases/recog_phrase.h"
#include "sapi/recognizer/states/recog_state.h"

namespace {

// The private events' words.
constexpr uintptr_t kStreamFailureLParam = 1;
constexpr uintptr_t kMarkWParam = 0xAAAAAAAAu;
constexpr intptr_t kMarkLParam = 0x55555555;

SapiRecogPhraseBase* phraseAt(const PhraseSlots& slots, uint32_t slot) {
  return dynamic_cast<SapiRecogPhraseBase*>(slots.At(slot));
}

uint32_t ruleHandleOf(const ResultInfo& utterance) {
  uint32_t handle = 0;
  return ParseRuleName(utterance.ruleId, &handle) ? handle : 0;
}

}  // namespace

HRESULT SapiRecogMachine::OnResult(CResult& result) {
  // Phrases left over from a result that was never marked pending (its
  // parse found nothing, or a step failed) go first: every result starts
  // in slot 0.
  if (!resultPending_ && phrases_.PhraseCount()) {
    if (HRESULT hr = phrases_.Release(); FAILED(hr)) return hr;
  }
  HRESULT hr = S_OK;
  const uint32_t count = result.GetNbrOfUtterances(&hr);
  if (FAILED(hr)) return hr;
  ISpSREngineSite* site = engine_->Site();
  const CConfidenceThresholds& thresholds = engine_->Thresholds();
  if (count > 0) {
    const ResultInfo* info = result.GetInfo(0, &hr);
    if (!info) return hr;
    ResultInfo best = *info;
    // The result was reported at its position: the utterance ends there at the latest.
    // (The CE 5 edition keeps no result position: the end stands as reported.)
    if (!qx::kCe5 && best.end != 0xFFFFFFFFu && resultPosition_ < best.end) best.end = resultPosition_;
    if (best.start != 0xFFFFFFFFu) phraseStart_ = std::max(phraseStart_, restartBase_ + 2 * uint64_t(best.start));
    resultEnd_ = best.end == 0xFFFFFFFFu ? streamPosition_ : restartBase_ + 2 * uint64_t(best.end);
    auto* phrase = new (std::nothrow) SapiRecogPhrase(site, best, thresholds, *values_, restartBase_, phraseStart_);
    if (!phrase || !phrases_.Add(phrase)) {
      delete phrase;
      return E_OUTOFMEMORY;
    }
    hr = phrase->Open();
    if (hr == SP_NO_PARSE_FOUND) {
      // Speech that parses to nothing is a false recognition; without
      // speech there is nothing to say.
      if (phraseStarted_) {
        resultPending_ = 1;
        falseRecognition_ = true;
      }
    } else if (FAILED(hr)) {
      return hr;
    } else {
      HRESULT typed = S_OK;
      falseRecognition_ = phrase->IsRejected() || result.GetType(&typed) == kResultTypeFalseRecognition;
      resultPending_ = 1;
      // The CE 5 edition asks for the alternates also of a single utterance.
      if (count > 1 || qx::kCe5) {
        const SPRULEHANDLE bestRule = SPRULEHANDLE(ruleHandleOf(best));
        uint32_t most = 0;
        if (HRESULT alt = site->GetMaxAlternates(bestRule, &most); FAILED(alt)) return alt;
        const uint32_t last = std::min(most, count - 1);
        for (uint32_t i = 1; i <= last && phrases_.PhraseCount() < phrases_.SlotCount(); ++i) {
          info = result.GetInfo(i, &hr);
          if (!info) return hr;
          if (site->IsAlternate(bestRule, SPRULEHANDLE(ruleHandleOf(*info))) != S_OK) continue;
          std::unique_ptr<SapiRecogPhrase> alternate(
              new (std::nothrow) SapiRecogPhrase(site, *info, thresholds, *values_, restartBase_, phraseStart_));
          if (!alternate) return E_OUTOFMEMORY;
          hr = alternate->Open();
          if (FAILED(hr)) {
            CloseAndDelete(alternate.release());
            return hr;
          }
          // An alternate that parses to no phrase has nothing to offer.
          if (!alternate->GetPhraseBuilder()) {
            CloseAndDelete(alternate.release());
            continue;
          }
          phrases_.Add(alternate.release());
        }
      }
    }
  } else {
    resultEnd_ = streamPosition_ = restartBase_ + frontEnd_->TotalBytes();
    if (phraseStarted_) {
      resultPending_ = 1;
      falseRecognition_ = true;
    } else {
      phraseStart_ = resultEnd_;
    }
  }
  if (soundStarted_) {
    engine_->AddEvent(SPEI_SOUND_END, resultEnd_);
    soundStarted_ = false;
    noSpeech_ = true;
  }
  phraseStarted_ = false;
  return S_OK;
}

HRESULT SapiRecogMachine::SendRecognition() {
  if (resultPending_ != 1) return S_OK;
  SapiRecogPhraseBase* best = phraseAt(phrases_, 0);
  ISpPhraseBuilder* builder = best ? best->GetPhraseBuilder() : nullptr;
  SPRECORESULTINFO info{};
  info.cbSize = sizeof(SPRECORESULTINFO);
  info.eResultType = SPRT_CFG;
  if (!builder || falseRecognition_) info.eResultType |= SPRT_FALSE_RECOGNITION;
  info.pPhrase = builder;
  info.ullStreamPosStart = phraseStart_;
  info.ullStreamPosEnd = resultEnd_;
  const uint32_t count = phrases_.PhraseCount();
  std::unique_ptr<SPPHRASEALT[]> alternates;
  if (count >= 2) {
    alternates.reset(new (std::nothrow) SPPHRASEALT[count - 1]());
    if (!alternates) return E_OUTOFMEMORY;
    for (uint32_t i = 1; i < count; ++i) {
      SapiRecogPhraseBase* p = phraseAt(phrases_, i);
      SPPHRASEALT& a = alternates[i - 1];
      a.pPhrase = p ? p->GetPhraseBuilder() : nullptr;
      a.cElementsInParent = best ? best->GetElementCount() : 0;
      a.cElementsInAlternate = p ? p->GetElementCount() : 0;
    }
    info.aPhraseAlts = alternates.get();
    info.ulNumAlts = count - 1;
  }
  // The state's answer is not the recognition's: the runtime's answer is.
  state_->ResultSent(*this);
  syncPosition_ = resultEnd_;
  const HRESULT hr = engine_->Site()->Recognition(&info);
  return FAILED(hr) && hr != SPERR_STREAM_POS_INVALID ? hr : S_OK;
}

HRESULT SapiRecogMachine::SendPrivateError(HRESULT failure) {
  return engine_->AddEvent(SPEI_SR_PRIVATE, syncPosition_, uintptr_t(uint32_t(failure)), intptr_t(kStreamFailureLParam));
}

HRESULT SapiRecogMachine::SendPrivateMark() {
  // Marks only speech: nothing while no phrase has started in the stream.
  if (!phraseStarted_) return S_OK;
  return engine_->AddEvent(SPEI_SR_PRIVATE, syncPosition_, kMarkWParam, kMarkLParam);
}
