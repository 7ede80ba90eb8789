// One utterance: start, the caller's frames assembled and run through the
// graph one at a time, end of input, stop, and the frame queries.
//
// A caller frame is the feature bytes of one frame followed by one flag
// byte. A partial frame at the end of a call waits in the second half of the
// frame buffer for the next call.
#include <cstring>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "recognizer/engine/networks/second_pass.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint32_t kFeatureSecondPass = 16, kFeatureNetworkCheck = 256;
constexpr uint32_t kRates[] = {8000, 11000, 16000};

constexpr uint32_t kTwoPassFirstNBest = 10;

// The two-pass mode's first pass finds ten paths; the count set for the
// second pass stays stored.
uint32_t startTwoPass(RecognizerInstance* in) {
  if (asr::post(in, 87) != 0) return asr::failedStep(in);
  in->decoderConfig.maxNBest = kTwoPassFirstNBest;
  in->decoderConfig.setFlags |= kDecoderSetMaxNBest;
  if (asr::post(in, 84, asr::arg(&in->decoderConfig)) != 0 || asr::post(in, 6) != 0) return asr::failedStep(in);
  return kAsrOk;
}

uint32_t startMode(RecognizerInstance* in) {
  if (in->mode == kAsrModeGraph) {
    if (asr::post(in, 91) != 0 || asr::post(in, 9) != 0) return asr::failedStep(in);
    return kAsrOk;
  }
  if (in->mode == kAsrModeTwoPass) return startTwoPass(in);
  if (in->mode == kAsrModeTree) return asr::post(in, 90) == 0 && asr::post(in, 8) == 0 ? kAsrOk : asr::failedStep(in);
  if (in->mode == kAsrModeWordNet && asr::post(in, 87) != 0) return asr::failedStep(in);
  if (asr::post(in, 1) != 0) return asr::failedStep(in);
  return kAsrOk;
}

// One caller frame into the queues and through the graph.
uint32_t runFrame(RecognizerInstance* in, const uint8_t* frame) {
  const uint32_t featureBytes = in->callerFrameBytes - 1;
  void* out = tos_QueueGetWriteFrame(in->featureWriteQueue);
  if (!out || tos_QueueWrite(in->flagWriteQueue, frame + featureBytes, 1) == 0) {
    in->system.outOfMemory = 1;
    return asr::fail(in, kAsrOutOfMemory);
  }
  std::memcpy(out, frame, featureBytes);
  ++in->framesProcessed;
  tos_Run(&in->system, in->frameModules);
  if (in->system.outOfMemory) return asr::fail(in, kAsrOutOfMemory);
  if (asrspill_StoreFrames(in) != 0) return asr::failedStep(in);
  return (in->system.lastError & 0xFF) == kAsrOutOfMemory ? kAsrOutOfMemory : kAsrOk;
}

}  // namespace

namespace asr {

void dropPendingResult(RecognizerInstance* in) {
  // The two-pass result is the instance's own; the others are the decoders'.
  if (in->pendingKind == uint32_t(kKindTwoPass)) {
    asrspill_FreeResultRecord(in, static_cast<LowLevelResult*>(in->pendingResult));
  }
  in->pendingResult = nullptr;
  in->pendingKind = uint32_t(kKindNone);
  in->pendingArg = 0;
  in->resultReady = 0;
}

}  // namespace asr

extern "C" {

uint32_t asrspill_Start(RecognizerInstance* in) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asr::clearError(in);
  if (in->system.state != kAsrStateReady) return asr::fail(in, kAsrWrongState);
  const LangData* ld = in->langData;
  if (asr::secondPassOn(in) && (ld->slots.featureFlags(ld, kFeatureSecondPass) ||
                               (ld->slots.featureFlags(ld, kFeatureNetworkCheck) && in->imageFlag8))) {
    return asr::fail(in, kAsrNoSecondPass);
  }
  // A second pass that ran out of memory giving the first-pass network back
  // left the decoder without one: it gets it now, or the start fails.
  if (in->firstPassNetworkLost && !asr::reinstallFirstPassNetwork(in)) return asr::failedStep(in);
  in->framesProcessed = 0;
  in->endOfUtterance = 0;
  in->secondPassPending = 0;
  in->leftoverBytes = 0;
  in->segmenterCounters[0] = in->segmenterCounters[1] = 0;
  in->inputFormat = kAsrInputNotChosen;
  asrspill_ReleaseSecondPass(in);
  asr::dropPendingResult(in);
  if (const uint32_t s = startMode(in)) return s;
  if (asr::secondPassOn(in) || in->mode == kAsrModeTwoPass) {
    in->storedWrite = in->storedFrames;
    asr::readerMessage(in, kTosQueueMsgStartReader);
  } else {
    asr::readerMessage(in, kTosQueueMsgDetachReader);
  }
  if (asr::post(in, 2) != 0) return asr::failedStep(in);
  return asr::recorded(in);
}

uint32_t asrspill_SetInputFormat(RecognizerInstance* in, uint32_t format) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  if (format > kAsrInput16000 || kRates[format] != in->sampleRate) return asr::fail(in, kAsrFormatMismatch);
  in->featureWriteQueue = in->featureQueueCreated;
  in->frameModules = asr::inSegmenterBranch(in)  ? asr::kSegmenterRun
                     : in->mode == kAsrModeGraph ? asr::kGraphDecoderRun
                     : in->mode == kAsrModeTree  ? asr::kTreeDecoderRun
                                                 : asr::kMainDecoderRun;
  const uint32_t bytes = uint32_t(in->featureWriteQueue->frameBytes) + 1;
  auto* buffer = static_cast<uint8_t*>(heap_Realloc(in->heap, in->frameBuffer, 2 * size_t(bytes)));
  if (!buffer) {
    in->system.outOfMemory = 1;
    return asr::fail(in, kAsrFailed);
  }
  in->frameBuffer = buffer;
  in->callerFrameBytes = bytes;
  in->leftover = buffer + bytes;
  in->leftoverBytes = 0;
  in->inputFormat = format;
  return kAsrOk;
}

