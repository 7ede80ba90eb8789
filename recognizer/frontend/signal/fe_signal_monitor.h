#pragma once
// The signal monitor (module type 1): checks each audio frame for clipping
// and, once, for a flat input, runs a cascade of second-order filter
// sections over it (at 16 kHz one high-pass section) and passes it on.
// Input queue 19, output queue 20; state record 'FILT'.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

// One filter section's coefficients (read-only data, 16 bytes):
// y = saturate16((b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2 + rounding) >> shift).
typedef struct FeFilterSection {
  int16_t b0, b1, b2, a1, a2;
  uint8_t shift;
  uint8_t padding;
  uint32_t rounding;
} FeFilterSection;
static_assert(sizeof(FeFilterSection) == 16, "filter sections are 16 bytes");

// A section's state: the last two inputs and outputs.
typedef struct FeSectionState {
  int16_t x1, x2, y1, y2;
} FeSectionState;

typedef struct FeSignalMonitor {
  TosModule module;
  uint16_t samplesPerFrame;
  uint16_t divisor;
  uint8_t enabled;
  uint16_t clippingFrames;
  uint32_t frameCount;
  uint16_t sectionCount;
  const FeFilterSection* sections;
  FeSectionState* states;
  uint32_t flatWindow;  // samples without activity that make a flat signal
  uint32_t flatFrame;   // the frame at which the flat check is made
  uint32_t activity;
} FeSignalMonitor;

enum : uint32_t {
  kFeFilterTag = 0x46494C54,  // 'FILT'
  kFeClipLevel = 30000,
  kFeClipFramesReported = 2,
  kFeActivityRange = 33,
};

TosModule* fe_CreateSignalMonitor(TosSystem* system, uint8_t id);

// Before a section runs over a frame of n zeros: a state that the zero
// input would hold where it is (x1 = x2 = 0 and outputs that repeat within
// two samples, its dead band) becomes 0, so the section's output is 0 too.
// Any other frame or state is left as it is.
void fe_SettleSection(const FeFilterSection* section, FeSectionState* state, const int16_t* samples, uint32_t n);
// Runs one section over n samples in place.
void fe_FilterSection(const FeFilterSection* section, FeSectionState* state, int16_t* samples, uint32_t n);
// The clipping check of one frame: 1 when it clips; sets *activity when the
// range seen reaches kFeActivityRange.
int fe_FrameClips(const int16_t* samples, uint32_t n, uint32_t* activity);

}  // extern "C"
