#pragma once
// The recognizer's own front end run over whole utterances for the trainer:
// a language object and a front-end object over a language data block, a
// consumer of the trainer's own behind it that keeps every record, and
// audio fed frame by frame from the first sample to the last. The stream
// mask picks the records: 16 the 16-bit dynamic features (before the
// normalisation, which needs priors), 4 the normalised bytes (before the
// projection), 10 the projected features with the flag byte, as the
// recognizer takes them; 96 adds what the frequency-warp estimator hears
// (the signal-to-noise measure and the cepstra, WarpInput).
//
// The frequency warp is the language data's (the default class of its warp
// tables, or warp 1), or the one forced at construction. With warp tables
// and no forced warp, every utterance is heard twice, as qolm-decode hears
// a file: a first pass whose reset lets the estimator choose the
// speaker's warp, then the pass that gives the records.
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/train/feature_matrix.h"

namespace trainer {

enum StreamMask : uint32_t {
  kStreamFeatures = 10,    // projected bytes and the flag byte
  kStreamNormalised = 4,   // normalised bytes
  kStreamDynamic = 16,     // 16-bit dynamic features
  kStreamWarpInput = 96,   // the signal-to-noise measure (i32) and the cepstra (13 i16), after the others
};

inline constexpr size_t kCepstra = 13;  // coefficients 0 to 12

struct Records {
  uint32_t bytes = 0;         // per record
  std::vector<uint8_t> data;  // the records one after the other
  uint32_t warp = 0;          // the warp class the utterance was heard with
  size_t count() const { return bytes ? data.size() / bytes : 0; }
};

class FrontEndRun {
 public:
  // Opens the language object and the front end over `block` (kept by the
  // caller while this object lives), with `forcedWarp` (1, 2, 4 or 8) when
  // not 0; throws std::runtime_error when either refuses it, the mask or
  // the warp.
  FrontEndRun(const std::vector<uint8_t>& block, uint32_t streamMask, uint8_t forcedWarp = 0);
  ~FrontEndRun();
  FrontEndRun(const FrontEndRun&) = delete;
  FrontEndRun& operator=(const FrontEndRun&) = delete;

  // One utterance from a fresh start: every record the front end gives.
  Records run(const std::vector<int16_t>& samples);
  // Carried over: every utterance starts from the state the one before left
  // (the warp estimator deciding at each start, as in a recognizer that
  // hears one speaker), without the first pass.
  void carryOver(bool on) { carryOver_ = on; }
  uint32_t samplesPerFrame() const { return samplesPerFrame_; }
  // The warp class the front end applies now.
  uint32_t warpClass() const;

 private:
  uint32_t feed(const std::vector<int16_t>& samples, Records* out);
  struct Objects;
  std::unique_ptr<Objects> objects_;
  uint32_t samplesPerFrame_ = 0;
  bool estimatesWarp_ = false;
  bool carryOver_ = false;
};

// What the warp estimator hears in a record of a mask with kStreamWarpInput
// at its end: the signal-to-noise measure (Q25) and the cepstra.
struct WarpInput {
  int32_t snr;
  int16_t cepstra[kCepstra];
};
WarpInput warpInput(const Records& r, size_t frame);

// The records as rows: bytes (feature bytes, without the flag byte when
// `dimension` is shorter than the record) or 16-bit values.
train::FeatureMatrix byteRows(const Records& r, size_t dimension);
train::FeatureMatrix int16Rows(const Records& r, size_t dimension);

// Starts the object framework once for the process (idempotent).
void startFramework();

}  // namespace trainer
