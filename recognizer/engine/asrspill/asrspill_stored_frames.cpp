// The frames of the utterance kept for a second pass: records {feature
// bytes, flag byte} in one buffer that grows by 2000 bytes at a time and is
// kept across utterances.
#include <cstring>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "runtime/qx_heap.h"

namespace {

constexpr size_t kGrowth = 2000;

// Ensures `bytes` free bytes behind storedWrite. The three buffer pointers change only once the
// reallocation has succeeded, so after a failure the frames already stored are still reachable.
bool makeRoom(RecognizerInstance* in, size_t bytes) {
  if (size_t(in->storedEnd - in->storedWrite) >= bytes) return true;
  // Taken as an offset before the reallocation, because the block may move.
  const size_t used = size_t(in->storedWrite - in->storedFrames);
  const size_t size = size_t(in->storedEnd - in->storedFrames);
  // With 1990 of 2000 bytes used and 40 wanted, one step gives 4000; the loop only matters when a
  // single step is still too little.
  size_t grown = size + kGrowth;
  while (grown - used < bytes) grown += kGrowth;
  auto* buffer = static_cast<uint8_t*>(heap_Realloc(in->heap, in->storedFrames, grown));
  if (!buffer) {
    in->system.outOfMemory = 1;
    return false;
  }
  in->storedFrames = buffer;
  in->storedWrite = buffer + used;
  in->storedEnd = buffer + grown;
  return true;
}

}  // namespace

extern "C" {

uint32_t asrspill_StoreFrames(RecognizerInstance* in) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  // callerFrameBytes counts the flag byte too, so a stored record is exactly that long.
  const uint32_t featureBytes = in->callerFrameBytes ? in->callerFrameBytes - 1 : 0;
  uint32_t status = kAsrOk;
  while (const void* features = tos_QueueRead(in->featureQueue, in->featureReaderSlot)) {
    const auto* flag = static_cast<const uint8_t*>(tos_QueueRead(in->flagQueue, in->flagReaderSlot));
    if (!makeRoom(in, size_t(featureBytes) + 1)) {
      status = asr::fail(in, kAsrOutOfMemory);
      break;
    }
    std::memcpy(in->storedWrite, features, featureBytes);
    // A frame without a queued flag is stored with flag 1.
    in->storedWrite[featureBytes] = flag ? *flag : 1;
    in->storedWrite += featureBytes + 1;
  }
  // Also reached after a failed allocation, so both queues are released either way.
  tos_QueueRelease(in->featureQueue);
  tos_QueueRelease(in->flagQueue);
  return status;
}

uint32_t asrspill_RunStoredFrames(RecognizerInstance* in, uint32_t from, uint32_t to) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  const uint32_t record = in->callerFrameBytes;
  // Counts whole records; `to` is clamped to it, and an empty range returns kAsrOk without running
  // the decoder.
  const uint32_t stored = record ? uint32_t((in->storedWrite - in->storedFrames) / record) : 0;
  if (to > stored) to = stored;
  for (uint32_t f = from; f < to; ++f) {
    // Each record is run before the next is written.
    if (tos_QueueWrite(in->featureWriteQueue, in->storedFrames + size_t(f) * record, 1) == 0) {
      if (!in->system.outOfMemory) asr::fail(in, kAsrOutOfMemory);
      return kAsrFailed;
    }
    // A decoder whose step failed records its error and stops stepping.
    if (tos_Run(&in->system, asr::kMainDecoderRun) != 0 || in->system.lastError != 0) return kAsrFailed;
  }
  return kAsrOk;
}

}  // extern "C"
