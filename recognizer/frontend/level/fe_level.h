#pragma once
// The level module (module type 6): follows the noise floor and the speech
// level of the frame log energy with a histogram over the last 40 frames,
// delivers a speech-detection level, and with automatic gain control on
// proposes gain changes to the host as level events. Input queue 24 (the
// compensated frame log energy, Q25), output queue 27 (one i32). State
// record 'VAD '.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

enum {
  kFeLevelBins = 150,
  kFeLevelHistoryFrames = 40,
  kFeLevelPastFrames = 20,
};

// The adaptive part that the state record holds, in record order (502
// bytes after the record header).
#pragma pack(push, 2)
typedef struct FeLevelSaved {
  int32_t level;   // L
  int32_t gate;    // G
  int32_t output;  // O
  int32_t spread;  // S, Q30
  int32_t floor;   // F
  int32_t peak;    // P
  int32_t past[kFeLevelPastFrames];
  uint32_t pastPos;
  uint16_t initialised;
  uint16_t aboveGate, hold, skip, updateCounter;
  uint16_t bins[kFeLevelBins];
  uint16_t fill;
  uint16_t binRing[kFeLevelHistoryFrames];
  uint16_t binPos;
} FeLevelSaved;
#pragma pack(pop)
static_assert(sizeof(FeLevelSaved) == 502, "the level record holds 502 bytes of data");

typedef struct FeLevel {
  TosModule module;
  FeLevelSaved s;
  int32_t reference;  // R
  uint16_t holdFrames, updateInterval, gateFrames, startupFrames;
  int32_t startOffset;
  int32_t slope;
  uint16_t farTalk;
  // Gain control.
  uint16_t control;  // 0 off; else on, and the initial gain
  uint16_t gain;     // current gain, valid while gainKnown
  uint16_t gainKnown;
  uint16_t previousGain;
  uint16_t target;
  uint16_t hasTarget;
  uint16_t pending;
  uint16_t coolDown;
  uint16_t coolDownCount;
  uint16_t stepLimit;
  uint32_t updateCount, updateCountSeen;
  uint32_t frames;
} FeLevel;

enum : uint32_t { kFeLevelTag = 0x56414420 };  // 'VAD '

// The level block of the front end's parameters 8 and 7.
typedef struct FeLevelBlock {
  uint16_t automaticGainControl;
  uint16_t farTalk;
} FeLevelBlock;

TosModule* fe_CreateLevel(TosSystem* system, uint8_t id);
// The histogram bin of a frame log energy, 0..149.
uint16_t fe_LevelBin(int32_t x);

}  // extern "C"
