// The level module: the start-up frames, the floor falling fast and rising
// slowly, the histogram bins, its record, and gain control.
#include "recognizer/frontend/level/fe_level.h"

#include "recognizer/frontend/fixmath/fe_state_record.h"

#include "tests/recognizer/frontend/fe_module_fixture.h"
#include "tests/recognizer/frontend/fe_signals.h"

namespace {

using fetest::q25;

constexpr int32_t kOneAndHalf = 50331648;

class FeLevelTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeLevel}, kFeQueueNoise0, {kFeQueueLevel}), 0);
    ASSERT_EQ(attach(), 0);
  }
  std::vector<int32_t> run(const std::vector<int32_t>& energies) {
    for (int32_t x : energies) feed(kFeQueueNoise0, std::vector<int32_t>{x});
    std::vector<int32_t> out;
    for (const auto& f : take<int32_t>(kFeQueueLevel)) out.push_back(f[0]);
    return out;
  }
  FeLevel* level() { return reinterpret_cast<FeLevel*>(module(kFeLevel)); }
};

TEST(FeLevelBin, BinsOfAbout0Point6Db) {
  const struct {
    int32_t x;
    uint16_t bin;
  } cases[] = {
      {352321536, 0}, {INT32_MIN, 0}, {352321536 + 4616544, 1}, {352321536 + 4616544 * 10, 10},
      {352321536 + 4616544 * 149, 149}, {INT32_MAX, 149}, {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fe_LevelBin(c.x), c.bin) << c.x;
}

TEST_F(FeLevelTest, FirstTwoFramesOnlyReinitialise) {
  ASSERT_EQ(post(kFeEventStart), 0);
  const int32_t x = 600000000;
  const std::vector<int32_t> out = run({x, x + 1000, x});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], x + kOneAndHalf);
  EXPECT_EQ(out[1], x + 1000 + kOneAndHalf);
  EXPECT_NE(out[2], x + kOneAndHalf);  // the third frame runs the floor and spread
  EXPECT_EQ(level()->s.fill, 1);
}

TEST_F(FeLevelTest, FloorFallsFastAndRisesSlowly) {
  ASSERT_EQ(post(kFeEventStart), 0);
  const int32_t loud = fetest::db(60), quiet = fetest::db(40);
  std::vector<int32_t> in(100, loud);
  const std::vector<int32_t> settled = run(in);
  const int32_t high = settled.back();
  EXPECT_NEAR(q25(level()->s.floor), q25(loud), 0.3);
  const std::vector<int32_t> down = run(std::vector<int32_t>(30, quiet));
  const int32_t fallen = level()->s.floor;
  EXPECT_LT(fallen, loud - fetest::db(10));  // more than half the way within 30 frames of quiet
  EXPECT_LT(down.back(), high);
  run(std::vector<int32_t>(30, loud));
  EXPECT_LT(level()->s.floor - fallen, fetest::db(1));  // less than 1 dB back up in 30 loud frames
}

TEST_F(FeLevelTest, RecordRoundTripsAndRefusesBadHistograms) {
  ASSERT_EQ(post(kFeEventStart), 0);
  std::vector<int32_t> in;
  for (int i = 0; i < 60; ++i) in.push_back(fetest::db(40 + (i % 7) * 3));
  run(in);
  ASSERT_EQ(post(kFeEventFlush), 0);
  FeRecordCursor size{0, 0};
  ASSERT_EQ(post(kFeEventSaveState, 0, reinterpret_cast<TosArg>(&size)), 0);
  EXPECT_EQ(size.bytes, 514u);
  std::vector<uint8_t> chunk(size.bytes);
  FeRecordCursor w{0, size.bytes};
  ASSERT_EQ(post(kFeEventSaveState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&w)), 0);
  const FeLevelSaved saved = level()->s;
  ASSERT_EQ(post(kFeEventRestoreState), 0);  // reset
  EXPECT_EQ(level()->s.initialised, 0);
  FeRecordCursor r{0, size.bytes};
  ASSERT_EQ(post(kFeEventRestoreState, reinterpret_cast<TosArg>(chunk.data()), reinterpret_cast<TosArg>(&r)), 0);
  EXPECT_EQ(std::memcmp(&level()->s, &saved, sizeof saved), 0);

  // Offsets in the payload (after the 12-byte header): ring position at 104,
  // the bins from 118, the fill count at 418, the bin ring from 420, its
  // position at 500.
  const struct {
    size_t offset;
    uint16_t value;
  } bad[] = {{12 + 104, 20}, {12 + 118, 7}, {12 + 418, 41}, {12 + 420, 150}, {12 + 500, 40}};
  for (const auto& b : bad) {
    std::vector<uint8_t> broken = chunk;
    std::memcpy(&broken[b.offset], &b.value, 2);
    FeRecordCursor c{0, size.bytes};
    EXPECT_NE(post(kFeEventRestoreState, reinterpret_cast<TosArg>(broken.data()), reinterpret_cast<TosArg>(&c)), 0)
        << b.offset;
    EXPECT_EQ(tos_GetError(&owner.context) & 0xFFFFu, uint32_t{kTosErrorBadRecord}) << b.offset;
  }
}

