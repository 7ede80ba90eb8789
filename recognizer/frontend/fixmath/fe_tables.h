#pragma once
// The front end's read-only tables: the FFT's sine table and the modules'
// windows, weights and filterbanks. They are generated (tools/fetables:
// qolm-fetables writes fe_tables.cpp from the rules in fe_table_rules.cpp)
// and the tests compare the checked-in data with the rules; docs/formats.md
// states each rule.
#include <cstdint>

extern "C" {

enum {
  kFefixSineTableSize = 192,
  kFeWindowLength = 400,
  kFeNoiseShapeSize = 128,
  kFeFilterbankSets = 4,
  kFeFilterbankChannels = 34,
  kFeCosineTableSize = 35,
  kFeNoiseStartFrames = 4,
  kFeLagRatioCosts = 8,
  kFeNoiseGainPoints = 80,
  kFeNoiseUpdateBins = 50,
};

// min(32767, round(32768 sin(2 pi k / 256))); the cosine of k is entry k + 64.
extern const int16_t fefix_SineTable[kFefixSineTableSize];
// The 400-point Hamming window: round(32767 (0.54 - 0.46 cos(2 pi n / 399))).
extern const int16_t fe_HammingWindow400[kFeWindowLength];
// The comfort-noise shape of the 256-point spectrum: linear from 0 at bin 0
// to 32767 at bin 16, then geometric down to 1 at bin 127.
extern const uint16_t fe_NoiseShape128[kFeNoiseShapeSize];

// The cosine transform's table over 34 channels:
// round(32768 x 2 / 34 x cos(pi j / 68)) for j = 0..34.
extern const int16_t fe_CosineTable35[kFeCosineTableSize];
// The noise estimate's averaging weights over its first frames, Q25:
// ln(k / (k + 1)) for the old estimate, ln(1 / (k + 1)) for the new frame,
// k = 1..4.
extern const int32_t fe_NoiseStartWeightOld[kFeNoiseStartFrames];
extern const int32_t fe_NoiseStartWeightNew[kFeNoiseStartFrames];
// The pitch tracker's cost of a lag ratio k: round(16384 x 2 ln k), 0 for k = 0.
extern const uint16_t fe_LagRatioCost[kFeLagRatioCosts];
// The noise suppressor's gain correction, Q25: E1(e^x) / 2 at 80 points from
// x = ln 1e-5 (-50 dB) to ln 10^1.3 (13 dB), E1 the exponential integral.
extern const int32_t fe_NoiseGainTable[kFeNoiseGainPoints];
// The noise estimate's soft update by bin of the posterior SNR: Q25 ln(1 - w)
// and ln w with w falling linearly from 0.1 to 0.002 over 50 bins.
extern const int32_t fe_NoiseUpdateWeightOld[kFeNoiseUpdateBins];
extern const int32_t fe_NoiseUpdateWeightNew[kFeNoiseUpdateBins];

// One filterbank weight set: weights channel after channel, and per channel
// its right shift, first bin and bin count.
typedef struct FeFilterbankSet {
  const uint16_t* weights;
  const uint16_t* shifts;
  const uint16_t* firstBins;
  const uint16_t* binCounts;
} FeFilterbankSet;
// The four 34-channel sets of the 16 kHz front end (set 0 unwarped, sets
// 1-3 slightly warped).
extern const FeFilterbankSet fe_Filterbank16k[kFeFilterbankSets];

}  // extern "C"
