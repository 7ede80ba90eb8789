#pragma once
// The recognizer's own front end run over whole utterances for the trainer:
// a language object and a front-end object over a language data block, a
// consumer of the trainer's own behind it that keeps every record, and
// audio fed frame by frame from the first sample to the last. The stream
// mask picks the records: 16 the 16-bit dynamic features (before the
// normalisation, which needs priors), 4 the normalised bytes (before the
// projection), 10 the projected features with the flag byte, as the
// recognizer takes them.
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/train/feature_matrix.h"

namespace trainer {

enum StreamMask : uint32_t {
  kStreamFeatures = 10,    // projected bytes and the flag byte
  kStreamNormalised = 4,   // normalised bytes
  kStreamDynamic = 16,     // 16-bit dynamic features
};

struct Records {
  uint32_t bytes = 0;         // per record
  std::vector<uint8_t> data;  // the records one after the other
  size_t count() const { return bytes ? data.size() / bytes : 0; }
};

class FrontEndRun {
 public:
  // Opens the language object and the front end over `block` (kept by the
  // caller while this object lives); throws std::runtime_error when either
  // refuses it or the mask.
  FrontEndRun(const std::vector<uint8_t>& block, uint32_t streamMask);
  ~FrontEndRun();
  FrontEndRun(const FrontEndRun&) = delete;
  FrontEndRun& operator=(const FrontEndRun&) = delete;

  // One utterance from a fresh start: every record the front end gives.
  Records run(const std::vector<int16_t>& samples);
  uint32_t samplesPerFrame() const { return samplesPerFrame_; }

 private:
  struct Objects;
  std::unique_ptr<Objects> objects_;
  uint32_t samplesPerFrame_ = 0;
};

// The records as rows: bytes (feature bytes, without the flag byte when
// `dimension` is shorter than the record) or 16-bit values.
train::FeatureMatrix byteRows(const Records& r, size_t dimension);
train::FeatureMatrix int16Rows(const Records& r, size_t dimension);

// Starts the object framework once for the process (idempotent).
void startFramework();

}  // namespace trainer
