// The table rules of fe_table_rules.h.
#include "tools/fetables/fe_table_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fetables {
namespace {

constexpr double kQ25 = 33554432.0;  // 2^25

// Halves go up, towards plus infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
int64_t roundHalfUp(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }

// Set 0 of the filterbank: the first bin and bin count of each channel.
constexpr uint16_t kFirstBins0[kFilterbankChannels] = {3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 15, 16,
                                                       18, 20, 22, 25, 27, 30, 32, 35, 39, 42, 46, 50,
                                                       54, 59, 64, 69, 75, 81, 88, 95, 103, 111};
// Together with the first bins these give each channel's last bin, first + count - 1; for the last
// channel 111 + 18 - 1 = 128, the highest bin.
constexpr uint16_t kBinCounts0[kFilterbankChannels] = {2, 2, 2, 2, 3,  3,  3,  4,  3,  4,  4,  5,  5,  5,  6,  5,  6,
                                                       6, 7, 8, 7, 8,  9,  9,  10, 11, 11, 12, 13, 14, 14, 16, 16, 18};
// The warp of sets 1-3: bin positions up to the knee scaled by this factor,
// the rest mapped linearly so that the top edge (128.5) stays in place.
constexpr double kSetWarp[kFilterbankSets] = {1.0, 0.9139, 1.049, 1.174};
constexpr double kWarpKnee = 94.0, kTopEdge = 128.5;

// Both branches give 94 x factor at the knee, so the mapping has no jump there, and the second
// gives 128.5 at the top edge for any factor. With a factor of 1 it changes nothing.
double warped(double bin, double factor) {
  if (bin <= kWarpKnee) return bin * factor;
  return kWarpKnee * factor + (bin - kWarpKnee) * (kTopEdge - kWarpKnee * factor) / (kTopEdge - kWarpKnee);
}
constexpr int kLowestBin = 3, kHighestBin = 128;
constexpr double kPeakWeight = 149.0;

}  // namespace

std::vector<uint32_t> logTable() {
  std::vector<uint32_t> t(kLogTableSize);
  // Each entry is the logarithm at the middle of its 1/512 step, not at its start: entry 0 is ln(1
  // + 1/1024) x 2^25, about 32752.
  for (int k = 0; k < kLogTableSize; ++k) t[k] = uint32_t(roundHalfUp(kQ25 * std::log(1.0 + (k + 0.5) / 512.0)));
  return t;
}

namespace {
// exp(v) as mantissa in [0.5, 1) x 2^exponent.
void splitExp(double v, uint32_t* mantissa, int16_t* exponent) {
  int e = 0;
  double m = std::frexp(std::exp(v), &e);
  int64_t q = roundHalfUp(m * 32768.0);
  if (q == 32768) {  // rounded up to 1.0
    // 1.0 x 2^e is the same as 0.5 x 2^(e+1); the change keeps the mantissa within 16384 to 32767.
    q = 16384;
    ++e;
  }
  *mantissa = uint32_t(q);
  *exponent = int16_t(e);
}
// Powers of two from 2^-15 upwards, except that entry 21 is -64 instead of 64, like the sign bit
// of a two's complement number. Entry 15 is exp(1), stored as mantissa 22268 and exponent 2.
double expInput(int k) { return k == 21 ? -64.0 : std::ldexp(1.0, k - 15); }
}  // namespace

// Entry k belongs with entry k of the exponent table; both come from the same split, so a carry in
// the rounding shows in both.
std::vector<uint32_t> expMantissas() {
  std::vector<uint32_t> t(kExpTableSize);
  int16_t e;
  for (int k = 0; k < kExpTableSize; ++k) splitExp(expInput(k), &t[k], &e);
  return t;
}
std::vector<int16_t> expExponents() {
  std::vector<int16_t> t(kExpTableSize);
  uint32_t m;
  for (int k = 0; k < kExpTableSize; ++k) splitExp(expInput(k), &m, &t[k]);
  return t;
}

// The first 128 bins divide 0 to 1 evenly; after that each 128 bins cover one doubling. Bin 300
// has v = 1 and r = 44, so its centre is 172.5 / 64, about 2.695.
double logAddBinCentre(int bin) {
  if (bin < 128) return (bin + 0.5) / 128.0;
  const int v = (bin - 128) / 128, r = (bin - 128) % 128;
  return std::ldexp(128.0 + r + 0.5, v - 7);
}

std::vector<uint32_t> logAddTable() {
  std::vector<uint32_t> t(kLogAddTableSize);
  for (int i = 0; i < kLogAddTableSize; ++i)
    t[i] = uint32_t(roundHalfUp(kQ25 * std::log1p(std::exp(-logAddBinCentre(i)))));
  return t;
}
// The values are negative, hence the signed type. The smallest bin centre is 1/256 and not 0,
// which keeps the logarithm finite.
std::vector<int32_t> logSubTable() {
  std::vector<int32_t> t(kLogAddTableSize);
  for (int i = 0; i < kLogAddTableSize; ++i)
    t[i] = int32_t(roundHalfUp(kQ25 * std::log1p(-std::exp(-logAddBinCentre(i)))));
  return t;
}

std::vector<int16_t> sineTable() {
  std::vector<int16_t> t(kSineTableSize);
  // Where the sine reaches 1, at k = 64, the product is 32768, one more than int16_t holds; the
  // minimum brings it down to 32767.
  for (int k = 0; k < kSineTableSize; ++k)
    t[k] = int16_t(std::min<int64_t>(32767, roundHalfUp(32768.0 * std::sin(2.0 * std::numbers::pi * k / 256.0))));
  return t;
}

