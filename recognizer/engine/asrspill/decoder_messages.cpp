// The time rule and the port handling shared by the decoders.
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_messages.h"

#include "recognizer/engine/tos/tos_queue.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint32_t kTrackGrowth = 150;

}  // namespace

uint32_t asrspill_MillisecondsToFrames(uint32_t milliseconds, uint32_t sampleRate, uint32_t frameShift) {
  if (frameShift == 0) return 0;
  // At the default rate 11000 and shift 110, 25 milliseconds make 275 samples and so 2 frames; the
  // part frame is dropped.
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
  // An unchanged size returns before the reset, so the queue is left as it stands.
  if (port.in.frameBytes == bytes) return 1;
  port.in.frameBytes = uint16_t(bytes);
  if (port.queue) tos_QueueReset(port.queue, uint16_t(bytes));
  return 1;
}

int asrspill_DecoderGrowTracks(HeapHandle heap, int32_t** tracks, uint32_t count, uint32_t* capacity) {
  const uint32_t grown = *capacity + kTrackGrowth;
  for (uint32_t i = 0; i < count; ++i) {
    void* t = heap_Realloc(heap, tracks[i], (size_t(grown) + 1) * sizeof(int32_t));
    if (!t) return 0;
    // Stored at once because the reallocation may have moved the block. If a later track fails,
    // the earlier ones are already longer while the capacity keeps its old value, which still
    // holds for every track.
    tracks[i] = static_cast<int32_t*>(t);
    // Only the first growth, from capacity 0 to 150 (151 entries), sets entry 0.
    if (*capacity == 0) tracks[i][0] = 0;
  }
  *capacity = grown;
  return 1;
}
