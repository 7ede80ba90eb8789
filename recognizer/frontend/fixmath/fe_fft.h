#pragma once
// The front end's 256-point real FFT over block-floating 16-bit values.
#include <cstdint>

extern "C" {

enum { kFeFftPoints = 256, kFeFftBins = kFeFftPoints / 2 };

// A complex value of the FFT.
typedef struct FeComplex16 {
  int16_t re;
  int16_t im;
} FeComplex16;

// The 256-point FFT of a real signal: data holds the 256 samples packed as
// 128 complex values (even sample real, odd sample imaginary) and is worked
// on in place; out receives bins 0..127 (bin 0 real; the bin at half the
// sampling rate is dropped). Every stage halves, so *exponent grows by 7.
void fe_Fft(FeComplex16* data, FeComplex16* out, int16_t* exponent);

}  // extern "C"
