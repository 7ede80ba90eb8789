// Rate reduction: the smoothing carried across frames, its frame sizes in
// the graph and its saved record.
#include "recognizer/frontend/signal/fe_rate_reduction.h"

#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {


// Each output adds a quarter of the even sample, half of the odd sample before it and a quarter of
// the even sample before that, each rounded on its own. The last quarter and half are carried into
// the next call, so -7 gives (-7 + 2) >> 2 = -2, plus the carried 3 and 2, which is 3.
TEST(FeHalveRate, SmoothsAcrossFrames) {
  int16_t quarter = 0, half = 0;
  const int16_t first[] = {4, 2, 8, 6};
  int16_t out[2];
  fe_HalveRate(first, 4, out, &quarter, &half);
  EXPECT_EQ(out[0], 1);  // (4 + 2) >> 2
  EXPECT_EQ(out[1], 4);  // (8 + 2) >> 2 + (2 + 1) >> 1 + 1
  EXPECT_EQ(quarter, 2);
  EXPECT_EQ(half, 3);
  const int16_t second[] = {-7, 0};
  fe_HalveRate(second, 2, out, &quarter, &half);
  EXPECT_EQ(out[0], -2 + 3 + 2);
  // Full scale stays full scale.
  quarter = 0;
  half = 0;
  const int16_t loud[] = {32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768};
  int16_t loudOut[4];
  fe_HalveRate(loud, 8, loudOut, &quarter, &half);
  // The rounded parts are 8192 + 16384 + 8192 = 32768, one too many for 16 bits, so the sum must
  // be limited. The negative side reaches -32768 exactly.
  EXPECT_EQ(loudOut[1], 32767);
  EXPECT_EQ(loudOut[3], -32768);
}

class FeRateReductionTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeRateReduction}, kFeQueueAudio, {kFeQueueHalfRate}), 0);
  }
};

TEST_F(FeRateReductionTest, HalvesEachFrame) {
  attachAndStart();
  std::vector<int16_t> frame(192);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = int16_t(i * 4);
  feed(kFeQueueAudio, frame);
  feed(kFeQueueAudio, frame);
  const auto out = take<int16_t>(kFeQueueHalfRate);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].size(), 96u);
  // In the middle of a ramp the smoothing gives the even sample back.
  EXPECT_EQ(out[0][10], 20 * 4 - 4);
  // No restart lies between the frames, so the first output of the second one uses samples 191 and
  // 190 of the first: 0 + 382 + 190 = 572.
  EXPECT_EQ(out[1][0], (0 + 2) / 4 + (191 * 4 + 1) / 2 + (190 * 4 + 2) / 4);
}

TEST_F(FeRateReductionTest, RecordKeepsTheCarriedHalves) {
  attachAndStart();
  feed(kFeQueueAudio, std::vector<int16_t>(192, 1001));
  ASSERT_EQ(post(kFeEventFlush), 0);
  std::vector<uint8_t> chunk(16);
  FeRecordCursor w{0, 16};
  ASSERT_EQ(post(kFeEventSaveState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&w)), 0);
  EXPECT_EQ(w.bytes, 16u);
  int16_t carried[2];
  // The carried quarter and half follow the 12 header bytes as two 16-bit values, here 250 and
  // 501.
  std::memcpy(carried, chunk.data() + 12, sizeof carried);
  EXPECT_EQ(carried[0], (1001 + 2) >> 2);
  EXPECT_EQ(carried[1], (1001 + 1) >> 1);

  const auto* r = reinterpret_cast<FeRateReduction*>(module(kFeRateReduction));
  // Restoring without a chunk resets the module, so the 501 seen afterwards can only come from the
  // record.
  ASSERT_EQ(post(kFeEventRestoreState), 0);
  EXPECT_EQ(r->carriedHalf, 0);
  FeRecordCursor c{0, 16};
  ASSERT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&c)), 0);
  EXPECT_EQ(r->carriedHalf, 501);

  // Values no input can carry are refused, and the old ones stay.
  for (int16_t bad : {int16_t(8193), int16_t(-8193)}) {
    // Only the quarter is changed in a copy of the good record, so the refusal is due to that
    // value. Input can carry (32767 + 2) >> 2 = 8192 at most and (-32768 + 2) >> 2 = -8192 at
    // least, which puts 8193 just outside on either side.
    std::vector<uint8_t> forged = chunk;
    std::memcpy(forged.data() + 12, &bad, 2);
    FeRecordCursor f{0, 16};
    EXPECT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(forged.data()), reinterpret_cast<TosArg>(&f)), 1);
    EXPECT_EQ(tos_GetError(&owner.context), 7u);
    EXPECT_EQ(r->carriedQuarter, 250);
  }
}

}  // namespace
