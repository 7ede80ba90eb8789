// Block normalisation of a vector into 16 bits and the 16-bit rounding of
// one value.
#include <cstdlib>

#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_logsum.h"
#include "recognizer/fixmath/fefix_ops.h"

using namespace fefix;

namespace {
constexpr uint32_t kBlockHigh = 16383;  // the largest magnitude after normalisation
constexpr uint32_t kBlockLow = 8192;    // the least largest magnitude after normalisation

// Negating as unsigned keeps INT32_MIN defined: it gives 2^31, where a signed negation would
// overflow.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }
}  // namespace

extern "C" {

void fefix_BlockNormalize(const int32_t* source, int16_t* destination, int16_t* exponent, uint32_t n) {
  uint32_t largest = 0;
  for (uint32_t i = n / 2; i < n; ++i) largest = largest > magnitude(source[i]) ? largest : magnitude(source[i]);
  for (uint32_t i = 0; i < n / 2; ++i) largest = largest > magnitude(source[i]) ? largest : magnitude(source[i]);
  // Zero has to leave here, since doubling it in the second loop below would never reach
  // kBlockLow. An empty vector takes this exit too.
  if (largest == 0) {
    *exponent = 0;
    return;
  }
  int shift = 0;
  // At most one of the two loops runs. A largest magnitude of 40000 halves to 20000 and 10000, so
  // shift is 2; a largest of 3 doubles to 12288, so shift is -12 and shrRound shifts left.
  for (uint32_t m = largest; m > kBlockHigh; m >>= 1) ++shift;
  for (uint32_t m = largest; m < kBlockLow; m <<= 1) --shift;
  *exponent = wrap16(int32_t{*exponent} + shift);
  for (uint32_t i = 0; i < n; ++i) destination[i] = to16(static_cast<int32_t>(shrRound(source[i], shift)));
}

uint32_t fefix_Round16(uint32_t x, int16_t* exponent) {
  const int32_t m = fefix::bitLength(static_cast<int32_t>(x));
  if (m <= 15) return x;
  // Moves the top bit down to bit 15: 100000 has m = 16, so s = 1, and it becomes 50000 with the
  // exponent raised by 1.
  const int s = m - 15;
  *exponent = wrap16(int32_t{*exponent} + s);
  return static_cast<uint16_t>((uint64_t{x} + (uint64_t{1} << (s - 1))) >> s);
}

}  // extern "C"
