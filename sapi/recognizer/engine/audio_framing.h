#pragma once
// How the engine cuts its audio: frames of the language data's duration at
// its sample rate, 16-bit mono, read ten frames at a time, with the stream
// position reported and the runtime synchronised every 50 frames.
#include <cstdint>

#include "platform/sapi/sapi_format.h"

struct AudioFraming {
  uint32_t frameBytes = 0;    // one frame
  uint32_t bufferBytes = 0;   // ten frames: one read
  uint32_t syncBytes = 0;     // 50 frames
  uint32_t waitMilliseconds = 0;  // 50 frames of time
};

// The framing of a rate (Hz) and frame duration (milliseconds); samples per
// frame are duration x (rate / 1000) in whole samples per millisecond, so
// 11025 Hz counts as 11. False for a rate below 1000 Hz or a duration of 0
// (frames of no samples), and for frames too long to count in bytes.
bool FramingOf(uint32_t sampleRate, uint32_t frameMilliseconds, AudioFraming* framing);

// The stream format the engine takes at the language data's rate: 11 kHz
// for 11000 and 11025 Hz, 16 kHz for 16000 Hz; SPSF_NoAssignedFormat for
// any other rate.
SPSTREAMFORMAT InputFormatForRate(uint32_t sampleRate);
