// The cosine transform with the 16 kHz table: the mean in coefficient 0, a
// cosine over the channels in its own coefficient, the folded table, and
// saturation.
#include "recognizer/frontend/cepstra/fe_cepstra.h"

#include <cmath>
#include <numbers>

#include "recognizer/frontend/fixmath/fe_tables.h"
#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

class FeCepstraTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeCepstra}, kFeQueueCompensated, {kFeQueueCepstra}), 0);
    attachAndStart();
  }
  // Expects one coefficient vector for each channel vector; an empty result keeps a missing output
  // from being indexed here.
  std::vector<int16_t> run(const std::vector<int16_t>& channels) {
    feed(kFeQueueCompensated, channels);
    const auto out = take<int16_t>(kFeQueueCepstra);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? std::vector<int16_t>{} : out[0];
  }
};

// The cosine repeats after 4n = 136 steps, so the loop covers two periods, and the step of 7
// reaches all four quarters. The table holds 2/34 scaled by 32768, hence the tolerance of one
// rounding unit.
TEST(FeCosineFold, FoldsIntoTheQuarterPeriod) {
  const uint32_t n = 34;
  for (uint32_t m = 0; m < 8 * n; m += 7) {
    const double want = 32768.0 * 2 / 34 * std::cos(std::numbers::pi * m / (2.0 * n));
    EXPECT_NEAR(fe_CosineFold(fe_CosineTable35, n, m), want, 1.0) << m;
  }
  EXPECT_EQ(fe_CosineFold(fe_CosineTable35, n, 2 * n), -fe_CosineTable35[0]);
  EXPECT_EQ(fe_CosineFold(fe_CosineTable35, n, 4 * n), fe_CosineTable35[0]);
}

TEST_F(FeCepstraTest, ConstantChannelsGiveOnlyTheMean) {
  const std::vector<int16_t> out = run(std::vector<int16_t>(34, 5000));
  ASSERT_EQ(out.size(), 13u);
  EXPECT_NEAR(out[0], 5000, 2);  // (1/n) sum x
  for (int k = 1; k < 13; ++k) EXPECT_NEAR(out[k], 0, 2) << k;
}

TEST_F(FeCepstraTest, CosineOverTheChannelsLandsInItsCoefficient) {
  for (int kk : {1, 4, 12}) {
    std::vector<int16_t> x(34);
    // Samples the cosine at the channel centres. Its squares sum to 17 over 34 channels, so the
    // 2/34 scale returns the amplitude: 3000 x 17 x 2/34 = 3000. The other coefficients are
    // orthogonal and stay near 0.
    for (int i = 0; i < 34; ++i) x[i] = int16_t(std::lround(3000 * std::cos(std::numbers::pi * kk * (2 * i + 1) / 68.0)));
    const std::vector<int16_t> out = run(x);
    for (int k = 0; k < 13; ++k) EXPECT_NEAR(out[k], k == kk ? 3000 : 0, 4) << kk << " " << k;
  }
}

TEST_F(FeCepstraTest, SumsPastThirtyTwoBitsSaturate) {
  const std::vector<int16_t> high = run(std::vector<int16_t>(34, 32767));
  EXPECT_NEAR(high[0], 32767, 2);
  std::vector<int16_t> alternating(34);
  // Coefficient 1 of this step would be about 1.27 x 32767, or 41,700, so it must clamp at 32767;
  // the mirrored step below clamps at the other end.
  for (int i = 0; i < 34; ++i) alternating[i] = i < 17 ? 32767 : -32768;
  const std::vector<int16_t> out = run(alternating);
  EXPECT_EQ(out[1], 32767);  // the first coefficient of a full-scale step is beyond i16
  std::vector<int16_t> flipped(34);
  for (int i = 0; i < 34; ++i) flipped[i] = i < 17 ? -32768 : 32767;
  EXPECT_EQ(run(flipped)[1], -32768);
}

}  // namespace
