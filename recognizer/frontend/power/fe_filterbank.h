#pragma once
// The filterbank module (module type 4): sums the power spectrum into
// channel energies with one of four weight sets (chosen by the frequency-warp
// estimator) and delivers their Q25 natural logarithms. Input queue 22,
// output queue 23; no state record.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

enum { kFeWeightSets = 4 };

typedef struct FeWeightSet {
  const uint16_t* weights;  // channel after channel
  const uint16_t* shifts;
  const uint16_t* firstBins;
  const uint16_t* binCounts;
  int32_t referenceExponent;
} FeWeightSet;

typedef struct FeFilterbank {
  TosModule module;
  uint16_t bins;
  uint16_t channels;
  uint32_t floor;
  FeWeightSet sets[kFeWeightSets];
  uint32_t usable;  // bit s: set s has all its tables and fits the spectrum
  uint32_t currentSet;
} FeFilterbank;

enum : uint8_t { kFeFilterbankSelectSet = 101 };

TosModule* fe_CreateFilterbank(TosSystem* system, uint8_t id);

// The channel log energies of one spectrum frame (exponent word, bins
// powers) with one weight set.
void fe_FilterbankFrame(const FeWeightSet* set, uint16_t channels, uint32_t floor, const uint32_t* frame,
                        int32_t* out);
// What the module's current set gives for an all-zero frame (exponent word
// 0, every power 0): the floor below which no channel goes.
void fe_FilterbankSilence(const FeFilterbank* filterbank, int32_t* out);

}  // extern "C"
