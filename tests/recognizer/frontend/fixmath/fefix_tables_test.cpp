// The checked-in tables against their rules and against the values quoted
// for them.
#include <gtest/gtest.h>

#include <vector>

#include "recognizer/fixmath/fefix_tables.h"
#include "recognizer/frontend/fixmath/fe_tables.h"
#include "tools/fetables/fe_table_rules.h"

namespace {

// ln 2 with 25 fractional bits: 0.693147 * 2^25 = 23258160.
constexpr int32_t kLn2Q25 = 23258160;

template <class T, class U>
std::vector<T> asVector(const U* data, size_t n) {
  // Copies n elements and converts them to T, because EXPECT_EQ needs the very vector type that
  // the rule returns. The table must hold at least n elements.
  return std::vector<T>(data, data + n);
}

TEST(FefixTables, MatchTheirRules) {
  EXPECT_EQ(asVector<uint32_t>(fefix_LogTable, kFefixLogTableSize), fetables::logTable());
  EXPECT_EQ(asVector<uint32_t>(fefix_ExpMantissa, kFefixExpTableSize), fetables::expMantissas());
  EXPECT_EQ(asVector<int16_t>(fefix_ExpExponent, kFefixExpTableSize), fetables::expExponents());
  EXPECT_EQ(asVector<uint32_t>(fefix_LogAddTable, kFefixLogAddTableSize), fetables::logAddTable());
  EXPECT_EQ(asVector<int32_t>(fefix_LogSubTable, kFefixLogAddTableSize), fetables::logSubTable());
  EXPECT_EQ(asVector<int16_t>(fefix_SineTable, kFefixSineTableSize), fetables::sineTable());
  EXPECT_EQ(asVector<int16_t>(fe_HammingWindow400, kFeWindowLength), fetables::hammingWindow());
  EXPECT_EQ(asVector<uint16_t>(fe_NoiseShape128, kFeNoiseShapeSize), fetables::noiseShape());
  EXPECT_EQ(asVector<int16_t>(fe_CosineTable35, kFeCosineTableSize), fetables::cosineTable());
  EXPECT_EQ(asVector<int32_t>(fe_NoiseStartWeightOld, kFeNoiseStartFrames), fetables::noiseStartWeightsOld());
  EXPECT_EQ(asVector<int32_t>(fe_NoiseStartWeightNew, kFeNoiseStartFrames), fetables::noiseStartWeightsNew());
  EXPECT_EQ(asVector<uint16_t>(fe_LagRatioCost, kFeLagRatioCosts), fetables::lagRatioCosts());
  for (int s = 0; s < kFeFilterbankSets; ++s) {
    const fetables::FilterbankSet rule = fetables::filterbankSet(s);
    const FeFilterbankSet& set = fe_Filterbank16k[s];
    // The set is reached through plain members without a length, so the number of weights to
    // compare comes from the rule. The other three arrays have one entry per channel.
    EXPECT_EQ(asVector<uint16_t>(set.weights, rule.weights.size()), rule.weights) << s;
    EXPECT_EQ(asVector<uint16_t>(set.shifts, kFeFilterbankChannels), rule.shifts) << s;
    EXPECT_EQ(asVector<uint16_t>(set.firstBins, kFeFilterbankChannels), rule.firstBins) << s;
    EXPECT_EQ(asVector<uint16_t>(set.binCounts, kFeFilterbankChannels), rule.binCounts) << s;
  }
}

TEST(FefixTables, HoldTheQuotedValues) {
  // The values fit ln(1 + (i + 0.5) / 512) with 25 fractional bits, the middle of each of 512
  // steps: entry 0 is ln(1 + 1/1024) = 0.000976086, times 2^25 = 32752.
  EXPECT_EQ(fefix_LogTable[0], 32752u);
  EXPECT_EQ(fefix_LogTable[1], 98160u);
  EXPECT_EQ(fefix_LogTable[2], 163441u);
  EXPECT_EQ(fefix_LogTable[511], 23241772u);
  struct ExpRow {
    int bit;
    uint32_t mantissa;
    int16_t exponent;
  };
  // A row reads as mantissa / 2^15 * 2^exponent. Bit 15 gives 22268 / 32768 * 4 = 2.7183, which is
  // e^1, and bit 14 gives 1.6487, e^0.5. Bit 20 stands for e^32, but bit 21 for e^-64, the weight
  // of a sign bit in two's complement.
  for (const ExpRow& r : {ExpRow{0, 16385, 1}, {14, 27013, 1}, {15, 22268, 2}, {20, 18385, 47}, {21, 26023, -92}}) {
    EXPECT_EQ(fefix_ExpMantissa[r.bit], r.mantissa) << r.bit;
    EXPECT_EQ(fefix_ExpExponent[r.bit], r.exponent) << r.bit;
  }
  EXPECT_EQ(fefix_LogAddTable[0], 23192688u);
  // Index 64 is a quarter turn, so a turn has 256 steps. The scale is 32768, which the peak cannot
  // reach in an int16_t; index 32 gives 0.70711 * 32768 = 23170, and index 160, half a turn later,
  // the same with a minus sign.
  EXPECT_EQ(fefix_SineTable[0], 0);
  EXPECT_EQ(fefix_SineTable[64], 32767);  // limited
  EXPECT_EQ(fefix_SineTable[128], 0);
  EXPECT_EQ(fefix_SineTable[32], 23170);
  EXPECT_EQ(fefix_SineTable[160], -23170);
  // The ends are 0.08 * 32768 = 2621. With an even length the peak falls between entries 199 and
  // 200, so these two are equal.
  EXPECT_EQ(fe_HammingWindow400[0], 2621);
  EXPECT_EQ(fe_HammingWindow400[399], 2621);
  EXPECT_EQ(fe_HammingWindow400[199], 32767);
  EXPECT_EQ(fe_HammingWindow400[200], 32767);
  EXPECT_EQ(fe_NoiseShape128[0], 0);
  EXPECT_EQ(fe_NoiseShape128[16], 32767);
  EXPECT_EQ(fe_NoiseShape128[127], 1);
  EXPECT_EQ(fe_CosineTable35[0], 1928);
  EXPECT_EQ(fe_CosineTable35[1], 1925);
  EXPECT_EQ(fe_CosineTable35[2], 1919);
  EXPECT_EQ(fe_CosineTable35[32], 178);
  EXPECT_EQ(fe_CosineTable35[33], 89);
  EXPECT_EQ(fe_CosineTable35[34], 0);
  // From entry 1 on these are ln(k) * 2^15, for example ln 2 * 32768 = 22713. Entry 0 has no
  // logarithm and holds 0. Entry 7 is close to the end of the range: ln 8 would give 68138, too
  // large for a uint16_t.
  EXPECT_EQ(asVector<uint16_t>(fe_LagRatioCost, kFeLagRatioCosts),
            (std::vector<uint16_t>{0, 0, 22713, 35999, 45426, 52738, 58712, 63764}));
  EXPECT_EQ(fe_NoiseStartWeightOld[0], -kLn2Q25);  // ln(1/2)
  EXPECT_EQ(fe_NoiseStartWeightNew[0], -kLn2Q25);
}

TEST(FefixTables, FilterbankSetsCoverBins3To128) {
  // Neighbouring channels overlap: channel 0 covers bins 3 and 4, channel 1 bins 4 and 5. The last
  // one starts at 111 and has 18 bins, which ends it at 128.
  const uint16_t first0[] = {3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 15, 16, 18, 20, 22, 25, 27,
                             30, 32, 35, 39, 42, 46, 50, 54, 59, 64, 69, 75, 81, 88, 95, 103, 111};
  const uint16_t counts0[] = {2, 2, 2, 2, 3, 3, 3, 4, 3, 4, 4, 5, 5, 5, 6, 5, 6,
                              6, 7, 8, 7, 8, 9, 9, 10, 11, 11, 12, 13, 14, 14, 16, 16, 18};
  EXPECT_EQ(asVector<uint16_t>(fe_Filterbank16k[0].firstBins, 34), asVector<uint16_t>(first0, 34));
  EXPECT_EQ(asVector<uint16_t>(fe_Filterbank16k[0].binCounts, 34), asVector<uint16_t>(counts0, 34));
  for (int s = 0; s < kFeFilterbankSets; ++s) {
    const FeFilterbankSet& set = fe_Filterbank16k[s];
    // The weights of all channels lie one after another in a single array, so this running sum is
    // the offset of the current channel's first weight. In set 0 channel 2 starts at 2 + 2 = 4,
    // and after the last channel the sum is the total, 253.
    size_t weights = 0;
    for (int c = 0; c < kFeFilterbankChannels; ++c) {
      EXPECT_GE(set.firstBins[c], 3) << s;
      EXPECT_LE(set.firstBins[c] + set.binCounts[c] - 1, 128) << s << " " << c;
      if (c > 0) {
        EXPECT_GE(set.firstBins[c], set.firstBins[c - 1]) << s << " " << c;
      }
      for (int j = 0; j < set.binCounts[c]; ++j) EXPECT_LE(set.weights[weights + j], 149);
      weights += set.binCounts[c];
    }
    EXPECT_EQ(set.firstBins[33] + set.binCounts[33] - 1, 128) << s;
    // These arrays are indexed by the set number and have four entries, so a further set needs a
    // further value in each of them. The last set is the one that starts at bin 4 instead of 3.
    const uint16_t firstBin[] = {3, 3, 3, 4}, lastCount[] = {18, 22, 16, 10};
    const size_t total[] = {253, 255, 256, 257};
    EXPECT_EQ(set.firstBins[0], firstBin[s]) << s;
    EXPECT_EQ(set.binCounts[33], lastCount[s]) << s;
    EXPECT_EQ(weights, total[s]) << s;
  }
  const uint16_t* shifts = fe_Filterbank16k[0].shifts;
  EXPECT_EQ(shifts[0], 4);
  EXPECT_EQ(shifts[9], 3);
  EXPECT_EQ(shifts[10], 2);
  EXPECT_EQ(shifts[29], 1);
  EXPECT_EQ(shifts[33], 0);
}

}  // namespace