std::vector<int16_t> hammingWindow() {
  std::vector<int16_t> t(kWindowLength);
  // Dividing by 399 makes n = 0 and n = 399 equal, at 0.08 x 32767, rounded to 2621.
  for (int n = 0; n < kWindowLength; ++n)
    t[n] = int16_t(roundHalfUp(32767.0 * (0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / 399.0))));
  return t;
}

std::vector<uint16_t> noiseShape() {
  std::vector<uint16_t> t(kNoiseShapeSize);
  for (int k = 0; k < kNoiseShapeSize; ++k) {
    // A straight rise to 32767 at k = 16, then an exponential fall that starts from the same value
    // and reaches 1 at k = 127.
    const double v = k <= 16 ? 32767.0 * k / 16.0 : std::pow(32767.0, (127.0 - k) / 111.0);
    t[k] = uint16_t(roundHalfUp(v));
  }
  return t;
}

std::vector<int16_t> cosineTable() {
  std::vector<int16_t> t(kCosineTableSize);
  for (int j = 0; j < kCosineTableSize; ++j)
    t[j] = int16_t(roundHalfUp(32768.0 * 2.0 / 34.0 * std::cos(std::numbers::pi * j / 68.0)));
  return t;
}

// As plain numbers, k/(k+1) here and 1/(k+1) in the companion table add up to 1: the weights that
// fold one more value into a mean of k. For k = 1 both entries are ln(0.5) x 2^25, or -23258160.
std::vector<int32_t> noiseStartWeightsOld() {
  std::vector<int32_t> t(kNoiseStartFrames);
  for (int k = 1; k <= kNoiseStartFrames; ++k) t[k - 1] = int32_t(roundHalfUp(kQ25 * std::log(k / (k + 1.0))));
  return t;
}
std::vector<int32_t> noiseStartWeightsNew() {
  std::vector<int32_t> t(kNoiseStartFrames);
  for (int k = 1; k <= kNoiseStartFrames; ++k) t[k - 1] = int32_t(roundHalfUp(kQ25 * std::log(1.0 / (k + 1.0))));
  return t;
}

std::vector<uint16_t> lagRatioCosts() {
  std::vector<uint16_t> t(kLagRatioCosts, 0);
  // Starts at 1 because log(0) is not finite; entry 0 keeps its 0. The values fit 16 bits up to k
  // = 7, which gives 63764.
  for (int k = 1; k < kLagRatioCosts; ++k) t[k] = uint16_t(roundHalfUp(16384.0 * 2.0 * std::log(double(k))));
  return t;
}

// Evenly spaced in the logarithm, from 1e-5 to 10^1.3 (about 19.95); dividing by one less than the
// number of points puts both ends on the grid.
double noiseGainPoint(int k) {
  const double low = std::log(1e-5), high = std::log(std::pow(10.0, 1.3));
  return low + k * (high - low) / (kNoiseGainPoints - 1);
}
std::vector<int32_t> noiseGainTable() {
  std::vector<int32_t> t(kNoiseGainPoints);
  // E1(v) = -Ei(-v).
  for (int k = 0; k < kNoiseGainPoints; ++k)
    t[k] = int32_t(roundHalfUp(kQ25 * 0.5 * -std::expint(-std::exp(noiseGainPoint(k)))));
  return t;
}

namespace {
// Falls in a straight line from 0.1 at bin 0 to 0.002 at the last bin. The two tables below hold
// the logarithms of 1 minus this weight and of the weight itself.
double noiseUpdateWeight(int bin) { return 0.1 - 0.098 * bin / (kNoiseUpdateBins - 1); }
}  // namespace
std::vector<int32_t> noiseUpdateWeightsOld() {
  std::vector<int32_t> t(kNoiseUpdateBins);
  for (int b = 0; b < kNoiseUpdateBins; ++b) t[b] = int32_t(roundHalfUp(kQ25 * std::log1p(-noiseUpdateWeight(b))));
  return t;
}
std::vector<int32_t> noiseUpdateWeightsNew() {
  std::vector<int32_t> t(kNoiseUpdateBins);
  for (int b = 0; b < kNoiseUpdateBins; ++b) t[b] = int32_t(roundHalfUp(kQ25 * std::log(noiseUpdateWeight(b))));
  return t;
}

// `set` indexes kSetWarp unchecked, so it must be below kFilterbankSets. The weights of all
// channels lie end to end, and a channel's start is the sum of the bin counts before it.
FilterbankSet filterbankSet(int set) {
  FilterbankSet s;
  const double warp = kSetWarp[set];
  for (int c = 0; c < kFilterbankChannels; ++c) {
    const int last0 = kFirstBins0[c] + kBinCounts0[c] - 1;
    const int first = std::max<int>(kLowestBin, int(roundHalfUp(warped(kFirstBins0[c], warp))));
    // Never below `first`, so a channel has at least one bin. In set 3 the last channel's bins 111
    // to 128 become 119 to 128.
    const int last = std::max(first, std::min<int>(kHighestBin, int(roundHalfUp(warped(last0, warp)))));
    const int n = last - first + 1;
    s.firstBins.push_back(uint16_t(first));
    s.binCounts.push_back(uint16_t(n));
    s.shifts.push_back(uint16_t(c == 0 ? 4 : c < 10 ? 3 : c < 20 ? 2 : c < 30 ? 1 : 0));
    // A triangle that is symmetric about the channel's middle: three bins get 75, 149 and 75,
    // while two bins get 99 each, as neither lies on the peak.
    for (int j = 0; j < n; ++j)
      s.weights.push_back(uint16_t(roundHalfUp(kPeakWeight * (1.0 - std::abs(2.0 * j - (n - 1)) / (n + 1.0)))));
  }
  return s;
}

}  // namespace fetables
