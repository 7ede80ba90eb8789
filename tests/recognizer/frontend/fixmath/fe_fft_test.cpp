// The 256-point real FFT against a constant, a sinusoid and a reference DFT,
// and the record headers of a saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "recognizer/frontend/fixmath/fe_fft.h"
#include "recognizer/frontend/fixmath/fe_state_record.h"

namespace {

// The samples packed as 128 complex values.
std::vector<FeComplex16> packed(const std::vector<int16_t>& samples) {
  std::vector<FeComplex16> x(kFeFftBins);
  // Even samples become real parts and odd ones imaginary parts, so samples 6 and 7 land in x[3]
  // and 256 samples fill 128 values.
  for (int i = 0; i < kFeFftBins; ++i) x[i] = {samples[2 * i], samples[2 * i + 1]};
  return x;
}

std::vector<FeComplex16> fft(const std::vector<int16_t>& samples, int16_t* exponent) {
  // The output starts as 0x7777 in both parts, so a bin that fe_Fft leaves unwritten fails the
  // comparisons instead of passing as a zero.
  std::vector<FeComplex16> x = packed(samples), out(kFeFftBins, FeComplex16{0x7777, 0x7777});
  fe_Fft(x.data(), out.data(), exponent);
  return out;
}

TEST(FeFft, ConstantLeavesOnlyBinZero) {
  // The result is 2c, so 16383 gives 32766, the largest even value an int16_t holds; 16384 would
  // already overflow.
  for (int16_t c : {int16_t(1000), int16_t(-16383), int16_t(16383)}) {
    int16_t e = -15;
    const std::vector<FeComplex16> out = fft(std::vector<int16_t>(kFeFftPoints, c), &e);
    // The exponent is read as well as written: the transform adds the 7 halvings to the -15 passed
    // in.
    EXPECT_EQ(e, -8);
    EXPECT_EQ(out[0].re, 2 * c);  // 256 c scaled by 2^-7
    EXPECT_EQ(out[0].im, 0);
    for (int k = 1; k < kFeFftBins; ++k) {
      EXPECT_EQ(out[k].re, 0) << k;
      EXPECT_EQ(out[k].im, 0) << k;
    }
  }
}

TEST(FeFft, FollowsTheDft) {
  std::vector<int16_t> s(kFeFftPoints);
  for (int n = 0; n < kFeFftPoints; ++n)
    s[n] = int16_t(std::lround(9000 * std::cos(2 * std::numbers::pi * 10 * n / 256.0) +
                               4000 * std::sin(2 * std::numbers::pi * 37 * n / 256.0) + ((n * 7919) % 201) - 100));
  // A starting exponent of 0 comes back as the bare count of halvings, 7, which is why the
  // reference is divided by 2^7 = 128 below. A cosine of amplitude 9000 sums to 9000 * 128 in its
  // bin and so reads 9000.
  int16_t e = 0;
  const std::vector<FeComplex16> out = fft(s, &e);
  EXPECT_EQ(e, 7);
  for (int k = 0; k < kFeFftBins; ++k) {
    std::complex<double> want = 0;
    for (int n = 0; n < kFeFftPoints; ++n) want += double(s[n]) * std::polar(1.0, -2 * std::numbers::pi * k * n / 256);
    want /= 128.0;
    EXPECT_NEAR(out[k].re, want.real(), 8.0) << k;
    EXPECT_NEAR(out[k].im, want.imag(), 8.0) << k;
  }
  // The two tones, within the truncation of seven halving stages.
  EXPECT_NEAR(out[10].re, 9000, 8);
  EXPECT_NEAR(out[37].im, -4000, 8);
}

struct RecordTest : testing::Test {
  TosSystem system{};
  TosModule module{};
  void SetUp() override { module.context = {&system, 3}; }
};

TEST_F(RecordTest, SaveAndCheck) {
  uint8_t buffer[16] = {};
  uint8_t* w = buffer;
  fe_SaveStateRecord(&module, 0x46494C54, 1, &w);
  EXPECT_EQ(w, buffer + 12);
  // The record is three 32-bit words: tag, module id (3, from SetUp) and version.
  const uint32_t want[3] = {0x46494C54, 3, 1};
  EXPECT_EQ(std::memcmp(buffer, want, 12), 0);

  const uint8_t* r = buffer;
  EXPECT_EQ(fe_CheckStateRecord(&module, 0x46494C54, 1, &r), 1);
  EXPECT_EQ(r, buffer + 12);
  EXPECT_EQ(system.lastError, 0u);
}

TEST_F(RecordTest, MismatchRecordsErrorSeven) {
  uint8_t buffer[12];
  uint8_t* w = buffer;
  fe_SaveStateRecord(&module, 0x46494C54, 1, &w);
  const struct {
    uint32_t tag, version;
    uint8_t id;
  } cases[] = {{0x44454349, 1, 3}, {0x46494C54, 2, 3}, {0x46494C54, 1, 15}};
  for (const auto& c : cases) {
    // A fresh system for each case keeps an error left by the case before from satisfying the
    // check.
    TosSystem s{};
    TosModule other{};
    other.context = {&s, c.id};
    const uint8_t* r = buffer;
    EXPECT_EQ(fe_CheckStateRecord(&other, c.tag, c.version, &r), 0);
    // A refused record leaves the read pointer where it was, while an accepted one moves it by 12.
    EXPECT_EQ(r, buffer);
    // The upper half names the module that did the check, not the one in the record: id 15 gives
    // 0x000F0007.
    EXPECT_EQ(s.lastError, 7u | (uint32_t(c.id) << 16));
  }
}

}  // namespace
