// Logarithms, exponentials and log-domain sums in Q25.
#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_logsum.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/fixmath/fefix_tables.h"

using namespace fefix;

namespace {
constexpr uint32_t kMantissaOne = 0x40000000;     // 2^30, the least normalised mantissa
constexpr uint32_t kRenormaliseBelow = 0x3FFFE000;  // a product below this lost its top bit
constexpr int kExpInputBits = 22;                   // Q15 after the shift, bit 21 the sign
}  // namespace

extern "C" {

int32_t fefix_BitLength(int32_t value) { return bitLength(value); }

// Splits x into its leading bit, worth m ln 2, and the nine bits below it, which pick the table
// entry. For x = 3 and shift 0, m = 1 and 3 << 8 = 768 masks to 256, giving about ln 1.5 + ln 2.
int32_t fefix_LogScaled(uint32_t x, int32_t shift) {
  const int32_t m = bitLength(static_cast<int32_t>(x));
  const uint32_t fraction = (m > 9 ? x >> (m - 9) : shlU(x, 9 - m)) & (kFefixLogTableSize - 1);
  return wrap32(int64_t{fefix_LogTable[fraction]} + mul64(int64_t{m} + shift, kFefixLn2));
}

int32_t fefix_LogScaled64(uint64_t x) {
  int32_t shift = 0;
  while (x > 0xFFFFFFFFu) {
    x >>= 1;
    ++shift;
  }
  return fefix_LogScaled(static_cast<uint32_t>(x), shift);
}

int32_t fefix_Log(uint32_t mantissa, int32_t exponent) {
  return wrap32(int64_t{fefix_LogTable[(mantissa >> 21) & (kFefixLogTableSize - 1)]} +
                mul64(int64_t{exponent} - 1, kFefixLn2));
}

// Multiplies together the exponentials of the set bits of x, starting from 1.0 (2^30 with exponent
// 1). Dropping ten fraction bits leaves a signed 22-bit number, so the mask loses nothing.
uint32_t fefix_Exp(int32_t x, int16_t* exponent) {
  const uint32_t bits = static_cast<uint32_t>(x >> 10) & ((1u << kExpInputBits) - 1);
  uint32_t mantissa = kMantissaOne;
  int32_t e = 1;
  for (int k = 0; k < kExpInputBits; ++k) {
    if (!(bits >> k & 1)) continue;
    mantissa = ((mantissa + 16384) >> 15) * fefix_ExpMantissa[k];
    e += fefix_ExpExponent[k];
    // Doubling the mantissa while lowering e keeps the value. A product from this limit up to 2^30
    // may stay as it is, because the next step still rounds it to 2^15; the final loop normalises
    // whatever remains.
    if (mantissa < kRenormaliseBelow) {
      mantissa <<= 1;
      --e;
    }
  }
  while (mantissa < kMantissaOne) {
    mantissa <<= 1;
    --e;
  }
  *exponent = wrap16(e);
  return mantissa;
}

// Does not check its range: 1.5 falls in bin 192 and 2.0 in bin 256, while 19.0 would give 664,
// one past the table's end.
int32_t fefix_LogDistanceBin(int32_t d) { return logDistanceBin(d); }

void fefix_LogAdd(int32_t* accumulator, int32_t x) { logAdd(accumulator, x); }

int32_t fefix_LogSubTerm(int32_t d) { return logSubTerm(d); }

void fefix_LogSub(int32_t* accumulator, int32_t x) { logSub(accumulator, x); }

}  // extern "C"