uint32_t asrspill_ProcessFrames(RecognizerInstance* in, uint32_t format, const void* data, uint32_t bytes,
                                uint32_t* flags) {
  if (flags) *flags = 0;
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  in->resultReady = 0;
  // A call in the wrong state leaves the last result alone.
  if (!asr::inRunState(in)) return asr::fail(in, kAsrWrongState);
  if (!data && bytes) return asr::fail(in, kAsrNullArgument);
  asrspill_ReleaseSecondPass(in);
  asr::dropPendingResult(in);
  if (in->inputFormat == kAsrInputNotChosen) {
    if (const uint32_t s = asrspill_SetInputFormat(in, format)) return s == kAsrFormatMismatch ? s : asr::failedStep(in);
  } else if (format != in->inputFormat) {
    return asr::fail(in, kAsrFormatMismatch);
  }
  asr::clearError(in);
  const uint32_t frameBytes = in->callerFrameBytes;
  const auto* src = static_cast<const uint8_t*>(data);
  uint8_t* pending = in->frameBuffer + frameBytes;
  uint64_t total = uint64_t(in->leftoverBytes) + bytes;
  while (total >= frameBytes) {
    const uint8_t* frame = src;
    if (in->leftoverBytes) {
      const uint32_t rest = frameBytes - in->leftoverBytes;
      std::memcpy(in->frameBuffer, pending, in->leftoverBytes);
      std::memcpy(in->frameBuffer + in->leftoverBytes, src, rest);
      frame = in->frameBuffer;
      src += rest;
      in->leftoverBytes = 0;
    } else {
      src += frameBytes;
    }
    total -= frameBytes;
    if (const uint32_t s = runFrame(in, frame)) return s == kAsrOutOfMemory ? s : kAsrFailed;
    if (in->endOfUtterance) {
      total = 0;  // the rest of the data belongs to no utterance
      break;
    }
  }
  if (total) {
    std::memmove(pending + in->leftoverBytes, src, size_t(total) - in->leftoverBytes);
    in->leftoverBytes = uint32_t(total);
  }
  if (const uint32_t answer = asr::reportStatus(in)) return answer;
  if (flags) {
    if (in->resultReady) *flags |= kAsrFlagResultReady;
    if (in->endOfUtterance) *flags |= kAsrFlagEndOfUtterance;
  }
  return asr::recorded(in) ? (asr::recorded(in) == kAsrOutOfMemory ? kAsrOutOfMemory : kAsrFailed) : kAsrOk;
}

uint32_t asrspill_EndOfData(RecognizerInstance* in) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  if (!asr::inRunState(in)) return asr::fail(in, kAsrWrongState);
  asr::clearError(in);
  if (asr::post(in, 3) != 0) {
    // The decoder could not finish: the utterance is dropped so that the
    // instance can start the next one.
    const uint32_t status = asr::recorded(in);
    if (in->system.state != kAsrStateReady) asr::post(in, 7);
    // The tree and graph decoders let go of their network when their stop
    // fails: they get it again, or every later utterance would end without a
    // result. A reinstall that fails is tried again at the next start.
    if (in->mode == kAsrModeTree || in->mode == kAsrModeGraph) asr::reinstallFirstPassNetwork(in);
    return status ? status : asr::fail(in, kAsrFailed);
  }
  if (asrspill_StoreFrames(in) != 0) return asr::failedStep(in);
  if (in->secondPassPending) {
    if (const uint32_t s = asrspill_SecondPass(in)) return s;
  }
  if (const uint32_t answer = asr::reportStatus(in)) return answer;
  return asr::recorded(in);
}

uint32_t asrspill_Stop(RecognizerInstance* in) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  if (!asr::inRunState(in)) return asr::fail(in, kAsrWrongState);
  asr::clearError(in);
  if (asr::post(in, 3, 0, 1) == 0 && in->stopEndsInEvent7) asr::post(in, 7);
  return asr::recorded(in);
}

uint32_t asrspill_GetFrameInfo(const RecognizerInstance* in, uint32_t format, uint32_t* callerFrameBytes,
                               uint32_t* milliseconds) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  if (format > kAsrInput16000) return kAsrFormatMismatch;
  if (callerFrameBytes) *callerFrameBytes = uint32_t(in->featureQueueCreated->frameBytes) + 1;
  if (milliseconds) *milliseconds = in->sampleRate ? in->samplesPerFrame * 1000 / in->sampleRate : 0;
  return kAsrOk;
}

uint32_t asrspill_GetFrameSamples(const RecognizerInstance* in, uint32_t* samples) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  if (!samples) return kAsrNullArgument;
  *samples = in->samplesPerFrame;
  return kAsrOk;
}

uint32_t asrspill_GetFrameIndex(const RecognizerInstance* in, int32_t* index) {
  if (index) *index = in ? int32_t(in->framesProcessed) - 1 : -1;
  return kAsrOk;
}

uint32_t asrspill_SetTimeScale(RecognizerInstance* in, uint16_t numerator, uint16_t denominator) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  in->timeScaleNumerator = numerator;
  in->timeScaleDenominator = denominator;
  return kAsrOk;
}

}  // extern "C"
