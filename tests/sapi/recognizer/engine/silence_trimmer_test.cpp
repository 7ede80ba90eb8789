// The CE 5 edition's trimmer of leading digital silence.
#include "sapi/recognizer/engine/silence_trimmer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int16_t> run(SilenceTrimmer& t, std::vector<int16_t> buffer, uint32_t* answer) {
  uint32_t n = uint32_t(buffer.size());
  *answer = SilenceTrimmerProcess(&t, buffer.data(), &n);
  buffer.resize(n);
  return buffer;
}

// A ramp: every difference nonzero.
std::vector<int16_t> ramp(size_t n, int16_t from) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int16_t(from + int16_t(i));
  return v;
}

TEST(SilenceTrimmer, DropsTheLeadingSilenceAndStartsAtTheSound) {
  SilenceTrimmer t;
  SilenceTrimmerSetUp(&t, 1000, 7);
  EXPECT_EQ(t.limit, 2000u);
  EXPECT_EQ(t.value, 7u);
  EXPECT_EQ(t.active, 1);
  uint32_t answer = 1;
  // A first buffer of fewer than 10 samples is refused and changes nothing.
  EXPECT_EQ(run(t, std::vector<int16_t>(9, 0), &answer).size(), 9u);
  EXPECT_EQ(answer, SilenceTrimmer::kShortFirstBuffer);
  // Digital silence goes whole.
  EXPECT_TRUE(run(t, std::vector<int16_t>(100, 5), &answer).empty());
  EXPECT_EQ(answer, 0u);
  // Sound: the buffer starts where more than 10 of the last 20 differences
  // are nonzero (the 11th nonzero one: the first difference of the ramp is
  // from the silence's 5 to 100).
  std::vector<int16_t> b(50, 5);
  const std::vector<int16_t> r = ramp(40, 100);
  std::copy(r.begin(), r.end(), b.begin() + 10);
  const std::vector<int16_t> left = run(t, b, &answer);
  EXPECT_EQ(answer, 0u);
  EXPECT_EQ(left, std::vector<int16_t>(b.begin() + 20, b.end()));
  EXPECT_EQ(t.active, 0);
  // Inactive: everything passes.
  EXPECT_EQ(run(t, std::vector<int16_t>(30, 0), &answer).size(), 30u);
}

TEST(SilenceTrimmer, StopsAtItsLimit) {
  SilenceTrimmer t;
  SilenceTrimmerSetUp(&t, 20, 0);  // 40 samples
  uint32_t answer = 1;
  EXPECT_TRUE(run(t, std::vector<int16_t>(30, 0), &answer).empty());
  const std::vector<int16_t> b = std::vector<int16_t>(25, 3);
  EXPECT_EQ(run(t, b, &answer).size(), 15u);
  EXPECT_EQ(t.active, 0);
  EXPECT_EQ(run(t, b, &answer).size(), 25u);
}

}  // namespace
