#pragma once
// The dynamic-feature module (module type 11): first and second time
// differences of the cepstra (queue 30, K i16) arranged into the dynamic
// feature vector (queue 31, 3K i16): static coefficients 1..K-1, deltas
// 1..K-1, delta-deltas 1..K-1, then coefficient 0 x 13107 >> 16 and its two
// differences x 34953 >> 16. The stream lags the cepstra by three frames;
// a flush emits the frames still held.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

enum { kFeStaticFrames = 4, kFeDeltaFrames = 3 };

typedef struct FeDynamics {
  TosModule module;
  uint16_t k;
  int16_t* buffer;  // 8K: 4 static frames, 3 delta frames, 1 delta-delta frame
  uint32_t frames;  // received since start
  uint32_t staticPos, deltaPos;  // the next slot of each ring
  uint32_t flushRequested, flushing;
  uint32_t pending;  // frames still to emit while flushing
} FeDynamics;

TosModule* fe_CreateDynamics(TosSystem* system, uint8_t id);

}  // extern "C"
