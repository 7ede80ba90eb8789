// The fixed-point kernels against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_tables.h"

namespace {

// 2^25, the value of 1.0 in the fixed-point logarithms: a result divided by it is a natural
// logarithm.
constexpr double kQ25 = 33554432.0;

// The result is the position of the highest set bit, counted from 0, with -1 for zero. Negative
// inputs count as their 32-bit pattern, so -1 and INT32_MIN both give 31.
TEST(Fefix, BitLength) {
  const struct {
    int32_t x;
    int32_t bits;
  } cases[] = {{0, -1}, {1, 0}, {2, 1}, {15, 3}, {16, 4}, {255, 7}, {256, 8}, {0xFFFF, 15}, {0x10000, 16},
               {1 << 30, 30}, {0x7FFFFFFF, 30}, {INT32_MIN, 31}, {-1, 31}};
  for (const auto& c : cases) EXPECT_EQ(fefix_BitLength(c.x), c.bits) << c.x;
}

TEST(Fefix, LogScaled) {
  EXPECT_EQ(fefix_LogScaled(256, 0), 186098032);  // log table[0] + 8 ln 2
  EXPECT_EQ(fefix_LogScaled(1, 0), int32_t(fefix_LogTable[0]));
  // Zero has no logarithm; it comes out one ln 2 below the result for 1, which matches its bit
  // length of -1.
  EXPECT_EQ(fefix_LogScaled(0, 0), int32_t(fefix_LogTable[0]) - kFefixLn2);
  EXPECT_EQ(fefix_LogScaled(256, -8), int32_t(fefix_LogTable[0]));
  // Within a table bin of ln(x x 2^shift) over a wide range.
  for (uint32_t x : {3u, 7u, 1000u, 40000u, 123456789u, 0xFFFFFFFFu}) {
    for (int32_t shift : {-20, 0, 5}) {
      const double want = std::log(double(x)) + shift * std::log(2.0);
      // The tolerance is one step of a 512-entry table over a mantissa from 1 to 2, where the
      // logarithm's slope is at most 1.
      EXPECT_NEAR(fefix_LogScaled(x, shift) / kQ25, want, 1.0 / 512) << x << " " << shift;
    }
  }
}

TEST(Fefix, Log) {
  // mantissa 2^30, exponent 1: 1.0; the table's first entry is ln(1 + 0.5/512).
  EXPECT_EQ(fefix_Log(1u << 30, 1), int32_t(fefix_LogTable[0]));
  // A mantissa m with exponent e stands for m / 2^31 x 2^e, so this is 2^10 and adds ten times ln
  // 2 to the result for 1.0.
  EXPECT_EQ(fefix_Log(1u << 30, 11), int32_t(fefix_LogTable[0]) + 10 * kFefixLn2);
  EXPECT_EQ(fefix_Log(0x7FFFFFFFu, 0), int32_t(fefix_LogTable[511]) - kFefixLn2);
}

TEST(Fefix, ExpOfZeroIsOne) {
  int16_t e = 99;
  EXPECT_EQ(fefix_Exp(0, &e), 1u << 30);
  EXPECT_EQ(e, 1);
}

TEST(Fefix, ExpFollowsTheExponential) {
  for (double v : {-60.0, -10.5, -1.0, -0.001, 0.25, 1.0, 2.5, 10.0, 40.0}) {
    int16_t e = 0;
    // The scaled value must fit 32 signed bits, which keeps v between -64 and 64; -60 becomes
    // -2013265920.
    const uint32_t m = fefix_Exp(int32_t(std::lround(v * kQ25)), &e);
    // The mantissa has to come back normalized, with bit 30 as its highest set bit.
    EXPECT_GE(m, 1u << 30) << v;
    EXPECT_LT(m, 1u << 31) << v;
    const double got = std::log(m / 2147483648.0) + e * std::log(2.0);
    EXPECT_NEAR(got, v, 1e-3) << v;
  }
  // Log of exp comes back within a log-table bin.
  for (double v : {-5.0, 0.5, 3.0}) {
    int16_t e = 0;
    const uint32_t m = fefix_Exp(int32_t(v * kQ25), &e);
    // Twice the tolerance of the logarithm alone, as the errors of both conversions add up.
    EXPECT_NEAR(fefix_Log(m, e) / kQ25, v, 2.0 / 512) << v;
  }
}

TEST(Fefix, LogAdd) {
  int32_t acc = 5 * kFefixLn2;
  fefix_LogAdd(&acc, 5 * kFefixLn2);
  EXPECT_EQ(acc, 5 * kFefixLn2 + 23192688);  // entry 0, nearly ln 2
  const struct {
    int32_t acc, x, want;
  } cases[] = {
      {0, kFefixLogDistanceLimit, kFefixLogDistanceLimit},      // 19.0 apart: the larger unchanged
      {kFefixLogDistanceLimit, 0, kFefixLogDistanceLimit},
      {INT32_MIN, 1000, 1000},                                  // far apart, no overflow
      {1000, INT32_MIN, 1000},
  };
  for (const auto& c : cases) {
    int32_t a = c.acc;
    fefix_LogAdd(&a, c.x);
    EXPECT_EQ(a, c.want) << c.acc << " " << c.x;
  }
  // A sum in the table range against ln(e^a + e^b).
  for (double d : {0.3, 1.7, 4.0, 12.0, 18.9}) {
    int32_t a = 0;
    fefix_LogAdd(&a, int32_t(-d * kQ25));
    EXPECT_NEAR(a / kQ25, std::log1p(std::exp(-d)), 0.01) << d;
  }
}

TEST(Fefix, LogSub) {
  for (double d : {0.05, 0.9, 2.0, 7.5, 18.0}) {
    int32_t a = 0;
    fefix_LogSub(&a, int32_t(-d * kQ25));
    // The slope of ln(1 - e^-d) is about 1 / d near zero, so the same table step costs more there:
    // the tolerance is 0.22 at d = 0.05 but about 0.02 at 18.
    EXPECT_NEAR(a / kQ25, std::log1p(-std::exp(-d)), 0.02 + 0.01 / d) << d;
    // Starting from 0, the difference is the correction term itself. Both casts cut toward zero,
    // so the two calls see the same distance and must agree exactly.
    EXPECT_EQ(fefix_LogSubTerm(int32_t(d * kQ25)), a) << d;
  }
  // In turn: subtracting the larger value, which has no real logarithm; a term too small to
  // matter; and a distance that overflows 32 signed bits.
  const struct {
    int32_t acc, x;
  } unchanged[] = {{0, 1}, {0, -kFefixLogDistanceLimit}, {INT32_MAX, INT32_MIN}};
  for (const auto& c : unchanged) {
    int32_t a = c.acc;
    fefix_LogSub(&a, c.x);
    EXPECT_EQ(a, c.acc) << c.x;
  }
  EXPECT_EQ(fefix_LogSubTerm(kFefixLogDistanceLimit), 0);
  EXPECT_EQ(fefix_LogSubTerm(-1), 0);
}

// The cases fit bins 2^18 wide below 2^26 and 128 bins to each doubling above. From 2^29 a bin is
// then 2^22 wide, and the last distance, just under 19 x 2^25, lies 23 whole bins further: 640 +
// 23 = 663.
TEST(Fefix, DistanceBins) {
  const struct {
    int32_t d, bin;
  } cases[] = {{0, 0}, {(1 << 18) - 1, 0}, {1 << 18, 1}, {(1 << 25) - 1, 127}, {1 << 25, 128},
               {(1 << 26) - 1, 255}, {1 << 26, 256}, {1 << 28, 512}, {1 << 29, 640}, {kFefixLogDistanceLimit - 1, 663}};
  for (const auto& c : cases) EXPECT_EQ(fefix_LogDistanceBin(c.d), c.bin) << c.d;
}

// One exponent serves the whole block and is chosen by its largest magnitude, which ends up from
// 8192 to 16383. For 100000 that takes three halvings, to 12500, and the -1 beside it rounds to 0.
TEST(Fefix, BlockNormalize) {
  const struct {
    std::vector<int32_t> in;
    int16_t exponent;
    std::vector<int16_t> out;
  } cases[] = {
      {{16383, -5, 0}, 0, {16383, -5, 0}},                  // already in range
      {{16384, 3, -16384}, 1, {8192, 2, -8192}},            // one halving, rounding 3 / 2 up
      {{100000, -1}, 3, {12500, 0}},                         // three halvings
      {{1, -2}, -12, {4096, -8192}},                         // doublings until 8192
      {{INT32_MIN, INT32_MAX}, 18, {-8192, 8192}},           // the extremes stay in 16 bits
  };
  for (const auto& c : cases) {
    std::vector<int16_t> out(c.in.size(), 0x5555);
    // Starting at 10 shows that the shift is added to the caller's exponent and does not replace
    // it.
    int16_t e = 10;
    fefix_BlockNormalize(c.in.data(), out.data(), &e, uint32_t(c.in.size()));
    EXPECT_EQ(e, 10 + c.exponent) << c.in[0];
    EXPECT_EQ(out, c.out) << c.in[0];
  }
  std::vector<int32_t> zeros(8, 0);
  std::vector<int16_t> out(8, 7);
  // A block of zeros has no magnitude to scale by: the exponent is reset to 0 whatever it was, and
  // the output keeps its old contents.
  int16_t e = -12;
  fefix_BlockNormalize(zeros.data(), out.data(), &e, 8);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(out, std::vector<int16_t>(8, 7));  // nothing written
}

TEST(Fefix, Round16) {
  int16_t e = 0;
  EXPECT_EQ(fefix_Round16(0xFFFF, &e), 0xFFFFu);
  EXPECT_EQ(e, 0);
  // 0x30000 needs 18 bits, so two are dropped and the exponent tells the caller to scale by 4.
  EXPECT_EQ(fefix_Round16(0x30000, &e), 0xC000u);
  EXPECT_EQ(e, 2);
  e = 0;
  EXPECT_EQ(fefix_Round16(0xFFFFFFFF, &e), 0u);  // rounds past 16 bits; the low half is kept
  EXPECT_EQ(e, 16);
}

}  // namespace
