// The time rule and the port handling shared by the decoders.
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_messages.h"

#include "recognizer/engine/tos/tos_queue.h"

uint32_t asrspill_MillisecondsToFrames(uint32_t milliseconds, uint32_t sampleRate, uint32_t frameShift) {
  if (frameShift == 0) return 0;
  const uint64_t frames = uint64_t(milliseconds) * sampleRate / 1000 / frameShift;
  return frames > UINT32_MAX ? UINT32_MAX : uint32_t(frames);
}

int asrspill_DecoderToFlagQueue(TosModule* decoder, uint8_t message, TosArg count) {
  TosPort& port = decoder->inputs[kDecoderInputFlags];
  if (!port.queue) return 0;
  return tos_QueueMessage(port.queue, message, port.in.readerSlot, count) ? 1 : 0;
}

int asrspill_DecoderFeatureBytes(TosModule* decoder, uint32_t bytes) {
  if (bytes > UINT16_MAX) return 0;
  TosPort& port = decoder->inputs[kDecoderInputFeatures];
  if (port.in.frameBytes == bytes) return 1;
  port.in.frameBytes = uint16_t(bytes);
  if (port.queue) tos_QueueReset(port.queue, uint16_t(bytes));
  return 1;
}
