/*
 * Turns a sample rate and a frame duration into byte counts and a waiting time, and maps the rate
 * to a stream format.
 */
#include "sapi/recognizer/engine/audio_framing.h"

bool FramingOf(uint32_t sampleRate, uint32_t frameMilliseconds, AudioFraming* framing) {
  const uint64_t samples = uint64_t(frameMilliseconds) * (sampleRate / 1000);
  // Fifty frames must still count in 32 bits.
  if (samples == 0 || 50 * 2 * samples > UINT32_MAX || 50 * uint64_t(frameMilliseconds) > UINT32_MAX) return false;
  // At 16000 Hz and 20 ms there are 320 samples: 640 bytes a frame, 6400 a buffer, 32000 between
  // synchronisations, 1000 ms of waiting.
  framing->frameBytes = uint32_t(2 * samples);
  framing->bufferBytes = 10 * framing->frameBytes;
  framing->syncBytes = 50 * framing->frameBytes;
  framing->waitMilliseconds = 50 * frameMilliseconds;
  return true;
}

SPSTREAMFORMAT InputFormatForRate(uint32_t sampleRate) {
  switch (sampleRate) {
    case 11000:
    case 11025: return SPSF_11kHz16BitMono;
    case 16000: return SPSF_16kHz16BitMono;
    default: return SPSF_NoAssignedFormat;
  }
}
