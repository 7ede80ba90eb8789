#pragma once
// The spectrum module (module type 3): the power spectrum of each windowed
// frame with a block exponent, optional shaped comfort noise, the frame
// energy and the peak level that the front end reports. Input queue 21;
// output queue 22 (or, with two outputs, the frame log energy first and the
// spectrum second); state record 'FFTM'.
//
// Output frame: (N/2 + 2) u32 words: the exponent as i16 in the low half of
// the first, N/2 powers, a 0 word; a power p stands for p x 2^exponent.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"
#include "recognizer/frontend/fixmath/fe_fft.h"

extern "C" {

enum FeNoiseMode : uint16_t { kFeNoiseNone = 1, kFeNoiseUniform = 2, kFeNoiseSummed = 3 };

typedef struct FeSpectrum {
  TosModule module;
  uint16_t fftLength;  // N
  uint16_t bandFirst, bandLast;
  int32_t floor;            // added to the band energy
  int32_t floorHeadroom;    // 30 minus the floor's highest set bit
  uint16_t powerBits;       // bits the largest power is scaled to
  uint16_t twoOutputs;
  int32_t levelReference;   // Q25
  uint32_t generator;
  int16_t* noise[2];        // N/2 each; the second only in mode 3
  uint16_t* gains;          // N/2
  int16_t gainExponent;
  const uint16_t* noiseShape;
  int32_t noiseOffset, noiseLevelSummed, noiseLevelUniform;  // Q25
  uint16_t noiseMode;
  int32_t maxLogEnergy;  // Q25, the loudest frame so far
  int32_t maxAfterReset, maxAtStart;
  int64_t* noisy;  // N/2 pairs: the bins with noise, before they are brought back to 16 bits
  int16_t peakLevel, latchedLevel;  // hundredths of a dB
  // Work areas of one frame.
  int16_t samples[kFeFftPoints];
  FeComplex16 packed[kFeFftBins];  // the samples as the transform takes them
  FeComplex16 bins[kFeFftBins];
} FeSpectrum;

enum : uint32_t {
  kFeSpectrumTag = 0x4646544D,  // 'FFTM'
  kFeGeneratorSeed = 723480025,
};
// The level range, hundredths of a dB.
inline constexpr int16_t kFeLevelFloor = -7200;
inline constexpr int16_t kFeLevelCeiling = 1800;

TosModule* fe_CreateSpectrum(TosSystem* system, uint8_t id);

// The noise generator: g = 1664525 g + 1013904223; each value g >> 18 as i16.
int16_t fe_NextNoise(uint32_t* generator);
// The level in hundredths of a dB of a frame log energy against the
// reference, limited to -7200 .. 1800.
int16_t fe_LevelOf(int32_t logEnergy, int32_t reference);

}  // extern "C"
