// Normalisation and projection: quantisation against the running mean and
// deviation, learning from good speech frames, the onset sets, the saved
// record, and the projection matrix.
#include "recognizer/frontend/features/fe_normalisation.h"

#include "recognizer/frontend/features/fe_projection.h"
#include "recognizer/frontend/fixmath/fe_state_record.h"
#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

constexpr uint32_t kD = 39;
constexpr int32_t kGoodSnr = 100000000;  // above the 10 dB threshold (Q25)
constexpr int32_t kPoorSnr = 1000;

TEST(FeQuantise, OneDeviationIsAboutFiftyOneSteps) {
  // Odd and even exponents of the variance take different factors.
  for (uint32_t sigma : {3u, 10u, 31u, 100u, 181u, 1000u, 4096u, 20000u}) {
    uint16_t scale = 0;
    int16_t shift = 0;
    fe_InverseDeviation(sigma * sigma, &scale, &shift);
    SCOPED_TRACE(sigma);
    EXPECT_EQ(fe_QuantiseFeature(500, 500, scale, shift), 127);
    EXPECT_NEAR(fe_QuantiseFeature(500 + int32_t(sigma), 500, scale, shift), 127 + 51, 1);
    EXPECT_NEAR(fe_QuantiseFeature(500 - int32_t(sigma), 500, scale, shift), 127 - 51, 1);
    EXPECT_EQ(fe_QuantiseFeature(500 + 3 * int32_t(sigma), 500, scale, shift), 255);
    EXPECT_EQ(fe_QuantiseFeature(500 - 3 * int32_t(sigma), 500, scale, shift), 0);
  }
}

TEST(FeProjectRow, ShiftsBiasAndLimits) {
  const auto row = [](std::vector<int16_t> w) {
    std::vector<uint8_t> b(w.size() * 2);
    std::memcpy(b.data(), w.data(), b.size());
    return b;
  };
  const uint8_t in[3] = {10, 20, 30};
  struct Case {
    std::vector<int16_t> weights;  // three weights and the bias
    uint32_t first, second;
    uint8_t expected;
  } cases[] = {
      {{1, 0, 0, 0}, 0, 0, 10},
      {{1, 1, 1, 4}, 1, 1, (4 + 30) >> 1},
      {{-1, 0, 0, 0}, 0, 0, 0},       // below 0
      {{100, 0, 0, 0}, 0, 0, 255},    // above 255
      {{-100, 0, 0, 7}, 40, 0, 6},    // a shift of 32 or more leaves the sign: -1
      {{0, 0, 0, -300}, 0, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(fe_ProjectRow(row(c.weights).data(), in, 3, c.first, c.second), c.expected);
  }
}

class FeNormalisationTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(buildFed({kFeNormalisation, kFeProjection}, {kFeQueueNoise1, kFeQueueDynamics},
                       {kFeQueueNormalised, kFeQueueProjected}),
              0);
  }
  // Priors with mean `mean` and deviation `sigma` in every dimension.
  static fixtures::Priors priors(int16_t mean, uint32_t sigma, uint32_t d = kD) {
    fixtures::Priors p;
    p.secondMoments.assign(d, uint32_t(mean * mean) + sigma * sigma);
    p.means.assign(d, mean);
    return p;
  }
  // The identity on the first P inputs.
  static fixtures::Projection identity(uint32_t p) {
    fixtures::Projection m;
    for (uint32_t o = 0; o < p; ++o) {
      std::vector<int16_t> row(kD + 1, 0);
      row[o] = 1;
      m.rows.push_back(row);
    }
    return m;
  }
  void frame(int16_t value, int32_t snr) {
    const std::vector<int16_t> x(kD, value);
    ASSERT_EQ(tos_QueueWrite(owner.written.at(kFeQueueDynamics), x.data(), 1), 1);
    ASSERT_EQ(tos_QueueWrite(owner.written.at(kFeQueueNoise1), &snr, 1), 1);
    tos_Run(&owner.system, nullptr);
  }
  // The byte the module gives a feature of `value` now.
  uint8_t quantised(int16_t value) {
    take<uint8_t>(kFeQueueNormalised);
    frame(value, kPoorSnr);
    const auto out = take<uint8_t>(kFeQueueNormalised);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? 0 : out[0][0];
  }
  int send(uint8_t message, TosArg data = 0) {
    const TosMessagePair pair{kFeNormalisation, message};
    return tos_SendMessage(&owner.system, &pair, data, 0);
  }
};

TEST_F(FeNormalisationTest, WithoutPriorsNothingComesOut) {
  fixtures::FrontEndData data;
  data.projection = identity(24);
  attachAndStart(data);
  frame(100, kGoodSnr);
  EXPECT_TRUE(take<uint8_t>(kFeQueueNormalised).empty());
  EXPECT_TRUE(take<uint8_t>(kFeQueueProjected).empty());
}

