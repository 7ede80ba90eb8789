#pragma once
// The noise module (module type 5): keeps a per-channel noise estimate of
// the filterbank's log channel energies, suppresses the noise with
// decision-directed gains and hands the compensated channels to the cosine
// transform. Per frame it also measures the signal-to-noise value R, the
// compensated frame energy E and the speech-to-noise level difference D,
// and reports a noisy input as a signal event. Input queue 23; outputs in
// port order queues 24 (E), 25 (R), 26 (D in hundredths of a dB, i16) and
// 29 (the compensated channels, i16 Q9). State record 'SPEC'. All values
// are Q25 natural logarithms unless said otherwise.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

enum { kFeNoiseMaxGroups = 8 };

typedef struct FeNoise {
  TosModule module;
  uint16_t channels;      // C
  uint16_t firstSummed;   // c0: the first channel of the energy sums
  uint16_t historyDepth;  // H; the ring holds H + 5 frames
  uint16_t rRingLength;
  uint32_t initFrames;  // frames that only start the estimate
  uint32_t initFramesShort, initFramesLong;  // for frames below 14 ms, and of 14 ms or more
  uint32_t sampleRate;
  int32_t adaptiveFloor;  // nonzero: the gain floor follows the speech-to-noise difference
  int32_t floorReference, gainFloor;
  int32_t decisionWeights[2];  // parameters 11 (previous frame), 12 (this frame)
  int32_t fastWeights[2];      // parameters 13 (limit over the estimate), 14 (new frame)
  const int32_t* startOld;     // averaging weights of the first frames
  const int32_t* startNew;
  uint16_t groupCount;
  uint16_t groupEnds[kFeNoiseMaxGroups];
  int32_t groupOffsets[kFeNoiseMaxGroups];
  int32_t noisyLimit, noisyMargin;
  // Buffers (C values each unless said otherwise).
  int32_t* history;  // (H + 5) frames
  uint32_t historyPos, historyFill;
  int32_t* noise;    // N
  int32_t* clean;    // K, then the spread clean estimate
  int32_t* cleanRef;
  int32_t* posterior;  // Q
  int32_t* previous;   // Z: last frame's ln(1 + e^(Y - N))
  int32_t* gains;
  int32_t* out;        // Y
  int32_t* rRing;      // rRingLength values; INT32_MIN marks an empty slot
  uint32_t rRingPos;
  uint32_t initSeen, frames;
  int32_t r;
  int32_t speech;  // S
  uint32_t speechInitialised;
  int32_t noiseTotal;  // NT
  int32_t difference;  // D = S - NT
  int32_t maxR;
  uint32_t framesAbove;  // frames with R above 7 dB
  uint32_t enabled;
  uint16_t options[2];  // front-end parameters 14 and 15
  int32_t* silence;     // the filterbank's channels for an all-zero frame (C values)
  int32_t silenceSet;   // the filterbank set they belong to, -1 before they are known
} FeNoise;

enum : uint32_t { kFeNoiseTag = 0x53504543 };  // 'SPEC'

TosModule* fe_CreateNoise(TosSystem* system, uint8_t id);

// Fills the valleys of y (c values) from its neighbouring peaks wherever the
// reference z dips below theta, down a slope of step delta that shrinks for
// every channel raised.
void fe_SpreadChannels(int32_t* y, const int32_t* z, uint32_t c, int32_t theta, int32_t delta);
// E1(e^x) / 2 by linear interpolation in the gain table: its first value
// below the table, 0 above it.
int32_t fe_NoiseGainCorrection(int32_t x);
// D (Q25) in hundredths of a dB, rounded toward zero, limited to i16.
int16_t fe_NoiseCentiDb(int32_t d);

}  // extern "C"
