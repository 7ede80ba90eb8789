/*
 * Turns one utterance of a result into a phrase of the speech runtime. The constructor works out
 * the audio positions and builds the path of transitions; Open then has the site parse that path
 * against the rule and writes the engine's confidences into the phrase that comes back. A
 * constructor cannot return a failure, so it leaves one in parse_, where Open finds it.
 */
#include "sapi/recognizer/phrases/recog_phrase.h"

#include <algorithm>
#include <new>

#include "platform/com/com_taskmem.h"
#include "sapi/recognizer/grammar/rule_names.h"
#include "sapi/recognizer/phrases/confidence_class.h"

namespace {

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// Bytes as a 32-bit size or offset: never below 0, never past 32 bits.
uint32_t clampBytes(int64_t bytes) {
  return uint32_t(std::clamp<int64_t>(bytes, 0, int64_t(UINT32_MAX)));
}

// The transition entry of a result item, or null (a tag, or a value that
// names no entry of the machine's rules).
const sapi5::TransitionEntry* entryOf(const GrmResultItem& item, const sapi5::WordValueTable& values) {
  if (item.tag || item.entryCount == 0 || !item.entries) return nullptr;
  const uint32_t value = item.entries[0].value;
  return value == sapi5::kNoWordValue ? nullptr : values.entry(value);
}

}  // namespace

SapiRecogPhrase::SapiRecogPhrase(ISpSREngineSite* site, const ResultInfo& utterance,
                                 const CConfidenceThresholds& thresholds, const sapi5::WordValueTable& values,
                                 uint64_t restartBase, uint64_t phraseStart)
    : SapiRecogPhraseBase(utterance.confidence, thresholds), site_(site) {
  confidence_ = utterance.confidence;
  confidenceClass_ = ConfidenceClass(utterance.confidence, thresholds);
  uint32_t handle = 0;
  ruleKnown_ = ParseRuleName(utterance.ruleId, &handle);
  rule_ = SPRULEHANDLE(handle);

  const uint64_t heard = utterance.start == kNoPosition ? phraseStart : restartBase + 2 * uint64_t(utterance.start);
  // The phrase never starts before the start the machine noted: with restart base 1000, sample 50
  // lies at byte 1100, but a noted start of 1200 wins.
  phraseStart_ = std::max(phraseStart, heard);
  // Samples of the phrase's start, counted like the items' from the restart base.
  const int64_t startSample2 = int64_t(phraseStart_ - std::min(phraseStart_, restartBase));
  if (utterance.start != kNoPosition && utterance.end != kNoPosition && utterance.end > utterance.start) {
    audioSize_ = clampBytes(2 * (int64_t(utterance.end) - int64_t(utterance.start)));
  }

  const uint32_t items = utterance.items ? utterance.itemCount : 0;
  uint32_t placed = 0;
  // Counts with the same test the filling loop uses, so the array has exactly one place for each
  // item that has an entry.
  for (uint32_t i = 0; i < items; ++i) placed += entryOf(utterance.items[i], values) ? 1 : 0;
  if (placed) {
    path_.reset(new (std::nothrow) SPPATHENTRY[placed]());
    if (!path_) {
      parse_ = E_OUTOFMEMORY;
      return;
    }
  }
  for (uint32_t i = 0; i < items; ++i) {
    const GrmResultItem& item = utterance.items[i];
    const sapi5::TransitionEntry* entry = entryOf(item, values);
    if (!entry) continue;
    SPPATHENTRY& p = path_[elementCount_++];
    p.hTransition = SPTRANSITIONID(entry->transitionId);
    // Both terms are bytes from the restart base. With the phrase at 1200 and the base at 1000, an
    // item at sample 120 gets 240 - 200 = 40; one at sample 90 would give -20 and is clamped to 0.
    if (item.start != kNoPosition) p.elem.ulAudioStreamOffset = clampBytes(2 * int64_t(item.start) - startSample2);
    if (item.start != kNoPosition && item.end != kNoPosition && item.end > item.start) {
      p.elem.ulAudioSizeBytes = clampBytes(2 * (int64_t(item.end) - int64_t(item.start)));
    }
    p.elem.bDisplayAttributes = SPAF_ONE_TRAILING_SPACE;
    const uint32_t confidence = item.entries[0].first;
    p.elem.ActualConfidence = ConfidenceClass(confidence, thresholds);
    p.elem.SREngineConfidence = EngineConfidence(confidence);
  }
}

SapiRecogPhrase::~SapiRecogPhrase() {
  if (builder_) builder_->Release();
}

HRESULT SapiRecogPhrase::Parse() {
  if (!site_) return E_UNEXPECTED;
  // A rule the server did not name cannot be parsed against.
  if (!ruleKnown_) return E_INVALIDARG;
  SPPARSEINFO info{};
  info.cbSize = sizeof(SPPARSEINFO);
  info.hRule = rule_;
  info.ullAudioStreamPosition = phraseStart_;
  info.ulAudioSize = audioSize_;
  info.cTransitions = elementCount_;
  info.pPath = path_.get();
  info.fHypothesis = 0;
  HRESULT hr = site_->ParseFromTransitions(&info, &builder_);
  // SP_NO_PARSE_FOUND is a success code, so comparing with S_OK is what catches it. It is returned
  // unchanged, and callers recognise the case by the code or by the null builder.
  if (hr != S_OK || !builder_) {
    // No parse (or a failure): whatever came back is no phrase.
    if (builder_) {
      builder_->Release();
      builder_ = nullptr;
    }
    return hr == S_OK ? E_UNEXPECTED : hr;
  }
  SPPHRASE* phrase = nullptr;
  // GetPhrase hands out a copy, so the rule's confidences reach the builder only through
  // InitFromPhrase; the copy is then freed here.
  hr = builder_->GetPhrase(&phrase);
  if (SUCCEEDED(hr) && phrase) {
    phrase->Rule.SREngineConfidence = EngineConfidence(confidence_);
    phrase->Rule.Confidence = confidenceClass_;
    hr = builder_->InitFromPhrase(phrase);
    CoTaskMemFree(phrase);
  }
  return hr;
}

HRESULT SapiRecogPhrase::Open() {
  CEngineObject::Open();
  // A failure from the constructor is returned without parsing, since the path is then missing.
  if (SUCCEEDED(parse_)) parse_ = Parse();
  return parse_;
}

HRESULT SapiRecogPhrase::Close() {
  path_.reset();
  elementCount_ = 0;
  // Clearing the pointer keeps the destructor from releasing the builder a second time.
  if (builder_) {
    builder_->Release();
    builder_ = nullptr;
  }
  return CEngineObject::Close();
}
