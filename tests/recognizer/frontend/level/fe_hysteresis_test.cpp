// The hysteresis flag with the 16 kHz thresholds: on above 18749 (the low
// 16 bits of 16009533), off only below 0.
#include "recognizer/frontend/level/fe_hysteresis.h"

#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {

class FeHysteresisTest : public fetest::FeModuleTest {};

TEST_F(FeHysteresisTest, ThresholdsAreTheLow16BitsOfTheirParameters) {
  ASSERT_EQ(build({kFeHysteresis}, kFeQueueNoise1, {kFeQueueFlag}), 0);
  attachAndStart();
  const auto* h = reinterpret_cast<const FeHysteresis*>(module(kFeHysteresis));
  EXPECT_EQ(h->on, 18749);
  EXPECT_EQ(h->off, 0);
  const struct {
    int32_t in;
    uint8_t flag;
  } steps[] = {
      {16009533, 1}, {-1, 0},     // the parameter's full value is far above the kept threshold
      {18749, 0},    {18750, 1},  // on only above 18749
      {18749, 1},    {0, 1},      // stays on down to 0
      {-1, 0},       {-100000, 0}, {18750, 1}, {INT32_MIN, 0},
  };
  for (const auto& s : steps) feed(kFeQueueNoise1, std::vector<int32_t>{s.in});
  const auto out = take<uint8_t>(kFeQueueFlag);
  ASSERT_EQ(out.size(), std::size(steps));
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i][0], steps[i].flag) << i << " " << steps[i].in;
}

}  // namespace
