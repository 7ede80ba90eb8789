#pragma once
// The hysteresis module (module type 14): turns the signal-to-noise measure
// into an on/off flag byte of the feature record. Input queue 25 (one i32),
// output queue 34 (one byte). Both thresholds are the low 16 bits of their
// parameters, unsigned: at 16 kHz the flag goes on above 18749 and off only
// below 0.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

typedef struct FeHysteresis {
  TosModule module;
  uint16_t on, off;
  uint8_t flag;
} FeHysteresis;

TosModule* fe_CreateHysteresis(TosSystem* system, uint8_t id);
// One step: the new flag for input v.
uint8_t fe_HysteresisStep(FeHysteresis* h, int32_t v);

}  // extern "C"
