#pragma once
// The records the recognizer exchanges with its search decoders: the
// decoder configuration block (taken with message 26, reported with message
// 27) and the scoring interface the acoustic scorer fills and the decoders
// copy their routines from.
#include <cstdint>

extern "C" {

// Set-flag bits (word 7): which words the recognizer has set since creation.
enum : uint32_t {
  kDecoderSetAccuracy = 1,
  kDecoderSetOneStepTarget = 2,
  kDecoderSetMaxNBest = 4,
  kDecoderSetTrailingSilenceMode = 8,
  kDecoderSetMinTrailingSilence = 16,
  kDecoderSetWord5 = 32,
  kDecoderSetInitialBeam = 64,
};

typedef struct DecoderConfig {
  uint32_t accuracy;             // 0: target active count or pruning width (parameter 8)
  uint32_t oneStepTarget;        // 1: when nonzero, the word-network decoder's target for one frame step
  uint32_t maxNBest;             // 2: N-best paths (parameter 15)
  uint32_t trailingSilenceMode;  // 3: parameter 1
  uint32_t minTrailingSilence;   // 4: milliseconds (parameters 4 and 6)
  uint32_t word5;                // 5: read by no decoder
  uint32_t initialBeam;          // 6: maximum beam or score-histogram range (parameter 21)
  uint32_t setFlags;             // 7
} DecoderConfig;
static_assert(sizeof(DecoderConfig) == 32, "the decoder configuration is eight words");

// A state's score: smaller is better.
typedef int16_t (*AsrScoreStateFn)(void* scorer, uint32_t state);
// Starts a frame: the decoder's score cache, the frame's feature vector, its
// flag byte (1 when the flag frame is missing; the lazy start ignores it),
// the bias (the decoder's best score of the previous frame) and the frame
// number (0 for the first frame of an utterance).
typedef void (*AsrFrameStartFn)(void* scorer, int16_t* cache, const uint8_t* features, uint32_t flag,
                                int16_t bias, uint32_t frame);

typedef struct ScoringInterface {
  void* scorer;
  AsrScoreStateFn scoreState;
  AsrScoreStateFn scoreStateAgain;  // the same routine in this system
  AsrFrameStartFn batchFrameStart;
  AsrFrameStartFn lazyFrameStart;
  uint16_t modelKind;
} ScoringInterface;

}  // extern "C"
