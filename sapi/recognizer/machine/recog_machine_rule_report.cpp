// The CE 5 edition's report of the first active rule: a recognition of
// that rule, two samples long at the phrase's start, sent through a phrase
// of the rule and the runtime's Recognition call.
#include <algorithm>
#include <memory>
#include <new>

#include "sapi/recognizer/engine/sr_engine.h"
#include "sapi/recognizer/machine/recog_machine.h"
#include "sapi/recognizer/phrases/recog_phrase.h"

#if QX_EDITION_CE5

HRESULT SapiRecogMachine::ReportFirstActiveRule() {
  if (!phraseStarted_ || activeRules_.empty()) return S_OK;
  ISpSREngineSite* site = Site();
  if (!site) return E_UNEXPECTED;
  // The phrase start as a sample since the last audio start.
  const uint64_t sample = (phraseStart_ - std::min(phraseStart_, restartBase_)) / 2;
  ResultInfo utterance{};
  utterance.confidence = 10000;
  utterance.start = uint32_t(std::min<uint64_t>(sample, 0xFFFFFFFDu));
  utterance.end = utterance.start + 2;
  utterance.ruleId = activeRules_.front()->Name();
  std::unique_ptr<SapiRecogPhrase> phrase(
      new (std::nothrow) SapiRecogPhrase(site, utterance, engine_->Thresholds(), *values_, restartBase_, phraseStart_));
  if (!phrase) return E_OUTOFMEMORY;
  // A rule that no empty path satisfies parses to no phrase
  // (SP_NO_PARSE_FOUND): a false recognition.
  HRESULT hr = phrase->Open();
  if (FAILED(hr)) {
    CloseAndDelete(phrase.release());
    return hr;
  }
  SPRECORESULTINFO info{};
  info.cbSize = sizeof(SPRECORESULTINFO);
  info.eResultType = SPRT_CFG;
  info.pPhrase = phrase->GetPhraseBuilder();
  if (!info.pPhrase) info.eResultType |= SPRT_FALSE_RECOGNITION;
  info.ullStreamPosStart = phraseStart_;
  info.ullStreamPosEnd = phraseStart_ + 4;
  hr = site->Recognition(&info);
  const HRESULT closed = CloseAndDelete(phrase.release());
  return FAILED(hr) ? hr : closed;
}

#endif  // QX_EDITION_CE5
