#pragma once
// The scorer's integer arithmetic as named operations, so every kernel says
// which widths it works in and where a value is held to 16 bits. Nothing
// here wraps: sums that could leave 32 bits are computed in 64, and every
// narrowing to a 16-bit cost saturates.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace scorer {

// Entries of the log-add table: the amount by which the log-sum of two costs
// lies below the smaller one, by their gap. Gaps 0-10 give 20, 11-23 give
// 15, 24-42 give 10, 43-75 give 5; from 76 on the sum is the smaller cost.
constexpr unsigned kLogAddEntries = 76;
constexpr uint8_t logAddEntry(unsigned gap) { return gap <= 10 ? 20 : gap <= 23 ? 15 : gap <= 42 ? 10 : 5; }

// The weight of a component's weight byte in its distance.
constexpr uint32_t kWeightFactor = 80;
// The largest scaled score; larger ones are held here.
constexpr int64_t kScoreCeiling = 1020;
// The factor of the scaling before the shift.
constexpr int64_t kScaleFactor = 3670;
// Shifts of 32 or more shift by 31.
constexpr uint32_t kLongestShift = 31;
// The value a state without components combines from.
constexpr int32_t kNoComponents = 0x1000000;

// Sum over n bytes of the squared differences. At most 65025 per byte, so a
// feature vector of up to 65535 bytes stays within 32 bits.
inline uint32_t squaredDistance(const uint8_t* x, const uint8_t* m, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t d = int32_t(x[i]) - int32_t(m[i]);
    sum += uint32_t(d * d);
  }
  return sum;
}

// The bytes a vector step takes; rows of features and means are padded to it.
constexpr uint32_t kRowStep = 16;
constexpr uint32_t rowBytesFor(uint32_t featureLength) { return (featureLength + kRowStep - 1) / kRowStep * kRowStep; }

// The usual 24-byte vector in its padded row of 32: two whole vector steps
// of multiply-adds, no scalar tail (a 24-byte loop leaves its last 8 bytes
// to scalar code; unrolling by hand, or taking the differences into a
// 16-bit array first, runs slower still).
inline uint32_t squaredDistance32(const uint8_t* x, const uint8_t* m) { return squaredDistance(x, m, 32); }

// A component's distance: (squared distance + 80 x weight) >> 4.
inline int32_t componentTerm(uint32_t squared, uint8_t weight) {
  return int32_t((uint64_t(squared) + kWeightFactor * weight) >> 4);
}

// Log-add of two combined values: the smaller, lowered by the table entry of
// their gap while the gap is below the table's length.
inline int32_t logAdd(int32_t a, int32_t b, const uint8_t* table) {
  const int32_t lo = std::min(a, b);
  const int64_t gap = int64_t(a > b ? a : b) - lo;
  return gap < kLogAddEntries ? lo - table[gap] : lo;
}

// ((offset + v) x 3670) >> shift, arithmetic, in 64 bits; a shift of 32 or
// more shifts by 31. Where the 32-bit product did not overflow the result is
// the same as in 32 bits.
inline int64_t scaleValue(int64_t v, uint32_t offset, uint32_t shift) {
  return ((int64_t(offset) + v) * kScaleFactor) >> std::min(shift, kLongestShift);
}

// A value held to the signed 16-bit range.
inline int16_t saturate16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
// A value held to the unsigned 16-bit range.
inline uint16_t saturateU16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, UINT16_MAX)); }

// The state score of a scaled value: -bias when negative, else at most 1020,
// minus the bias.
inline int16_t stateScore(int64_t scaled, int16_t bias) {
  return saturate16((scaled < 0 ? 0 : std::min(scaled, kScoreCeiling)) - bias);
}

// One byte of the adapted garbage mean moved toward the frame's byte:
// (x + 24 m) x 4 / 100. At most 255 again.
inline uint8_t adaptedMean(uint8_t x, uint8_t m) { return uint8_t((uint32_t(x) + 24u * m) * 4u / 100u); }

}  // namespace scorer
