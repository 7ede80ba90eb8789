#pragma once
// The front end's fixed-point operations, one name per operation, so every
// kernel states what each step may do to its widths. Operations that are
// meant to wrap say so in their names; the others, built with
// QOLM_FIXED_CHECKS (the sanitizer build), abort on the first value that does
// not fit where it is stored. Shifts take any count and give the result a
// shift of 32 or more would give mathematically (0, or -1 for negative
// values shifted right).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fefix {

#if defined(QOLM_FIXED_CHECKS)
[[noreturn]] inline void overflow(const char* what, long long value) {
  std::fprintf(stderr, "fixed-point overflow in %s: %lld\n", what, value);
  std::abort();
}
#define FEFIX_CHECK(cond, what, value) \
  do {                                 \
    if (!(cond)) ::fefix::overflow(what, static_cast<long long>(value)); \
  } while (0)
#else
#define FEFIX_CHECK(cond, what, value) ((void)0)
#endif

// The value as i16; it must fit.
inline int16_t to16(int32_t x) {
  FEFIX_CHECK(x >= INT16_MIN && x <= INT16_MAX, "to16", x);
  return static_cast<int16_t>(x);
}
// The value as i32; it must fit.
inline int32_t to32(int64_t x) {
  FEFIX_CHECK(x >= INT32_MIN && x <= INT32_MAX, "to32", x);
  return static_cast<int32_t>(x);
}
// The low 16 or 32 bits, as two's complement: wraps by design.
inline int16_t wrap16(int64_t x) { return static_cast<int16_t>(static_cast<uint16_t>(x)); }
inline int32_t wrap32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x)); }
// Limited to the i16 range.
inline int16_t sat16(int64_t x) {
  return static_cast<int16_t>(x > INT16_MAX ? INT16_MAX : x < INT16_MIN ? INT16_MIN : x);
}

// i16 x i16, exact in 32 bits.
inline int32_t mul16(int32_t a, int32_t b) {
  FEFIX_CHECK(a >= INT16_MIN && a <= INT16_MAX, "mul16", a);
  FEFIX_CHECK(b >= INT16_MIN && b <= INT16_MAX, "mul16", b);
  return a * b;
}
// Full 64-bit product.
inline int64_t mul64(int64_t a, int64_t b) { return a * b; }

// Arithmetic right shift of any count; a negative count shifts left.
inline int64_t shr(int64_t x, int s) {
  if (s < 0) return s <= -63 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << -s);
  return s >= 63 ? (x < 0 ? -1 : 0) : x >> s;
}
// Logical shifts of a u32 by any count (0 once the count reaches 32).
inline uint32_t shrU(uint32_t x, int s) { return s >= 32 ? 0 : s <= 0 ? x : x >> s; }
inline uint32_t shlU(uint32_t x, int s) { return s >= 32 ? 0 : s <= 0 ? x : x << s; }
// Rounding right shift: (x + 2^(s-1)) >> s for s > 0, exact in 64 bits.
inline int64_t shrRound(int64_t x, int s) { return s <= 0 ? shr(x, s) : shr(x + (int64_t{1} << (s - 1)), s); }

}  // namespace fefix
