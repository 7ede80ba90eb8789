#pragma once
// The feature assembly module (module type 18): builds the feature record
// the front-end object hands on, from the streams a 7-bit mask selects,
// concatenated in mask-bit order. Unselected inputs are detached so the
// graph does not wait for them; the normalisation and projection modules are
// suspended while nothing needs their output. Output queue 38.
//
// | bit | port | queue | stream                          | bytes (16 kHz) |
// |   1 |    6 |    37 | optional stream (module 17)     | 2              |
// |   2 |    1 |    33 | projected features              | 24 or the matrix's rows |
// |   4 |    2 |    32 | normalised features             | 39             |
// |   8 |    0 |    34 | hysteresis flag                 | 1              |
// |  16 |    3 |    31 | dynamic features, i16           | 78             |
// |  32 |    5 |    25 | signal-to-noise measure, i32    | 4              |
// |  64 |    4 |    30 | cepstra, i16                    | 26             |
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

enum { kFeStreams = 7 };

enum FeStreamBit : uint16_t {
  kFeStreamOptional = 1,
  kFeStreamProjected = 2,
  kFeStreamNormalised = 4,
  kFeStreamFlag = 8,
  kFeStreamDynamics = 16,
  kFeStreamSnr = 32,
  kFeStreamCepstra = 64,
  kFeStreamAll = 127,
  kFeStreamDefault = kFeStreamProjected | kFeStreamFlag,
};

typedef struct FeAssembly {
  TosModule module;
  uint16_t length[kFeStreams];  // bytes of each stream, in mask-bit order
  uint16_t outputBytes;
  uint16_t mask;
  uint32_t option;  // the language data's front-end option
} FeAssembly;

TosModule* fe_CreateAssembly(TosSystem* system, uint8_t id);

}  // extern "C"
