// FxObject's sixteen parameters: where each is kept, and setting a list of
// them with every value rolled back when one block is refused.
#include <cstring>

#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/frontend/fxobject/fx_internal.h"
#include "recognizer/frontend/graph/fe_state_table.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace fx {

namespace {

// The blocks a list of pairs touched.
enum Block : uint32_t { kLevel = 1, kEndPointer = 2, kNoise = 4, kWarp = 8, kAssembly = 16 };

int32_t* endPointerWord(FxObject* s, uint32_t id) {
  FxEndPointerBlock& e = s->endPointer;
  switch (id) {
    case kFxBOSEnable: return &e.bosEnable;
    case kFxTrailingSilenceDetectionMode: return &e.trailingSilenceMode;
    case kFxSensitivity: return &e.sensitivity;
    case kFxAbsoluteThreshold: return &e.absoluteThreshold;
    case kFxMinSpeech: return &e.minSpeech;
    case kFxMaxJumpBack: return &e.maxJumpBack;
    case kFxMinTrailingSilence: return &e.minTrailingSilence;
    default: return nullptr;
  }
}

uint32_t valueOf(FxObject* s, uint32_t id) {
  if (const int32_t* w = endPointerWord(s, id)) return static_cast<uint32_t>(*w);
  switch (id) {
    case kFxFarTalk: return s->levelBlock[1];
    case kFxAutomaticGainControl: return s->levelBlock[0];
    case kFxTimeoutSilence: return s->timeoutSilence;
    case kFxTimeoutSpeech: return s->timeoutSpeech;
    case kFxTimeoutTrailing: return s->timeoutTrailing;
    case kFxForcedWarp: return s->warpBlock.warp;
    case kFxStreamMask: return s->assemblyBlock;
    case kFxNoiseOption0: return s->noiseBlock[0];
    default: return s->noiseBlock[1];
  }
}

// One pair into its field; answers the block it belongs to.
uint32_t store(FxObject* s, const FxParam& p) {
  if (int32_t* w = endPointerWord(s, p.id)) {
    *w = static_cast<int32_t>(p.value);
    return kEndPointer;
  }
  switch (p.id) {
    case kFxFarTalk: s->levelBlock[1] = static_cast<uint16_t>(p.value); return kLevel;
    case kFxAutomaticGainControl: s->levelBlock[0] = static_cast<uint16_t>(p.value); return kLevel;
    case kFxTimeoutSilence:
      s->timeoutSilence = p.value;
      s->silenceTimeoutFrames = timeoutFrames(s, p.value);
      return 0;
    case kFxTimeoutSpeech:
      s->timeoutSpeech = p.value;
      s->speechTimeoutFrames = timeoutFrames(s, p.value);
      return 0;
    case kFxTimeoutTrailing:
      s->timeoutTrailing = p.value;
      s->trailingTimeoutFrames = timeoutFrames(s, p.value);
      return 0;
    case kFxForcedWarp: {
      const auto warp = static_cast<uint8_t>(p.value);
      if (warp == s->warpBlock.warp) return 0;
      s->warpBlock.warp = warp;
      return kWarp;
    }
    case kFxStreamMask: s->assemblyBlock = static_cast<uint16_t>(p.value); return kAssembly;
    case kFxNoiseOption0: s->noiseBlock[0] = static_cast<uint16_t>(p.value); return kNoise;
    default: s->noiseBlock[1] = static_cast<uint16_t>(p.value); return kNoise;
  }
}

// A new stream mask changes the record size: the output buffer follows it,
// and so does the size of a saved state.
QxResult featuresResized(FxObject* s) {
  const uint32_t bytes = s->ownerInput.queue->frameBytes;
  if (bytes != s->outputBufferBytes) {
    void* grown = heap_Realloc(ooc::heapOf(s), s->outputBuffer, bytes ? bytes : 1);
    if (!grown) return qx::result(kErrOutOfMemory);
    s->outputBuffer = static_cast<uint8_t*>(grown);
    s->outputBufferBytes = bytes;
  }
  s->stateImageBytes = stateImageSize(s);
  return 0;
}

QxResult apply(FxObject* s, const FxParam* pairs, uint32_t count) {
  uint32_t blocks = 0;
  for (uint32_t i = 0; i < count; ++i) blocks |= store(s, pairs[i]);
  QxResult r = 0;
  if (blocks & kLevel) r = post(s, kFeEventSetLevelBlock, reinterpret_cast<TosArg>(s->levelBlock));
  if (r == 0 && (blocks & kEndPointer)) r = post(s, kFeEventSetEndPointerBlock, reinterpret_cast<TosArg>(&s->endPointer));
  if (r == 0 && (blocks & kNoise)) r = post(s, kFeEventSetNoiseBlock, reinterpret_cast<TosArg>(s->noiseBlock));
  if (r == 0 && (blocks & kWarp)) r = post(s, kFeEventSetWarpBlock, reinterpret_cast<TosArg>(&s->warpBlock));
  if (r == 0 && (blocks & kAssembly)) {
    r = post(s, kFeEventSetAssemblyBlock, reinterpret_cast<TosArg>(&s->assemblyBlock));
    if (r == 0) r = featuresResized(s);
  }
  return r;
}

}  // namespace

QxResult GetParams(void* object, FxParam* pairs, uint32_t count) {
  FxObject* s = self(object);
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].id >= kFxParamCount) return qx::result(kErrParamId);
    pairs[i].value = valueOf(s, pairs[i].id);
  }
  return 0;
}

QxResult SetParams(void* object, const FxParam* pairs, uint32_t count) {
  FxObject* s = self(object);
  if (count == 0) return 0;
  auto* saved = static_cast<FxParam*>(heap_Alloc(ooc::heapOf(s), sizeof(FxParam) * count));
  if (!saved) return qx::result(kErrOutOfMemory);
  std::memcpy(saved, pairs, sizeof(FxParam) * count);
  QxResult r = GetParams(s, saved, count);
  if (r == 0) {
    r = apply(s, pairs, count);
    if (r == 0 && s->directSink && !s->jumpback && s->endPointer.bosEnable != 0 && s->endPointer.maxJumpBack != 0)
      r = qx::result(kErrNeedsJumpback);
    // Every listed parameter gets its old value back, in the modules too.
    if (r != 0) apply(s, saved, count);
  }
  heap_Free(ooc::heapOf(s), saved);
  return r;
}

}  // namespace fx
