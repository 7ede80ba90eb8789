// The scorer's arithmetic kernels on their own, at the edges of their widths.
#include <gtest/gtest.h>

#include <vector>

#include "recognizer/engine/scorer/scorer_arith.h"

namespace {

using namespace scorer;

// One correction byte for each gap g between two values; logAdd gets it as a bare pointer, so the
// vector must outlive the calls.
std::vector<uint8_t> table() {
  std::vector<uint8_t> t(kLogAddEntries);
  for (unsigned g = 0; g < kLogAddEntries; ++g) t[g] = logAddEntry(g);
  return t;
}

TEST(ScorerArith, LogAdd) {
  const std::vector<uint8_t> t = table();
  struct Row {
    int32_t a, b, expected;
  };
  // The result is the smaller value less a correction set by the gap: 20 at gaps 0 and 10, 15 at
  // 11 and 23, 5 at 75, nothing at 76. INT32_MAX minus INT32_MIN overflows a signed 32-bit gap,
  // yet the smaller must come back unchanged.
  const Row rows[] = {
      {7, 7, -13},          {100, 110, 80},   {111, 100, 85},          {-30, -7, -45},
      {0, 75, -5},          {0, 76, 0},       {kNoComponents, 12, 12}, {INT32_MAX, INT32_MIN, INT32_MIN},
      {INT32_MIN + 100, INT32_MIN + 100, INT32_MIN + 80},
  };
  for (const Row& r : rows) EXPECT_EQ(logAdd(r.a, r.b, t.data()), r.expected) << r.a << ", " << r.b;
}

TEST(ScorerArith, ScalingShiftsAndClamps) {
  struct Row {
    int64_t v;
    uint32_t offset, shift;
    int16_t bias;
    int16_t expected;
  };
  // For v = 0, (134 x 3670) >> 14 = 491780 >> 14 = 30. The raw score is held to 0..1020 before the
  // bias comes off, so -200 with bias 9 gives 0 - 9.
  const Row rows[] = {
      {0, 134, 14, 0, 30},
      {kNoComponents, 134, 14, 0, 1020},  // 61572874500 >> 14: the 32-bit product would have wrapped
      {kNoComponents, 134, 31, 0, 28},
      {kNoComponents, 134, 32, 0, 28},    // 32 and more shift by 31
      {kNoComponents, 134, 0xFFFFFFFF, 0, 28},
      {-200, 134, 14, 9, -9},             // negative: -bias
      {4400, 134, 14, 0, 1015},
      {0, 134, 14, INT16_MIN, INT16_MAX},  // 30 + 32768 held to 16 bits
      {kNoComponents, 134, 14, INT16_MIN, INT16_MAX},
      {-20, 0, 14, INT16_MAX, -INT16_MAX},
  };
  for (const Row& r : rows)
    EXPECT_EQ(stateScore(scaleValue(r.v, r.offset, r.shift), r.bias), r.expected) << r.v << " >> " << r.shift;
}

TEST(ScorerArith, DistancesAndTheAdaptedMean) {
  const std::vector<uint8_t> zero(32, 0), full(24, 255);
  std::vector<uint8_t> fullRow = full;  // padded with zeros as the scorer's rows are
  fullRow.resize(32, 0);
  EXPECT_EQ(squaredDistance32(zero.data(), fullRow.data()), 24u * 65025u);
  // Lengths round up to a multiple of 16; 65535 gives 65536, which no longer fits 16 bits.
  for (const auto& [length, row] : {std::pair{0u, 0u}, {1u, 16u}, {16u, 16u}, {24u, 32u}, {65535u, 65536u}})
    EXPECT_EQ(rowBytesFor(length), row) << length;
  EXPECT_EQ(squaredDistance(zero.data(), full.data(), 24), 24u * 65025u);
  // (1560600 + 20400) >> 4 = 98812, also beyond 16 bits.
  EXPECT_EQ(componentTerm(24u * 65025u, 255), int32_t((24 * 65025 + 80 * 255) >> 4));
  EXPECT_EQ(componentTerm(15, 0), 0);
  EXPECT_EQ(componentTerm(16, 0), 1);
  struct Row {
    uint8_t x, m, expected;
  };
  // The values follow (x + 24m) / 25 rounded down: 0 and 255 give 6120 / 25 = 244.8, so 244.
  const Row rows[] = {{255, 255, 255}, {0, 255, 244}, {255, 0, 10}, {200, 100, 104}, {0, 0, 0}, {24, 1, 1}};
  for (const Row& r : rows) EXPECT_EQ(adaptedMean(r.x, r.m), r.expected) << int(r.x) << ", " << int(r.m);
  // Out-of-range values stick at the ends; plain truncation would turn 70000 into 4464.
  EXPECT_EQ(saturateU16(-1), 0);
  EXPECT_EQ(saturateU16(70000), 0xFFFF);
}

}  // namespace
