// The spectrum module over windowed frames: the silent frame's floor, a
// tone's bin and scaling, the level and GetLevel, comfort noise and the
// saved record.
#include "recognizer/frontend/power/fe_power.h"

#include <cmath>
#include <numbers>

#include "recognizer/fixmath/fefix.h"
#include "recognizer/frontend/fixmath/fe_tables.h"
#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

// Log energies are natural logarithms with 25 fraction bits, so dividing by 2^25 gives the
// logarithm itself: 895903334 / 33554432 is about 26.7.
constexpr double kQ25 = 33554432.0;
constexpr size_t kWords = 130;  // exponent, 128 powers, 0

// The cosine makes a whole number of turns in 256 samples, so without any window its energy falls
// on one transform bin. The amplitude must stay below 2^31 to fit the cast.
std::vector<int32_t> tone(int bin, double amplitude) {
  std::vector<int32_t> f(256);
  for (int n = 0; n < 256; ++n) f[n] = int32_t(std::lround(amplitude * std::cos(2 * std::numbers::pi * bin * n / 256)));
  return f;
}

// The level of a frame log energy in hundredths of a dB against the 16 kHz reference of 26.7.
double centiDb(double logEnergy) { return (logEnergy - 895903334 / kQ25) * 1000.0 / std::log(10.0); }

TEST(FeSpectrumKernels, NoiseGeneratorAndLevel) {
  uint32_t g = kFeGeneratorSeed;
  // The first value equals the new state read as signed and shifted right by 18: 2902261092 is
  // -1392706204, and over 2^18 that is -5312.75, floored to -5313.
  EXPECT_EQ(fe_NextNoise(&g), -5313);
  EXPECT_EQ(g, 2902261092u);
  EXPECT_EQ(fe_NextNoise(&g), -7104);
  const int32_t ref = 895903334;
  const struct {
    int32_t energy;
    int16_t level;
  } cases[] = {{ref, 0},                          // 10 dB of power is ln 10
               {ref + kFefixLn10, 1000},
               {ref - 7 * kFefixLn10, -7000},
               {ref - 8 * kFefixLn10, -7200},   // limited below
               {ref + 2 * kFefixLn10, 1800},    // and above
               {INT32_MIN, -7200}};
  // INT32_MIN lies further below the reference than 32 bits can express, yet must still end at the
  // lower limit of -7200 and not wrap to a loud level.
  for (const auto& c : cases) EXPECT_NEAR(fe_LevelOf(c.energy, ref), c.level, 1) << c.energy;
}

class FeSpectrumTest : public fetest::FeModuleTest {
 protected:
  // Only the graph is built here; each test attaches its own data, because the noise option has to
  // be set before that.
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeSpectrum}, kFeQueueWindowed, {kFeQueueSpectrum}), 0);
  }
  FeSpectrum* spectrum() { return reinterpret_cast<FeSpectrum*>(module(kFeSpectrum)); }
  int16_t getLevel() {
    // 12345 is outside the level range of -7200 to 1800, so a handler that writes nothing shows up
    // in the comparison.
    int16_t level = 12345;
    EXPECT_EQ(post(kFeEventGetLevel, reinterpret_cast<TosArg>(&level)), 0);
    return level;
  }
  std::vector<uint32_t> one(const std::vector<int32_t>& frame) {
    feed(kFeQueueWindowed, frame);
    auto out = take<uint32_t>(kFeQueueSpectrum);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? std::vector<uint32_t>(kWords) : out[0];
  }
};

// The level expected at the end is ln 40000 = 10.60 against 26.70, about -6994. That is above the
// -7200 limit, so it checks the energy floor and not the limiter.
TEST_F(FeSpectrumTest, SilentFrameGivesTheFloor) {
  attachAndStart();
  const std::vector<uint32_t> out = one(std::vector<int32_t>(256, 0));
  ASSERT_EQ(out.size(), kWords);
  for (size_t k = 1; k < kWords; ++k) EXPECT_EQ(out[k], 0u) << k;
  EXPECT_EQ(int16_t(out[0] & 0xFFFF), -24);  // exponent 0, scaled up to 24 bits
  // The band energy is the floor 40000 at exponent 0.
  EXPECT_NEAR(getLevel(), centiDb(std::log(40000.0)), 2);
}

TEST_F(FeSpectrumTest, ToneLandsInItsBinScaledTo24Bits) {
  attachAndStart();
  const std::vector<uint32_t> out = one(tone(20, 4.0e8));
  size_t peak = 1;
  for (size_t k = 1; k <= 128; ++k)
    if (out[k] > out[peak]) peak = k;
  // Word 0 holds the exponent, so bin b is found at index b + 1.
  EXPECT_EQ(peak, 1u + 20);
  EXPECT_EQ(fefix_BitLength(int32_t(out[peak])), 23);
  EXPECT_EQ(out[129], 0u);
  // The power stands for about (256 x amplitude / 2)^2 x 2^-30 (the input is Q15 x Q15).
  const double power = std::ldexp(double(out[peak]), int16_t(out[0] & 0xFFFF));
  // Comparing logarithms makes the tolerance relative, about 5 percent of the power. The expected
  // power is (5.12e10)^2 / 2^30, about 2.4e12.
  EXPECT_NEAR(std::log(power), std::log(std::pow(128 * 4.0e8, 2) / std::pow(2.0, 30)), 0.05);
}