TEST_F(FeLevelTest, GainControlProposesAGainTheHostConfirms) {
  FeLevelBlock block{20000, 1};
  ASSERT_EQ(post(kFeEventSetLevelBlock, reinterpret_cast<TosArg>(&block)), 0);
  ASSERT_EQ(post(kFeEventStart), 0);
  // Loud speech-like bursts over a quiet floor: the level estimate rises far
  // above the reference less 8 dB, so the module asks for less gain.
  for (int i = 0; i < 600 && owner.actions.empty(); ++i)
    feed(kFeQueueNoise0, std::vector<int32_t>{i % 40 < 25 ? fetest::db(150) : fetest::db(60)});
  const auto first = std::find_if(owner.actions.begin(), owner.actions.end(),
                                  [](const qtest::ActionCall& a) { return a.action == kFeActionLevelEvent; });
  ASSERT_NE(first, owner.actions.end());
  EXPECT_EQ(first->poster, kFeLevel);
  EXPECT_LT(first->data, 20000u);
  EXPECT_EQ(level()->pending, 1);
  EXPECT_EQ(level()->gainKnown, 0);  // until the host confirms
  ASSERT_EQ(post(kFeEventSetLevelEstimate, first->data), 0);
  EXPECT_EQ(level()->gain, first->data);
  EXPECT_EQ(level()->gainKnown, 1);
}

// The gain control value: switching on or off moves the level estimate
// between its absolute form and the one relative to the floor and spread;
// another nonzero value only sets the gain; the same value, or a change of
// FarTalk alone, leaves the gain as the host confirmed it.
TEST_F(FeLevelTest, GainControlValueChanges) {
  ASSERT_EQ(post(kFeEventStart), 0);
  std::vector<int32_t> in;
  for (int i = 0; i < 200; ++i) in.push_back(i % 40 < 25 ? fetest::db(100) : fetest::db(60));
  run(in);
  ASSERT_EQ(post(kFeEventFlush), 0);  // the block is taken only while ready
  const auto setBlock = [&](uint16_t control, uint16_t farTalk) {
    FeLevelBlock block{control, farTalk};
    ASSERT_EQ(post(kFeEventSetLevelBlock, reinterpret_cast<TosArg>(&block)), 0);
  };
  const FeLevelSaved off = level()->s;
  const int64_t relative = int64_t{off.level} - (off.spread >> 5) - off.floor;
  setBlock(20000, 1);
  EXPECT_EQ(level()->s.level, relative);
  EXPECT_EQ(level()->gain, 20000);
  setBlock(20000, 1);  // unchanged: nothing
  EXPECT_EQ(level()->s.level, relative);
  ASSERT_EQ(post(kFeEventSetLevelEstimate, 31000), 0);
  setBlock(20000, 0);  // FarTalk alone: the confirmed gain stays
  EXPECT_EQ(level()->gain, 31000);
  EXPECT_EQ(level()->stepLimit, 7864);
  level()->hasTarget = 1;
  level()->coolDown = 1;
  setBlock(25000, 0);  // another value: the gain, no cool-down, no target; the level as it was
  EXPECT_EQ(level()->gain, 25000);
  EXPECT_EQ(level()->gainKnown, 1);
  EXPECT_EQ(level()->coolDown, 0);
  EXPECT_EQ(level()->hasTarget, 0);
  EXPECT_EQ(level()->s.level, relative);
  setBlock(0, 0);  // off: back to the absolute level
  EXPECT_EQ(level()->s.level, off.level);
}

TEST_F(FeLevelTest, NoLevelEventsWithoutGainControl) {
  ASSERT_EQ(post(kFeEventStart), 0);
  std::vector<int32_t> in;
  for (int i = 0; i < 600; ++i) in.push_back(i % 40 < 25 ? fetest::db(150) : fetest::db(60));
  run(in);
  EXPECT_TRUE(owner.actions.empty());
}

}  // namespace
