// Framing: one windowed frame per input frame after the first, each centred
// on the previous input frame, the last one on a flush; the window folded
// onto the FFT length.
#include "recognizer/frontend/signal/fe_framing.h"

#include "recognizer/frontend/fixmath/fe_tables.h"
#include "tests/recognizer/frontend/fe_module_fixture.h"

namespace {


constexpr int kShift = 192, kLength = 400, kPoints = 256, kOverhang = 104;

// The windowed frame of [history, frame, ahead] folded onto 256 points.
std::vector<int32_t> expected(const std::vector<int16_t>& s) {
  std::vector<int32_t> out(kPoints, 0);
  for (int i = 0; i < kLength; ++i) out[i % kPoints] += int32_t{fe_HammingWindow400[i]} * s[i];
  return out;
}
// The 400 samples an output frame covers: the end of one frame, a frame and
// the start of the next; frames are filled with their number.
std::vector<int16_t> around(int16_t before, int16_t frame, int16_t after) {
  std::vector<int16_t> s(kOverhang, before);
  s.insert(s.end(), kShift, frame);
  s.insert(s.end(), kOverhang, after);
  return s;
}

class FeFramingTest : public fetest::FeModuleTest {
 protected:
  void SetUp() override {
    FeModuleTest::SetUp();
    ASSERT_EQ(build({kFeFraming}, kFeQueueFiltered, {kFeQueueWindowed}), 0);
    attachAndStart();
  }
  void feedNumbered(int16_t n) { feed(kFeQueueFiltered, std::vector<int16_t>(kShift, n)); }
};

TEST_F(FeFramingTest, Geometry) {
  const auto* f = reinterpret_cast<FeFraming*>(module(kFeFraming));
  EXPECT_EQ(f->overhang, kOverhang);
  EXPECT_EQ(owner.read.at(kFeQueueWindowed).first->frameBytes, 4 * kPoints);
  // A constant frame: entries 256..399 land on outputs 0..143.
  feedNumbered(1);
  feedNumbered(1);
  const auto out = take<int32_t>(kFeQueueWindowed);
  ASSERT_EQ(out.size(), 1u);
  for (int i : {0, 100, 143})
    EXPECT_EQ(out[0][i], fe_HammingWindow400[i] + fe_HammingWindow400[i + 256]) << i;
  for (int i : {144, 200, 255}) EXPECT_EQ(out[0][i], fe_HammingWindow400[i]) << i;
}

TEST_F(FeFramingTest, OneFrameLateAndTheLastOnFlush) {
  feedNumbered(1);
  EXPECT_TRUE(take<int32_t>(kFeQueueWindowed).empty());
  for (int16_t n = 2; n <= 5; ++n) feedNumbered(n);
  auto out = take<int32_t>(kFeQueueWindowed);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], expected(around(1, 1, 2)));  // the first frame is its own history
  EXPECT_EQ(out[1], expected(around(1, 2, 3)));
  EXPECT_EQ(out[3], expected(around(3, 4, 5)));
  ASSERT_EQ(post(kFeEventFlush), 0);
  out = take<int32_t>(kFeQueueWindowed);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], expected(around(4, 5, 5)));
  // Nothing is held after the flush: a second flush emits nothing.
  ASSERT_EQ(post(kFeEventStart), 0);
  ASSERT_EQ(post(kFeEventFlush), 0);
  EXPECT_TRUE(take<int32_t>(kFeQueueWindowed).empty());
}

class FeFramingRefusedTest : public fetest::FeModuleTest {};

TEST_F(FeFramingRefusedTest, WithoutWindowOrWithAWindowBeyondTheNextFrame) {
  static const int16_t window[3 * kShift + 2] = {};
  const struct {
    const char* name;
    int32_t length;
    const int16_t* window;
  } cases[] = {{"no window", kLength, nullptr}, {"window beyond the next frame", 3 * kShift + 2, window}};
  for (const auto& c : cases) {
    const TosParamRow rows[] = {{2, 0, 1, kShift}, {2, 0, 2, c.length}, {2, 0, 3, kPoints}, {0xFF, 0, 0, 0}};
    const TosPtrParamRow ptrs[] = {{2, 0, 4, c.window}, {0xFF, 0, 0, nullptr}};
    EXPECT_EQ(build({kFeFraming}, kFeQueueFiltered, {kFeQueueWindowed}, rows, ptrs), 1) << c.name;
  }
}

}  // namespace
