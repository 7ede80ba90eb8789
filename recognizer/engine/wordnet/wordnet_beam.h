#pragma once
// The word-network decoder's adaptive beam: a controller that steers the
// beam so the number of active tokens approaches a target. It stays off for
// the first frames of an utterance, then each frame fits the beam per token
// over the last five frames and moves the beam by the gain times that slope
// times the distance to the target; the beam stays at or below its maximum
// and falls by at most two thirds in one frame.
#include <cstdint>

extern "C" {

typedef struct WordNetBeam {
  int32_t beam;
  int32_t maxBeam;
  int32_t gain;  // percent x 128 / 100
  uint8_t adaptive;
  uint8_t ringIndex;
  uint32_t ringBeam[5];   // beam (as u16) x count / 8 of the last five frames
  uint32_t ringCount[5];  // count x count / 8
} WordNetBeam;

// Off, at the maximum, with an empty ring.
void wordnet_BeamReset(WordNetBeam* beam);
// One frame's control step, with the frame number and the active count of
// the previous frame; the products are taken wide, with the 32-bit
// results wherever those did not overflow.
void wordnet_BeamControl(WordNetBeam* beam, uint16_t frame, uint32_t activeCount, uint32_t target);

}  // extern "C"
