#pragma once
// The cosine transform (module type 9): the compensated channel log
// energies of the noise module (i16 per channel, queue 29) into cepstral
// coefficients 0..C-1 (i16, queue 30), with a quarter-period cosine table.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

typedef struct FeCepstra {
  TosModule module;
  uint16_t inputChannels;
  uint16_t skipped;  // s: leading channels not used
  uint16_t used;     // n
  uint16_t count;    // C
  const int16_t* table;  // n + 1 values
  const int32_t* cosines;  // (C - 1) x n folded table values, made at init
  uint16_t shift;
  int32_t rounding;
} FeCepstra;

TosModule* fe_CreateCepstra(TosSystem* system, uint8_t id);

// The table value of cos(pi m / 2n) for any m: m folded into the quarter
// period.
int32_t fe_CosineFold(const int16_t* table, uint32_t n, uint32_t m);
// The folded table values cos(pi k (2i + 1) / 2n) for k = 1..C-1 (rows) and
// i = 0..n-1, into `cosines` ((C - 1) x n values).
void fe_CepstraCosines(const FeCepstra* c, int32_t* cosines);
// One frame, with the cosines made: out[0] from the mean, out[k] = sum x[i] cos(pi k (2i + 1) / 2n);
// each result rounded, shifted and limited to i16.
void fe_CepstraFrame(const FeCepstra* c, const int16_t* channels, int16_t* out);

}  // extern "C"
