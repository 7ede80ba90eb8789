#pragma once
// The frequency-warp estimator (module type 10): per frame with a positive
// signal-to-noise measure it vector-quantises the cepstra with the language
// data's two-level codebook and adds, for each candidate warp, a distortion
// score looked up per codeword; at each start it switches the filterbank to
// a clearly better warp (event 201). A forced warp (front-end parameter 12)
// switches at once and stops the estimation. Inputs queue 25 (R) and 30
// (cepstra); no output. State record 'WARP'.
#include <cstdint>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/tos/tos.h"

extern "C" {

enum { kFeWarpClasses = 4, kFeWarpMaxDimension = 64 };

// The warp block of the front end: a carried word and parameter 12's byte.
typedef struct FeWarpBlock {
  uint32_t carried;
  uint8_t forced;  // 0 estimate; 1, 2, 4 or 8 force that warp
} FeWarpBlock;

typedef struct FeWarp {
  TosModule module;
  uint16_t cepstra;
  const LangDataWarpTables* tables;  // null without warp tables
  int16_t work[kFeWarpMaxDimension];
  uint32_t candidates;  // warp classes with score tables
  uint32_t enabled;     // the candidates, or 0 while a warp is forced
  uint32_t current;     // warp class 1, 2, 4 or 8
  uint32_t setIndex;    // its filterbank set 0-3
  FeWarpBlock block;
  uint32_t scores[kFeWarpClasses];
  uint32_t frames;
  uint32_t restored, changed;
} FeWarp;

enum : uint32_t { kFeWarpTag = 0x57415250 };  // 'WARP'

TosModule* fe_CreateWarp(TosSystem* system, uint8_t id);

// The codeword of a vector of the tables' dimension: the nearest coarse
// centroid, then the nearest of its members when one is nearer than the
// centroid (else the centroid index plus the index offset).
uint32_t fe_WarpCodeword(const LangDataWarpTables* tables, const int16_t* v);
// The filterbank set of a warp class, or -1 for anything but 1, 2, 4, 8.
int fe_WarpSet(uint32_t warpClass);

}  // extern "C"
