#pragma once
// The segmenter, module 3 of the recognizer's graph: it cuts an utterance
// into acoustic labels without a grammar. A free loop runs over every
// distinct model state of the language data's units plus a silence label;
// segment records remember where the best path changed label. At its stop
// it posts the label sequence with event 3.
//
// Inputs, as the recognizer's connection rows wire them: 0 the feature
// queue (frames of parameter 1 bytes, later the language data's feature
// size), 1 the flag queue (one byte per frame). The feature frame drives the
// step and the scorer's frame start; the flag byte only sets the silence
// label's bonus.
//
// Parameter rows (module 3): 1 feature bytes (24), 2 maximum length in
// units of 100 frames (0: none), 3 segment block bytes (1500, held to
// 200..65000), 4 label-change cost (120), 5 cost of leaving silence (900).
// Scores are held at or below 32767 - max(cost 4, cost 5).
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

enum {
  kSegmenterMsgStart = 1,        // reset the labels and segments, install the step
  kSegmenterMsgStop = 2,         // -, skip flag: idle; unless the flag is set, the result step
  kSegmenterMsgIdle = 3,         // install the null step
  kSegmenterMsgBlocks = 5,       // free the segment blocks, make the first one
  kSegmenterMsgSetCosts = 6,     // const int16_t[2]: cost of leaving silence, label-change cost
  kSegmenterMsgGetCosts = 7,     // int16_t[2] to fill, in the same order
  kSegmenterMsgLangData = 8,     // LangData: the labels, the silence state, the feature size
  kSegmenterMsgScoring = 9,      // ScoringInterface
};

enum {
  kSegmenterParamFeatureBytes = 1,
  kSegmenterParamMaxLength = 2,
  kSegmenterParamBlockBytes = 3,
  kSegmenterParamChangeCost = 4,
  kSegmenterParamLeaveSilenceCost = 5,
};

// Events the segmenter posts.
enum {
  kSegmenterEventTooLong = 1,     // data: the frame count
  kSegmenterEventStepFailed = 2,  // after error 119
  kSegmenterEventLabels = 3,      // data: SegmenterLabels (freed after the post); arg: 1
};

enum {
  kSegmenterErrorPostFailed = 1,
  kSegmenterErrorPostNoMemory = 2,
  kSegmenterErrorOutOfMemory = 113,
  kSegmenterErrorStepFailed = 119,
  kSegmenterMaxLabels = 30000,
  kSegmenterMinSilence = 10,   // frames: a shorter silence is no pause
  kSegmenterMaxCopies = 6,     // copies of one label segment's label at most
};

// The result posted with event 3.
typedef struct SegmenterLabels {
  int32_t silenceFrames;  // frames in the kept silence segments
  uint32_t count;
  uint16_t labels[];  // in time order: model states, the pause label for a kept silence
} SegmenterLabels;

TosModule* asrspill_SegmenterCreate(TosSystem* system, uint8_t id);
// 1 success, 0 failure or a message it does not take.
int asrspill_SegmenterMessage(TosModule* module, uint8_t message, TosArg data, TosArg arg);

}  // extern "C"
