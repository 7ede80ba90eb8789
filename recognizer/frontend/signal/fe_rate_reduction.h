#pragma once
// Rate reduction (module type 15, made on demand): halves the sampling rate
// of the audio for the optional feature stream with a [1/4, 1/2, 1/4]
// smoothing carried across frames. Input queue 19, output queue 35; state
// record 'DECI'.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

typedef struct FeRateReduction {
  TosModule module;
  uint16_t inputSamples;
  uint16_t outputSamples;
  uint16_t divisor;
  uint16_t halve;
  int16_t carriedQuarter;  // (last even sample + 2) >> 2
  int16_t carriedHalf;     // (last odd sample + 1) >> 1
  uint32_t frameCount;
} FeRateReduction;

enum : uint32_t { kFeDecimationTag = 0x44454349 };  // 'DECI'

TosModule* fe_CreateRateReduction(TosSystem* system, uint8_t id);

// Halves n input samples (n even) into n / 2 outputs, carrying the two
// halves across calls.
void fe_HalveRate(const int16_t* in, uint32_t n, int16_t* out, int16_t* carriedQuarter, int16_t* carriedHalf);

}  // extern "C"
