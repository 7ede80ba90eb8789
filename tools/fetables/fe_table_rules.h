#pragma once
// The rules of the read-only tables of the fixed-point maths and the front
// end, in floating point. The generator writes
// recognizer/fixmath/fefix_tables.cpp and
// recognizer/frontend/fixmath/fe_tables.cpp from them,
// and the tests check the checked-in tables against them, so a table is
// regenerated and compared instead of trusted. docs/formats.md states every
// rule.
#include <cstdint>
#include <vector>

namespace fetables {

inline constexpr int kLogTableSize = 512;
inline constexpr int kExpTableSize = 22;
inline constexpr int kLogAddTableSize = 664;
inline constexpr int kSineTableSize = 192;
inline constexpr int kWindowLength = 400;
inline constexpr int kNoiseShapeSize = 128;
inline constexpr int kFilterbankSets = 4;
inline constexpr int kFilterbankChannels = 34;
inline constexpr int kCosineTableSize = 35;
inline constexpr int kNoiseStartFrames = 4;
inline constexpr int kLagRatioCosts = 8;
inline constexpr int kNoiseGainPoints = 80;
inline constexpr int kNoiseUpdateBins = 50;

// round(2^25 ln(1 + (k + 0.5) / 512)).
std::vector<uint32_t> logTable();
// exp(2^(k - 15)) for k < 21 and exp(-64) for k = 21, as a Q15 mantissa in
// [0.5, 1) and a power of two.
std::vector<uint32_t> expMantissas();
std::vector<int16_t> expExponents();
// The distance at the centre of a log-add bin, in natural-log units.
double logAddBinCentre(int bin);
// round(2^25 ln(1 + e^-d)) and round(2^25 ln(1 - e^-d)) at the bin centres.
std::vector<uint32_t> logAddTable();
std::vector<int32_t> logSubTable();
// min(32767, round(32768 sin(2 pi k / 256))).
std::vector<int16_t> sineTable();
// round(32767 (0.54 - 0.46 cos(2 pi n / 399))), the 400-point Hamming window.
std::vector<int16_t> hammingWindow();
// The comfort-noise shape over 128 bins: linear from 0 at bin 0 to 32767 at
// bin 16, then falling geometrically to 1 at bin 127.
std::vector<uint16_t> noiseShape();

// round(32768 x 2 / 34 x cos(pi j / 68)) for j = 0..34: the cosine
// transform's quarter period over 34 channels.
std::vector<int16_t> cosineTable();
// round(2^25 ln(k / (k + 1))) and round(2^25 ln(1 / (k + 1))) for k = 1..4:
// the noise estimate's averaging weights while it starts up.
std::vector<int32_t> noiseStartWeightsOld();
std::vector<int32_t> noiseStartWeightsNew();
// round(16384 x 2 ln k) for k = 1..7, 0 for k = 0: the pitch tracker's cost
// of a lag ratio.
std::vector<uint16_t> lagRatioCosts();
// The noise suppressor's gain correction: round(2^25 x E1(e^x) / 2) at 80
// points x_k = ln 1e-5 + k (ln 10^1.3 - ln 1e-5) / 79 (-50 dB to 13 dB),
// E1 the exponential integral.
double noiseGainPoint(int k);
std::vector<int32_t> noiseGainTable();
// The noise estimate's soft update over 50 bins of the posterior SNR: the
// new frame's weight w = 0.1 - 0.098 b / 49 falls linearly from 0.1 to
// 0.002; round(2^25 ln(1 - w)) for the old estimate, round(2^25 ln w) for
// the new frame.
std::vector<int32_t> noiseUpdateWeightsOld();
std::vector<int32_t> noiseUpdateWeightsNew();

struct FilterbankSet {
  std::vector<uint16_t> weights;  // channel after channel
  std::vector<uint16_t> shifts, firstBins, binCounts;
};
// The four 34-channel weight sets of the 16 kHz front end.
FilterbankSet filterbankSet(int set);

}  // namespace fetables
