#pragma once
// The projection module (module type 13): maps the D normalised feature
// bytes linearly onto P bytes with the language data's matrix (P rows of D
// weights and a bias, two shifts). Input queue 32 (D u8), output queue 33
// (P u8); without a matrix nothing comes out.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

typedef struct FeProjection {
  TosModule module;
  uint16_t inputs;   // D
  uint16_t outputs;  // P: the parameter, then the matrix's row count
  const uint8_t* matrix;  // the language data's table from its first row, or null
  uint16_t firstShift, secondShift;
} FeProjection;

TosModule* fe_CreateProjection(TosSystem* system, uint8_t id);

// One output: (bias + (sum of weights x inputs >> first shift)) >> second
// shift, limited to 0..255; a row is D i16 weights then the i16 bias.
uint8_t fe_ProjectRow(const uint8_t* row, const uint8_t* in, uint32_t d, uint32_t firstShift, uint32_t secondShift);

}  // extern "C"
