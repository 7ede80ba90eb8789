#pragma once
// The log-domain sums and the bit length as inline operations, so the
// modules that call them for every channel of every frame (noise
// compensation, periodicity) have them compiled in place; fefix_LogAdd and
// its neighbours in fefix.h are these same operations behind the C names.
#include <bit>
#include <cstdint>

#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/fixmath/fefix_tables.h"

namespace fefix {

// The index of the highest set bit, -1 for 0.
inline int32_t bitLength(int32_t value) { return int32_t(std::bit_width(static_cast<uint32_t>(value))) - 1; }

// The log-add and log-subtract table bin of a distance 0 <= d < 19.0.
inline int32_t logDistanceBin(int32_t d) {
  if (d < (1 << 25)) return d >> 18;
  const int32_t m = bitLength(d);
  return 128 * (m - 25) + (d >> (m - 7));
}

// *accumulator = ln(e^*accumulator + e^x).
inline void logAdd(int32_t* accumulator, int32_t x) {
  int64_t d = int64_t{*accumulator} - x;
  if (d < 0) {
    d = -d;
    *accumulator = x;
  }
  if (d < kFefixLogDistanceLimit)
    *accumulator = wrap32(int64_t{*accumulator} + fefix_LogAddTable[logDistanceBin(static_cast<int32_t>(d))]);
}

// ln(1 - e^-d) in Q25 for 0 <= d < 19.0; 0 otherwise.
inline int32_t logSubTerm(int32_t d) {
  return d >= 0 && d < kFefixLogDistanceLimit ? fefix_LogSubTable[logDistanceBin(d)] : 0;
}

// *accumulator = ln(e^*accumulator - e^x) while 0 <= *accumulator - x < 19.0.
inline void logSub(int32_t* accumulator, int32_t x) {
  const int64_t d = int64_t{*accumulator} - x;
  if (d >= 0 && d < kFefixLogDistanceLimit)
    *accumulator = wrap32(int64_t{*accumulator} + fefix_LogSubTable[logDistanceBin(static_cast<int32_t>(d))]);
}

}  // namespace fefix
