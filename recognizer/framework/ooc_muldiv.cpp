// Multiply-divide without an intermediate overflow.
#include "recognizer/framework/ooc_algorithms.h"

extern "C" uint32_t ooc_MulDiv(uint32_t a, uint32_t b, uint32_t c) {
  if (b == 0) return 0xFFFFFFFFu;
  // q * c + (r * c) / b with q = a / b and r = a % b is exactly a * c / b;
  // the 64-bit product keeps r * c from wrapping.
  const uint64_t quotient = uint64_t(a) * c / b;
  return quotient > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(quotient);
}
