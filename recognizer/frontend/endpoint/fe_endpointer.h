#pragma once
// The end-pointer (module type 8): decides where speech begins and ends.
// Per frame a five-state machine combines the signal-to-noise measure R, the
// compensated energy E and the speech-to-noise difference D of the noise
// module, the level L, the median energy M and a voicing score of its own
// periodicity detector, and posts the events 200-206 that the front end's
// state table turns into speech begin, onset, rewind, back to silence and
// speech end. Inputs in port order: queues 19 (audio), 27 (L), 25 (R), 24
// (E), 28 (M), 26 (D, i16 hundredths of a dB); no output. State record
// 'TRIG'.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"
#include "recognizer/frontend/level/fe_median.h"

extern "C" {

enum {
  kFeEndPointerBlockWords = 7,
  kFeNoiseFrames = 16,  // the detector's ring of noise-frame energies
};

// The end-pointer's parameter block (front-end parameters 0-6).
typedef struct FeEndPointerBlock {
  int32_t bosEnable;
  int32_t trailingMode;  // 0 off, 1 the front end ends the utterance, 2 the consumer decides
  int32_t minTrailingSilence;  // milliseconds
  int32_t sensitivity;         // 0-100
  int32_t minSpeech;           // milliseconds
  int32_t absoluteThreshold;   // hundredths of a dB
  int32_t maxJumpBack;         // milliseconds
} FeEndPointerBlock;

enum FeRunMode : uint32_t {
  kFeRunBeginOfSpeech = 0,
  kFeRunConsumerEnds = 1,
  kFeRunTrailing = 2,
  kFeRunIdle = 3,
};

typedef struct FePeriodicity {
  int16_t* history;    // half-rate samples: the longest lag plus half a frame
  uint32_t* squares;   // beside them
  int16_t* delay;      // the decimator's delay line
  uint32_t historyLength, half, delayLength;
  int32_t noise[kFeNoiseFrames];
  uint32_t noiseCount, noisePos;
  int32_t score;       // the current frame's voicing score
  int32_t energy;      // W(0) of the current frame
} FePeriodicity;

typedef struct FeEndPointer {
  TosModule module;
  FeEndPointerBlock block;
  uint32_t sampleRate, samplesPerFrame;
  // Parameters.
  int32_t floorBase, sensLow, sensHigh, voicingLow, voicingHigh;
  int32_t energyRunMs, hangOverMs, segmentUpdateMs, lookbackCapMs;
  int32_t silenceLimit, speechLimit, confirmPeak, levelMarginDb;
  const int16_t* taps;
  uint16_t halfTaps, filterShift, lagMin, lagMax;
  int32_t voicingMargin;
  uint16_t medianWindow;
  // Derived.
  uint32_t rewindFrames, minSpeechFrames, trailingFrames, energyRunFrames, hangOverFrames, segmentUpdateFrames,
      lookbackCap;
  int32_t energyFloor, levelMargin, sensitivityOffset, voicingThreshold;
  // Run state.
  uint32_t frameIndex, runMode, state;
  uint32_t speechFound, rewindPosted, inputsAttached;
  uint32_t lookback, speechCount, energyRunCount, silenceCount, silenceCredit, segmentLength;
  int32_t peakR, segmentMax;
  uint32_t highRun, highRunLongest;
  int32_t level;  // A
  uint32_t levelValid, levelUpdated, confirmed, energyRunFound, voiced;
  int32_t scores[3];
  uint32_t slot;
  FeMedian median;
  FeMedianNode* medianNodes;
  FePeriodicity detector;
} FeEndPointer;

enum : uint32_t { kFeTriggerTag = 0x54524947 };  // 'TRIG'

TosModule* fe_CreateEndPointer(TosSystem* system, uint8_t id);

// Milliseconds to whole frames: (rate x ms / 1000) / samples per frame.
uint32_t fe_FramesOf(uint32_t sampleRate, uint32_t samplesPerFrame, int32_t milliseconds);

}  // extern "C"
