#pragma once
// The read-only tables of the shared fixed-point maths: the nibble table,
// the logarithm and exponential tables and the log-add and log-subtract
// tables. All but the nibble table are generated (tools/fetables:
// qolm-fetables writes fefix_tables.cpp from the rules in
// fe_table_rules.cpp) and the tests compare the checked-in data with the
// rules; docs/formats.md states each rule.
#include <cstdint>

extern "C" {

enum {
  kFefixLogTableSize = 512,
  kFefixExpTableSize = 22,
  kFefixLogAddTableSize = 664,
};

// floor(log2 n) for n = 1..15, -1 for 0.
extern const int16_t fefix_NibbleTable[16];
// round(2^25 ln(1 + (k + 0.5) / 512)): the log of a 9-bit mantissa fraction
// at the centre of its bin.
extern const uint32_t fefix_LogTable[kFefixLogTableSize];
// For bit k of a Q15 input (bit 21 the sign, standing for -64): exp of the
// bit's value as a Q15 mantissa in [0.5, 1) and a power of two.
extern const uint32_t fefix_ExpMantissa[kFefixExpTableSize];
extern const int16_t fefix_ExpExponent[kFefixExpTableSize];
// round(2^25 ln(1 + e^-d)) and round(2^25 ln(1 - e^-d)) for the distance d
// at the centre of each bin: 128 bins of 1/128 below 1.0, then 128 bins per
// octave up to 19.0.
extern const uint32_t fefix_LogAddTable[kFefixLogAddTableSize];
extern const int32_t fefix_LogSubTable[kFefixLogAddTableSize];

}  // extern "C"
