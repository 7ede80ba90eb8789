#pragma once
// What the modules of the three search decoders (the word-network decoder,
// the tree decoder and the graph decoder) do alike around their searches:
// creation from the parameter rows, taking the scorer's routines and the
// language data, the messages whose handling differs only in the decoder's
// own routines (start, stop, configuration, release, destroy) or that only
// relay to the flag queue, and the trailing-silence time in frames. The
// decoders' records name these fields alike, so one template serves all
// three; each decoder's message switch answers its own messages and hands
// every other one to decodermod::sharedMessage. The tree and graph decoders,
// whose searches share the window and width control, also share the steps
// around it: the reset for an utterance, the start of a frame step, the
// width and window of a frame and the reference tracks.
#include <algorithm>
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/search/histogram_prune.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"

namespace decodermod {

// The trailing-silence time in frames of the current rate and shift.
template <class Decoder>
void recomputeTrailing(Decoder* d) {
  d->trailingFrames = asrspill_MillisecondsToFrames(d->trailingMs, d->sampleRate, d->frameShift);
}

constexpr int32_t kDefaultFeatureBytes = 4;  // parameter 15 when its row has none
// The tree and graph decoders' pruning width and score-histogram range.
constexpr int32_t kDefaultWindowWidth = 3000;
constexpr int32_t kDefaultWindowRange = 5000;

// Creation, the part every decoder does: the default rate and shift until
// language data comes, the trailing silence of parameter 6 (in units of
// 10 ms, `trailingDefault` when the row has none), one flag byte a frame on
// input 0 and the feature size of parameter 15 on input 1.
template <class Decoder>
void initCommon(Decoder* d, int32_t trailingDefault) {
  TosModule* module = &d->module;
  const TosContext* c = &module->context;
  d->sampleRate = kDecoderDefaultRate;
  d->frameShift = kDecoderDefaultShift;
  d->trailingMs =
      uint32_t(std::max<int32_t>(tos_GetParam(c, kDecoderParamMinTrailingSilence, trailingDefault), 0)) * 10;
  recomputeTrailing(d);
  module->inputs[kDecoderInputFlags].in.frameBytes = 1;
  module->inputs[kDecoderInputFeatures].in.frameBytes =
      uint16_t(tos_GetParam(c, kDecoderParamFeatureBytes, kDefaultFeatureBytes));
}

// The tree and graph decoders' pruning width (parameter 9) and histogram
// range (parameter 11), read at creation and again with every network.
template <class Decoder>
void readWindowParams(Decoder* d) {
  const TosContext* c = &d->module.context;
  d->configuredWidth = uint32_t(std::max<int32_t>(tos_GetParam(c, kDecoderParamTarget, kDefaultWindowWidth), 0));
  d->range = tos_GetParam(c, kDecoderParamMaxBeam, kDefaultWindowRange);
}

// The histogram of the current offset and range; the window follows its
// maximum, held below `inactive` so that no live score reaches the inactive
// mark (scores at or above the window die). False on out of memory,
// recorded through the decoder's outOfMemory.
template <class Decoder>
bool sizeHistogram(Decoder* d, int16_t inactive) {
  if (histprune_Init(&d->histogram, d->module.context.system->heap, d->offsetParam, d->range) != 0)
    return outOfMemory(d);
  d->windowMax = std::min<int32_t>(histprune_WindowMax(&d->histogram), inactive);
  d->window = std::min(d->window, d->windowMax);
  return true;
}

// Message 34, the part every decoder takes: the reference states
// (inventory words 7, 8, 9), the rate and shift, and the feature size; a
// decoder that keeps the language data's mark takes it too.
template <class Decoder>
int takeLangData(Decoder* d, const LangData* ld) {
  if (!ld) return 0;
  const LangDataSlots& s = ld->slots;
  if constexpr (requires { d->languageMark; }) d->languageMark = s.isLanguageData(ld);
  d->referenceStates[0] = s.inventoryWord[6](ld);
  d->referenceStates[1] = s.inventoryWord[7](ld);
  d->referenceStates[2] = s.inventoryWord[8](ld);
  d->sampleRate = s.sampleRate(ld);
  d->frameShift = s.frameShift(ld);
  recomputeTrailing(d);
  return asrspill_DecoderFeatureBytes(&d->module, s.featureLength(ld));
}

// Message 27 of the tree and graph decoders: their pruning width, path
// count, trailing silence and histogram range.
template <class Decoder>
void reportWindowConfig(const Decoder* d, DecoderConfig* c) {
  c->accuracy = d->configuredWidth;
  c->oneStepTarget = 0;
  c->maxNBest = d->maxNBest;
  c->trailingSilenceMode = d->trailingMode;
  c->minTrailingSilence = d->trailingMs;
  c->initialBeam = uint32_t(d->range);
}

// Message 36: the scorer and the routines the decoder calls; a decoder that
// keeps the lazy frame start takes the repeat-scoring routine with it.
template <class Decoder>
int takeScoring(Decoder* d, TosArg data) {
  const auto* s = reinterpret_cast<const ScoringInterface*>(data);
  if (!s) return 0;
  d->scorer = s->scorer;
  d->scoreState = s->scoreState;
  d->batchFrameStart = s->batchFrameStart;
  if constexpr (requires { d->lazyFrameStart; }) {
    d->scoreStateAgain = s->scoreStateAgain;
    d->lazyFrameStart = s->lazyFrameStart;
  }
  d->scoreCacheOf = &asrspill_ScorerScoreCache;
  return 1;
}

// A decoder's own parts of the shared answers.
template <class Decoder>
struct ModuleParts {
  TosProcessFn step;  // the frame step that message 3 installs
  TosProcessFn idle;  // the null step
  bool (*reset)(Decoder*);                 // message 3: a new search; false on failure
  int (*finish)(Decoder*, bool discard);   // message 4: 1 success, 0 failure
  bool dropOnFailedStop;                   // a failed finish takes the network with it
  int (*configure)(Decoder*, const DecoderConfig*);  // message 26: 1 success, 0 failure
  void (*report)(const Decoder*, DecoderConfig*);    // message 27
  void (*dropNetwork)(Decoder*);  // message 39: the instance frees the network right after
  void (*destroy)(Decoder*);      // everything the decoder owns
};

// Messages 3, 4, 5, 26, 27, 36, 37, 38, 39 and destroy: 1 success, 0
// failure or a message no decoder takes.
template <class Decoder>
int sharedMessage(Decoder* d, uint8_t message, TosArg data, TosArg arg, const ModuleParts<Decoder>& parts) {
  TosModule* module = &d->module;
  switch (message) {
    case kDecoderMsgStart:
      module->process = parts.step;
      return parts.reset(d) ? 1 : 0;
    case kDecoderMsgStop:
      module->process = parts.idle;
      if (parts.finish(d, arg != 0)) return 1;
      if (parts.dropOnFailedStop) parts.dropNetwork(d);
      return 0;
    case kDecoderMsgIdle:
      module->process = parts.idle;
      return 1;
    case kDecoderMsgConfigure:
      return data ? parts.configure(d, reinterpret_cast<const DecoderConfig*>(data)) : 0;
    case kDecoderMsgReportConfig:
      if (!data) return 0;
      parts.report(d, reinterpret_cast<DecoderConfig*>(data));
      return 1;
    case kDecoderMsgScoring:
      return takeScoring(d, data);
    case kDecoderMsgLookBack:
      return asrspill_DecoderToFlagQueue(module, kTosQueueMsgStartReaderWithLookBack, data);
    case kDecoderMsgStopFlags:
      return asrspill_DecoderToFlagQueue(module, kTosQueueMsgStopReader, 0);
    case kDecoderMsgReleaseNetwork:
      parts.dropNetwork(d);
      module->process = parts.idle;
      return 1;
    case kTosMsgDestroy:
      parts.destroy(d);
      tos_ModuleDestroy(module);
      return 1;
    default:
      return 0;
  }
}

// The search state the tree and graph decoders reset for a new utterance:
// no frame yet, the full window and the configured width, no offsets, no
// end-of-speech count, no failure.
template <class Decoder>
void resetWindowSearch(Decoder* d) {
  d->frame = 0xFFFFFFFFu;
  d->window = d->windowMax;
  d->width = d->configuredWidth;
  d->narrowed = 0;
  d->offset = 0;
  d->offsetTotal = 0;
  d->endCounter = 0;
  d->failed = 0;
}

// Steps 2 and 3 of a tree or graph decoder frame: while the best entry
// stays at the root in a silence frame (flag 0) the width narrows to the
// entries near the root; after it the full width and window come back. The
// window then rises by 100 a frame up to its maximum.
template <class Decoder>
void adaptWidthAndWindow(Decoder* d, uint32_t flag) {
  constexpr int64_t kWindowRise = 100;
  if (flag == 0 && d->bestNode == d->root) {
    d->width = std::min(d->configuredWidth, d->smallWidth);
    d->narrowed = d->smallWidth < d->configuredWidth;
  } else if (d->narrowed) {
    d->width = d->configuredWidth;
    d->window = d->windowMax;
    d->narrowed = 0;
  }
  d->window = int32_t(std::min<int64_t>(d->windowMax, int64_t(d->window) + kWindowRise));
}

// The start of a frame step of the tree and graph decoders: the scorer's
// cache, the frame number and the offset total advanced, and the scorer
// started on the frame's features with its flag byte (1 without a flag
// frame) and the previous frame's best score as bias, which come back.
// False when there is no frame to step.
template <class Decoder>
bool startFrame(Decoder* d, void** inputs, unsigned inputCount, uint32_t* flag, int16_t* offset) {
  if (inputCount <= kDecoderInputFeatures || !inputs[kDecoderInputFeatures] || !d->scorer) return false;
  d->cache = d->scoreCacheOf(d->scorer, &d->cacheStates);
  if (!d->cache) return false;
  d->frame += 1;
  d->offsetTotal += d->offset;
  *flag = inputs[kDecoderInputFlags] ? *static_cast<const uint8_t*>(inputs[kDecoderInputFlags]) : 1;
  *offset = d->offset;
  d->batchFrameStart(d->scorer, d->cache, static_cast<const uint8_t*>(inputs[kDecoderInputFeatures]), *flag, *offset,
                     d->frame);
  return true;
}

// The frame's entries of the reference tracks 0-2 (of `tracks` tracks, grown
// as needed): the entry before plus the reference state's score (0 for a
// state the scorer does not have) plus the frame's bias, in wrapping 32-bit
// arithmetic. False on out of memory, recorded through the decoder's
// outOfMemory.
template <class Decoder>
bool extendReferenceTracks(Decoder* d, int16_t offset, uint32_t tracks) {
  if (d->frame >= d->result.trackCapacity &&
      !asrspill_DecoderGrowTracks(d->module.context.system->heap, d->result.tracks, tracks, &d->result.trackCapacity))
    return outOfMemory(d);
  for (int i = 0; i < 3; ++i) {
    int32_t* t = d->result.tracks[i];
    const uint32_t state = d->referenceStates[i];
    const int16_t score = state < d->cacheStates ? stateScore(d, state) : int16_t(0);
    t[d->frame + 1] = int32_t(uint32_t(t[d->frame]) + uint32_t(int32_t(score)) + uint32_t(int32_t(offset)));
  }
  return true;
}

}  // namespace decodermod
