#pragma once
// What the search decoders (module types 2, 4 and 6) share with the
// recognizer's state machine besides the records of decoder_protocol.h: the
// messages they take, the events they post, their ports and parameter rows,
// and the one rule by which times become frame counts.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

// Messages of the decoders (data, argument in the comments).
enum {
  kDecoderMsgStart = 3,            // reset the search, install the step
  kDecoderMsgStop = 4,             // -, discard flag: finish; event 9 or 10
  kDecoderMsgIdle = 5,             // install the null step
  kDecoderMsgConfigure = 26,       // DecoderConfig to take
  kDecoderMsgReportConfig = 27,    // DecoderConfig to fill
  kDecoderMsgSetActive = 28,       // list of entry ids, signed count
  kDecoderMsgGetActive = 29,       // out pointer, out count
  kDecoderMsgDeactivate = 30,      // list, count
  kDecoderMsgLangData = 34,        // LangData
  kDecoderMsgNetwork = 35,         // network record
  kDecoderMsgScoring = 36,         // ScoringInterface
  kDecoderMsgLookBack = 37,        // number of frames: queue message 7 to input 0
  kDecoderMsgStopFlags = 38,       // queue message 6 to input 0
  kDecoderMsgReleaseNetwork = 39,  // let go of the network
};

// Events the decoders post, with the decoder as context.
enum {
  kDecoderEventEndOfSpeech = 8,  // data: frame number
  kDecoderEventResult = 9,       // data: the result record; arg: number of results (types 4, 6) or 0
  kDecoderEventNoResult = 10,    // arg: 1 when discarded
  kDecoderEventCandidate = 13,   // data: the candidate; arg: address of the accept word
  kDecoderEventStepFailed = 11,  // posted by type 2 after a failed frame step
};

// Errors a decoder records under its id.
enum { kDecoderErrorOutOfMemory = 113, kDecoderErrorStepFailed = 119 };

// Input ports: the flag queue (one byte per frame), the feature queue.
enum { kDecoderInputFlags = 0, kDecoderInputFeatures = 1, kDecoderInputCount = 2 };

// Parameter rows the decoders read under their module id.
enum {
  kDecoderParamMinTrailingSilence = 6,  // units of 10 milliseconds
  kDecoderParamMaxNBest = 7,
  kDecoderParamTarget = 9,         // type 2: active tokens; types 4, 6: pruning width
  kDecoderParamBeamGain = 10,      // type 2: percent
  kDecoderParamMaxBeam = 11,       // type 2; types 4, 6: score-histogram range
  kDecoderParamPruningOffset = 14,
  kDecoderParamFeatureBytes = 15,
};

// Sample rate and frame shift until the language data gives its own.
enum { kDecoderDefaultRate = 11000, kDecoderDefaultShift = 110 };

// Milliseconds as frames: (ms x rate / 1000) / shift, integer divisions in
// that order, the product taken in 64 bits; a shift of 0 gives 0 frames and
// counts beyond 32 bits are held at the largest.
uint32_t asrspill_MillisecondsToFrames(uint32_t milliseconds, uint32_t sampleRate, uint32_t frameShift);

// Messages 37 and 38: queues `message` (with the count) to the queue of the
// decoder's flag input. 1, or 0 without a queue or when it refuses.
int asrspill_DecoderToFlagQueue(TosModule* decoder, uint8_t message, TosArg count);
// Message 34: the feature input takes the language data's feature size and
// resets its queue to it when the size changed. 1, or 0 for a size beyond 16 bits.
int asrspill_DecoderFeatureBytes(TosModule* decoder, uint32_t bytes);

// Grows each of `count` frame-indexed tracks by 150 frames (room for
// capacity + 1 entries; a new track starts with entry 0 = 0). 1, or 0 on out
// of memory (the capacity is then unchanged).
int asrspill_DecoderGrowTracks(HeapHandle heap, int32_t** tracks, uint32_t count, uint32_t* capacity);

}  // extern "C"