TEST_F(FeNormalisationTest, TheMeanIs127AndTheMatrixProjects) {
  fixtures::FrontEndData data;
  data.priors = priors(200, 100);
  data.projection = identity(5);
  attachAndStart(data);
  EXPECT_EQ(module(kFeProjection)->outputs[0].out.frameBytes, 5);  // the matrix's rows
  frame(200, kPoorSnr);
  frame(300, kPoorSnr);
  const auto bytes = take<uint8_t>(kFeQueueNormalised);
  ASSERT_EQ(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], std::vector<uint8_t>(kD, 127));
  EXPECT_NEAR(bytes[1][0], 178, 1);
  const auto projected = take<uint8_t>(kFeQueueProjected);
  ASSERT_EQ(projected.size(), 2u);
  EXPECT_EQ(projected[0], std::vector<uint8_t>(5, 127));
  EXPECT_EQ(projected[1], std::vector<uint8_t>(bytes[1].begin(), bytes[1].begin() + 5));
}

TEST_F(FeNormalisationTest, LearnsOnlyFromGoodFramesEveryUpdateStep) {
  fixtures::FrontEndData data;
  data.priors = priors(0, 100);
  attachAndStart(data);
  for (int i = 0; i < 40; ++i) frame(1400, kPoorSnr);
  EXPECT_EQ(quantised(0), 127);
  for (int i = 0; i < 39; ++i) frame(1400, kGoodSnr);
  EXPECT_EQ(quantised(0), 127);  // 39 pending frames: not yet
  frame(1400, kGoodSnr);
  // 100 prior frames at 0 and 40 at 1400: the mean is 400.
  EXPECT_EQ(quantised(400), 127);
  // Reset keeps the mean with the weight of the priors.
  ASSERT_EQ(post(kFeEventFlush), 0);
  ASSERT_EQ(post(kFeEventReset), 0);
  EXPECT_EQ(quantised(400), 127);
}

TEST_F(FeNormalisationTest, OnsetFramesCountOnlyWhenSpeechBegins) {
  fixtures::FrontEndData data;
  data.priors = priors(0, 100);
  attachAndStart(data);
  ASSERT_NE(send(9, 1), 0);  // begin-of-speech detection on: nothing collected
  for (int i = 0; i < 40; ++i) frame(1400, kGoodSnr);
  EXPECT_EQ(quantised(0), 127);
  ASSERT_NE(send(7), 0);  // an onset that turns out not to be speech
  for (int i = 0; i < 40; ++i) frame(1400, kGoodSnr);
  ASSERT_NE(send(6), 0);
  for (int i = 0; i < 40; ++i) frame(1400, kGoodSnr);
  EXPECT_EQ(quantised(0), 127);
  // An onset that is speech: its last two blocks of 8 frames join the
  // statistics with the first 24 frames of speech.
  ASSERT_NE(send(7), 0);
  for (int i = 0; i < 40; ++i) frame(1400, kGoodSnr);
  ASSERT_NE(send(8), 0);
  for (int i = 0; i < 23; ++i) frame(1400, kGoodSnr);
  EXPECT_EQ(quantised(0), 127);
  frame(1400, kGoodSnr);
  EXPECT_EQ(quantised(400), 127);
}

TEST_F(FeNormalisationTest, PriorsOfAnotherDimensionAreRefused) {
  fixtures::FrontEndData data;
  data.priors = priors(0, 100, 13);
  ASSERT_NE(attach(data), 0);
}

TEST_F(FeNormalisationTest, RecordRoundTripAndRefusals) {
  fixtures::FrontEndData data;
  data.priors = priors(0, 100);
  attachAndStart(data);
  for (int i = 0; i < 40; ++i) frame(1400, kGoodSnr);
  ASSERT_EQ(post(kFeEventFlush), 0);
  const uint32_t bytes = fe_NormalisationRecordBytes(kD);
  EXPECT_EQ(bytes, 724u);
  FeRecordCursor size{0, 0};
  ASSERT_EQ(post(kFeEventSaveState, 0, reinterpret_cast<TosArg>(&size)), 0);
  EXPECT_EQ(size.bytes, bytes);
  std::vector<uint8_t> chunk(bytes);
  FeRecordCursor w{0, bytes};
  ASSERT_EQ(post(kFeEventSaveState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&w)), 0);
  uint32_t head[3];
  std::memcpy(head, chunk.data(), sizeof head);
  EXPECT_EQ(head[0], kFeNormalisationTag);
  EXPECT_EQ(head[1], uint32_t{kFeNormalisation});

  ASSERT_EQ(post(kFeEventRestoreState), 0);  // back to the priors
  EXPECT_EQ(quantised(0), 127);
  ASSERT_EQ(post(kFeEventFlush), 0);
  FeRecordCursor r{0, bytes};
  ASSERT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&r)), 0);
  EXPECT_EQ(r.bytes, bytes);
  EXPECT_EQ(quantised(400), 127);

  // A bad status byte, a shift out of range or a short chunk is refused.
  const auto refused = [&](size_t at, uint8_t value, uint32_t limit) {
    std::vector<uint8_t> bad = chunk;
    if (at < bad.size()) bad[at] = value;
    FeRecordCursor c{0, limit};
    EXPECT_NE(post(kFeEventRestoreState, reinterpret_cast<TosArg>(bad.data()), reinterpret_cast<TosArg>(&c)), 0);
    EXPECT_EQ(tos_GetError(&owner.context), uint32_t{kTosErrorBadRecord});
  };
  refused(bytes - 4, 3, bytes);               // collection mode 3
  refused(12 + 14 * kD + 1, 0x40, bytes);     // a shift of +16000
  refused(0, 0, bytes - 1);
}

}  // namespace
