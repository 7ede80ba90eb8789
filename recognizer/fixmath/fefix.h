#pragma once
// Fixed-point maths shared by the front end and the recognizer's result
// post-processing: Q25 natural logarithms (signed 32-bit values with 25
// fraction bits), exponentials, log-domain addition and subtraction, and
// block normalisation of 16-bit vectors. Every front-end module calls these;
// fefix_Log also serves the two-pass word posteriors. Integer only, the same
// bits on every host.
#include <cstdint>

extern "C" {

enum : int32_t {
  kFefixLn2 = 23258160,         // ln 2 in Q25
  kFefixLn10 = 77261935,        // ln 10 in Q25
  kFefixCentiDb = 77262,        // one hundredth of a decibel of power in Q25
  kFefixLogDistanceLimit = 0x26000000,  // 19.0: beyond it a log-domain sum keeps the larger term
};

// The index of the highest set bit (0 for 1, 30 for 2^30, 31 when bit 31 is
// set), -1 for 0.
int32_t fefix_BitLength(int32_t x);
// Q25 ln(x x 2^shift); x = 0 gives the log table's first entry + (shift - 1) ln 2.
int32_t fefix_LogScaled(uint32_t x, int32_t shift);
// Q25 ln of a 64-bit value: shifted down to 32 bits, the shift added back.
int32_t fefix_LogScaled64(uint64_t x);
// Q25 ln(mantissa / 2^30 x 2^(exponent - 1)) for a mantissa normalised to
// [2^30, 2^31).
int32_t fefix_Log(uint32_t mantissa, int32_t exponent);
// exp(x) for Q25 x: the mantissa, normalised to [2^30, 2^31), with the
// exponent in *exponent (value = mantissa / 2^31 x 2^exponent).
uint32_t fefix_Exp(int32_t x, int16_t* exponent);
// *accumulator = ln(e^*accumulator + e^x).
void fefix_LogAdd(int32_t* accumulator, int32_t x);
// ln(1 - e^-d) in Q25 for 0 <= d < 19.0; 0 otherwise.
int32_t fefix_LogSubTerm(int32_t d);
// *accumulator = ln(e^*accumulator - e^x) while 0 <= *accumulator - x < 19.0;
// otherwise unchanged.
void fefix_LogSub(int32_t* accumulator, int32_t x);
// The log-add and log-subtract table bin of a distance 0 <= d < 19.0.
int32_t fefix_LogDistanceBin(int32_t d);

// Copies n i32 values into i16 with a shared exponent: scaled by a power of
// two so that the largest magnitude lies in [8192, 16383], rounding on right
// shifts; *exponent grows by the shift. All zero: *exponent = 0, nothing
// written.
void fefix_BlockNormalize(const int32_t* source, int16_t* destination, int16_t* exponent, uint32_t n);
// x reduced to at most 16 significant bits by a rounding right shift, which
// is added to *exponent.
uint32_t fefix_Round16(uint32_t x, int16_t* exponent);

}  // extern "C"
