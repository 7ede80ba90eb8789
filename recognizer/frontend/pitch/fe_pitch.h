#pragma once
// The optional pitch stream, made when the language data's front-end option
// asks for it: the pitch-candidate module (type 16) finds per frame the most
// likely pitch periods of the half-rate audio with their costs, and the
// pitch-tracking module (type 17) chooses a smooth path through them with a
// short look-ahead and emits two bytes per frame, pitch and pitch change.
// The tracking is built from an outline; docs/frontend-pitch.md describes
// the arithmetic chosen.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

enum { kFePitchMaxSlots = 32, kFePitchMaxWindow = 32 };

typedef struct FePitchCandidates {
  TosModule module;
  uint16_t frameSamples;  // at half rate
  uint16_t window, lagMin, lagMax;
  int32_t coefficient, rounding;
  uint16_t filterShift;
  uint16_t slots;  // record slots; candidates at most slots - 1
  int32_t thresholdOffset;
  int32_t costFactor;
  uint16_t costShift;
  const uint16_t* unvoicedTable;  // 7 values by energy class
  int16_t* history;  // the pre-filtered signal
  uint32_t historyLength, fill;
  int32_t* scores;  // per lag, INT32_MIN for none
  int16_t previousIn, previousOut;
  uint32_t inputsAttached;
  uint32_t frames;
} FePitchCandidates;

typedef struct FePitchTracker {
  TosModule module;
  uint16_t window, lookAhead;
  int32_t transitionWeight;  // Q14
  const uint16_t* ratioCost;
  uint16_t ratioCosts;
  int32_t rateConstant;
  uint16_t maxCandidates;  // per record, from the candidate module's slots
  // Per window frame (a ring): entries (lag 0 = unvoiced), accumulated
  // costs and back-pointers.
  uint16_t counts[kFePitchMaxWindow];
  uint16_t lags[kFePitchMaxWindow][kFePitchMaxSlots];
  int64_t costs[kFePitchMaxWindow][kFePitchMaxSlots];
  uint8_t back[kFePitchMaxWindow][kFePitchMaxSlots];
  uint32_t seen, emitted;
  int32_t smoothed, previousSmoothed, previousDifference;
  uint32_t run;
  uint32_t flushRequested;
} FePitchTracker;

TosModule* fe_CreatePitchCandidates(TosSystem* system, uint8_t id);
TosModule* fe_CreatePitchTracker(TosSystem* system, uint8_t id);

// The two output bytes of a smoothed pitch value and its change.
void fe_PitchBytes(int32_t smoothed, int32_t change, uint8_t* out);

}  // extern "C"
