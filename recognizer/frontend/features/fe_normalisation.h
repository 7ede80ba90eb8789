#pragma once
// The normalisation module (module type 12): removes the running mean of
// each dynamic feature, divides by its running standard deviation and
// quantises the result to one byte per feature (127 at the mean). The
// statistics start from the language data's priors, learn from frames whose
// signal-to-noise measure passes a threshold inside speech, and are saved in
// the front end's state image (record 'CMS '). Inputs queue 31 (D i16) and
// queue 25 (the signal-to-noise measure, i32 Q25); output queue 32 (D u8).
// Without priors nothing comes out.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

enum FeCollectionMode : uint8_t {
  kFeCollectOff = 0,
  kFeCollectAlternating = 1,  // onset: into the two alternating sets
  kFeCollectMain = 2,         // speech: into the main accumulators
};

// Sums of one feature over a run of frames: the sum and the sum of squares
// split into a high part (x^2 >> 16) and a low part (x^2 & 0xFFFF).
typedef struct FeMomentSums {
  int32_t sum;
  uint32_t high;
  uint32_t low;
} FeMomentSums;

typedef struct FeNormalisation {
  TosModule module;
  uint16_t features;  // D
  uint16_t priorWeight;       // W0, frames
  uint16_t maxWeight;         // Wmax, frames (scaled for long frames)
  uint16_t updateStep;        // U, frames (scaled for long frames)
  int32_t snrThreshold;       // Q25
  uint16_t blockFrames;       // B
  const uint8_t* priors;      // the language data's table, or null
  uint16_t* scale;            // D each
  int16_t* shift;
  int16_t* mean;
  FeMomentSums* main;  // D
  uint16_t count;
  uint16_t pending;
  FeMomentSums* alternate[2];  // D each
  uint16_t alternateCount[2];
  uint8_t currentSet;
  uint8_t mode;          // FeCollectionMode
  uint8_t beginOfSpeech;  // begin-of-speech detection is on
} FeNormalisation;

enum : uint32_t { kFeNormalisationTag = 0x434D5320 };  // 'CMS '

TosModule* fe_CreateNormalisation(TosSystem* system, uint8_t id);

// The bytes of the module's record in a saved state for D features.
uint32_t fe_NormalisationRecordBytes(uint32_t features);

// Scale and shift of a variance v > 0: 1 / sqrt(v) by a polynomial over v
// brought into [32768, 65535]; the stored shift is already less 15.
void fe_InverseDeviation(uint32_t variance, uint16_t* scale, int16_t* shift);
// One feature quantised against its mean, scale and shift: 0..255, 127 at
// the mean.
uint8_t fe_QuantiseFeature(int32_t x, int16_t mean, uint16_t scale, int16_t shift);

}  // extern "C"
