// The time rule shared by the decoders.
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_messages.h"

uint32_t asrspill_MillisecondsToFrames(uint32_t milliseconds, uint32_t sampleRate, uint32_t frameShift) {
  if (frameShift == 0) return 0;
  const uint64_t frames = uint64_t(milliseconds) * sampleRate / 1000 / frameShift;
  return frames > UINT32_MAX ? UINT32_MAX : uint32_t(frames);
}