TEST_F(FeSpectrumTest, GetLevelAnswersThePeakSinceTheLastCall) {
  attachAndStart();
  EXPECT_EQ(getLevel(), -7200);  // nothing since start
  one(tone(10, 4.0e8));
  one(tone(10, 4.0e6));
  const int16_t loud = getLevel();
  EXPECT_EQ(getLevel(), loud);  // within one frame: the same value
  // This also keeps the last check meaningful: 40 dB below -3000 is -7000, still above the -7200
  // limit, so the quiet level is not clipped.
  EXPECT_GT(loud, -3000);
  one(tone(10, 4.0e6));
  const int16_t quiet = getLevel();
  // The earlier loud frame no longer counts once its peak was answered and a new frame came. An
  // amplitude 100 times smaller is 10^4 in power, hence 4000 hundredths of a dB.
  EXPECT_NEAR(quiet, loud - 4000, 20);  // 40 dB lower
}

TEST_F(FeSpectrumTest, RecordWithoutNoiseIsTheHeaderOnly) {
  attachAndStart();
  ASSERT_EQ(post(kFeEventFlush), 0);
  // With no chunk to write to, the save only counts the bytes that the record needs.
  FeRecordCursor size{0, 0};
  ASSERT_EQ(post(kFeEventSaveState, 0, reinterpret_cast<TosArg>(&size)), 0);
  EXPECT_EQ(size.bytes, 12u);
  EXPECT_EQ(spectrum()->noiseMode, kFeNoiseNone);
}

TEST_F(FeSpectrumTest, ComfortNoiseAndItsRecord) {
  fixtures::FrontEndData data;
  data.noiseOption = 1;  // uniform noise
  attachAndStart(data);
  EXPECT_EQ(spectrum()->noiseMode, kFeNoiseUniform);
  const std::vector<uint32_t> out = one(std::vector<int32_t>(256, 0));
  uint32_t nonzero = 0;
  // The count starts at 1 because the exponent word is nonzero even for a silent frame without
  // noise.
  for (size_t k = 1; k <= 128; ++k) nonzero += out[k] != 0;
  EXPECT_GT(nonzero, 0u);  // the silent frame carries noise

  ASSERT_EQ(post(kFeEventFlush), 0);
  std::vector<uint8_t> chunk(20);
  FeRecordCursor w{0, 20};
  ASSERT_EQ(post(kFeEventSaveState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&w)), 0);
  EXPECT_EQ(w.bytes, 20u);
  // Both values are read after the save, so the final match also shows that saving left them
  // unchanged.
  const uint32_t generator = spectrum()->generator;
  const int32_t loudest = spectrum()->maxLogEnergy;
  ASSERT_EQ(post(kFeEventRestoreState), 0);  // reset: the seed and the reset maximum
  EXPECT_EQ(spectrum()->generator, kFeGeneratorSeed);
  EXPECT_EQ(spectrum()->maxLogEnergy, 739193390);
  FeRecordCursor r{0, 20};
  ASSERT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&r)), 0);
  EXPECT_EQ(spectrum()->generator, generator);
  EXPECT_EQ(spectrum()->maxLogEnergy, loudest);
}

TEST_F(FeSpectrumTest, SummedNoiseUsesItsSecondBuffer) {
  fixtures::FrontEndData data;
  data.noiseOption = 2;
  attachAndStart(data);
  EXPECT_EQ(spectrum()->noiseMode, kFeNoiseSummed);
  EXPECT_NE(spectrum()->noise[1], nullptr);
  const std::vector<uint32_t> out = one(std::vector<int32_t>(256, 0));
  uint32_t nonzero = 0;
  for (size_t k = 1; k <= 128; ++k) nonzero += out[k] != 0;
  EXPECT_GT(nonzero, 0u);
}

class FeSpectrumRefusedTest : public fetest::FeModuleTest {};

TEST_F(FeSpectrumRefusedTest, NoiseWithoutItsShapeTable) {
  // The table holds nothing but its end row, so building still succeeds; the refusal comes at
  // attach, when the data asks for noise.
  const TosPtrParamRow none[] = {{0xFF, 0, 0, nullptr}};
  ASSERT_EQ(build({kFeSpectrum}, kFeQueueWindowed, {kFeQueueSpectrum}, nullptr, none), 0);
  fixtures::FrontEndData data;
  data.noiseOption = 2;
  EXPECT_EQ(attach(data), 1);
  EXPECT_EQ(tos_GetError(&owner.context), 8u);
}

TEST_F(FeSpectrumRefusedTest, TransformLengthOtherThan256) {
  const TosParamRow rows[] = {{3, 0, 3, 512}, {0xFF, 0, 0, 0}};
  EXPECT_EQ(build({kFeSpectrum}, kFeQueueWindowed, {kFeQueueSpectrum}, rows), 1);
}

}  // namespace
