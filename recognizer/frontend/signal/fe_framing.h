#pragma once
// Framing and window (module type 2): turns the stream of audio frames into
// overlapping windowed analysis frames, each centred on one input frame and
// folded onto N points for the FFT. The output lags the input by one frame;
// a flush at the end emits the last one. Input queue 20, output queue 21.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

typedef struct FeFraming {
  TosModule module;
  int16_t* ring;            // two frames of shift samples
  uint32_t ringCapacity;    // samples
  uint32_t writeSlot;       // slot (0, 1) of the newest frame
  const int16_t* window;    // L entries
  uint16_t shift;           // samples per input frame
  uint16_t windowLength;    // L
  uint16_t outputLength;    // N
  uint16_t overhang;        // h = (L - shift) / 2
  uint32_t firstFrame;
  uint32_t nothingPending;
  uint32_t flushRequested;
} FeFraming;

TosModule* fe_CreateFraming(TosSystem* system, uint8_t id);

// One output frame: out[i mod n] += window[i] x s[i] for i < l, out zeroed
// first; s is the history, the frame and the look-ahead, back to back.
void fe_WindowFold(const int16_t* window, uint32_t l, const int16_t* history, uint32_t h, const int16_t* frame,
                   uint32_t shift, const int16_t* ahead, int32_t* out, uint32_t n);

}  // extern "C"
