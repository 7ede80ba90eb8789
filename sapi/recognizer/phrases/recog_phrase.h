#pragma once
// The phrases of a result: one per utterance of the engine's N-best list.
//
// SapiRecogPhraseBase knows whether its utterance is rejected: its
// confidence below the absolute rejection threshold or below the low one.
// SapiRecogPhrase turns the utterance into the speech runtime's phrase: the
// path of the SAPI transitions its words came from (each word's transition
// entry, found through its word value), with each word's place in the
// stream, its confidence class and the engine's confidence, parsed by the
// site (ParseFromTransitions) into a phrase builder, whose top rule then
// takes the utterance's confidences.
//
// Positions: the engine counts samples from the last audio start; a stream
// offset is the restart base + 2 x sample. The phrase starts at the later
// of the phrase start it is given (where speech was heard) and its
// utterance's start; a word's offset counts from the phrase's start and is
// never negative (a word heard before the phrase starts is at offset 0).
// A position the engine does not know (0xFFFFFFFF) is taken as the phrase's
// start, so its size is 0.
//
// Items without a transition entry (the tags that stand around a text
// buffer) have no place in the path and are left out.
//
// Life: construct, Open (which answers the parse: S_OK, SP_NO_PARSE_FOUND
// with no builder, or a failure), Close (frees the path and releases the
// builder), delete.
#include <cstdint>
#include <memory>

#include "platform/sapi/sapi_sr_engine.h"
#include "recognizer/api/parser/sapi5_word_values.h"
#include "recognizer/api/result/result_iface.h"
#include "sapi/recognizer/params/confidence_thresholds.h"
#include "sapi/recognizer/wrappers/engine_object.h"

class SapiRecogPhraseBase : public virtual CEngineObject {
 public:
  SapiRecogPhraseBase(uint32_t confidence, const CConfidenceThresholds& thresholds)
      : rejected_(confidence < thresholds.AbsoluteRejection() || confidence < thresholds.Low()) {}

  virtual bool IsRejected() const { return rejected_; }
  // The runtime's phrase (null when there is none), and its element count.
  virtual ISpPhraseBuilder* GetPhraseBuilder() const = 0;
  virtual uint32_t GetElementCount() const = 0;

 private:
  bool rejected_;
};

class SapiRecogPhrase : public SapiRecogPhraseBase {
 public:
  // Reads what it needs of the utterance at once (the result's buffer for
  // it lasts only until the next utterance is asked for).
  SapiRecogPhrase(ISpSREngineSite* site, const ResultInfo& utterance, const CConfidenceThresholds& thresholds,
                  const sapi5::WordValueTable& values, uint64_t restartBase, uint64_t phraseStart);
  ~SapiRecogPhrase() override;

  HRESULT Open() override;
  HRESULT Close() override;

  ISpPhraseBuilder* GetPhraseBuilder() const override { return builder_; }
  uint32_t GetElementCount() const override { return elementCount_; }

 private:
  HRESULT Parse();

  ISpSREngineSite* site_;
  HRESULT parse_ = S_OK;
  uint32_t elementCount_ = 0;
  std::unique_ptr<SPPATHENTRY[]> path_;
  ISpPhraseBuilder* builder_ = nullptr;
  SPRULEHANDLE rule_{};
  bool ruleKnown_ = false;
  uint64_t phraseStart_ = 0;
  uint32_t audioSize_ = 0;
  uint32_t confidence_ = 0;
  int8_t confidenceClass_ = 0;
};
