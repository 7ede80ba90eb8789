// The 256-point real FFT: a 128-point complex decimation-in-frequency FFT
// over the packed samples, halving at every stage, then the split into the
// spectrum of the real signal.
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/fixmath/fe_fft.h"
#include "recognizer/frontend/fixmath/fe_tables.h"

using namespace fefix;

namespace {

constexpr int kPoints = kFeFftBins;  // complex points
constexpr int kStages = 7;
constexpr int kQuarter = 64;         // sine index offset of the cosine

// Twiddle products: |C a + S b| <= 2^15 x 2^15 x sqrt(2) < 2^31 since C and
// S are a cosine and sine, so the 32-bit sum cannot overflow.
inline int32_t rotate(int32_t c, int32_t a, int32_t s, int32_t b) { return (mul16(c, a) + mul16(s, b)) >> 15; }

struct BitReversal {
  uint8_t of[kPoints];
  constexpr BitReversal() : of{} {
    for (int v = 0; v < kPoints; ++v) {
      int r = 0;
      for (int b = 0; b < kStages; ++b) r |= (v >> b & 1) << (kStages - 1 - b);
      of[v] = static_cast<uint8_t>(r);
    }
  }
};
constexpr BitReversal kReversed;

}  // namespace

extern "C" void fe_Fft(FeComplex16* x, FeComplex16* out, int16_t* exponent) {
  *exponent = wrap16(int32_t{*exponent} + kStages);
  for (int s = 1; s <= kStages; ++s) {
    const int h = kQuarter >> (s - 1);
    const int t = 1 << s;
    for (int j = 0; j < h; ++j) {
      const int32_t sn = fefix_SineTable[j * t], cs = fefix_SineTable[j * t + kQuarter];
      for (int i = j; i < kPoints; i += 2 * h) {
        const FeComplex16 a = x[i], b = x[i + h];
        x[i].re = to16((a.re + b.re) >> 1);
        x[i].im = to16((a.im + b.im) >> 1);
        const int32_t dr = (a.re - b.re) >> 1, di = (a.im - b.im) >> 1;
        x[i + h].re = to16(rotate(cs, dr, sn, di));
        x[i + h].im = to16(rotate(cs, di, -sn, dr));
      }
    }
  }
  // The split reads the transform in bit-reversed order where it lies
  // rather than putting it in order first.
  for (int k = 1; k < kPoints; ++k) {
    const FeComplex16 a = x[kReversed.of[k]], b = x[kReversed.of[kPoints - k]];
    const int32_t sn = fefix_SineTable[k], cs = fefix_SineTable[k + kQuarter];
    const int32_t u = (a.re - b.re) >> 1, w = (a.im + b.im) >> 1;
    out[k].re = wrap16(((a.re + b.re) >> 1) + rotate(cs, w, -sn, u));
    out[k].im = wrap16(((a.im - b.im) >> 1) - rotate(cs, u, sn, w));
  }
  out[0].re = wrap16(int32_t{x[0].re} + x[0].im);
  out[0].im = 0;
}
