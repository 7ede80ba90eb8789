#pragma once
// The acoustic scorer, module 1 of the recognizer's graph. It has no ports
// and does nothing in the run loop: the decoders reach it through the
// scoring interface it fills on message 7. Each frame a decoder hands it the
// feature vector and the bias (its best score of the previous frame); the
// scorer turns acoustic-model states of the language data into 16-bit costs
// (smaller is better) from Gaussian mixtures with 8-bit means, combined by
// an approximate log-add. Scores are computed when asked for and kept in a
// per-frame cache of one i16 per state, 0x7F7F meaning not computed yet.
//
// The scorer owns its tables (allocated by the set-up from the language
// data, message 5), its score cache (handed to the decoders and kept across
// set-ups with the same state count), the log-add table and the mode-3
// record table. It reads the language data's bytes in place, all but the
// component means, which it copies into rows padded for vector steps.
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/tos/tos.h"

extern "C" {

typedef struct AsrScorer AsrScorer;
typedef struct LangData LangData;

// The score cache's mark of a state not computed in this frame.
constexpr int16_t kScoreNotComputed = 0x7F7F;

// The scorer's messages.
enum {
  kScorerMsgLoadGarbage = 1,     // data: saved state or null; arg: u32* offset
  kScorerMsgSaveGarbage = 2,     // data: buffer or null (size only); arg: u32* offset
  kScorerMsgGetParams = 3,       // data: u16[3] garbage penalty, second penalty, batch threshold
  kScorerMsgSetParams = 4,       // data: u16[3] as message 3
  kScorerMsgSetUp = 5,           // data: LangData
  kScorerMsgDetach = 6,          // frees every table of the set-up
  kScorerMsgInterface = 7,       // data: ScoringInterface to fill
  kScorerMsgLowerBatch = 8,      // saves the batch threshold, sets it to 3000
  kScorerMsgRestoreBatch = 9,    // restores the batch threshold
  kScorerMsgRestoreBoth = 10,    // restores both thresholds from the saved pair
  kScorerMsgZeroThresholds = 11, // saves both thresholds, sets both to 0
  kScorerMsgRecordTable = 12,    // data: byte count of the mode-3 record table (0 frees it)
  kScorerMsgReplay = 13,         // data: frame offset, or all ones for replay off
};

// Model kinds (the inventory's model-kind half-word AND 15).
enum {
  kScorerKindFullMixture = 0,
  kScorerKindBestTwo = 2,
  kScorerKindMarkedFullElseTwo = 3,
  kScorerKindBestFour = 4,
  kScorerKindMarkedFourElseTwo = 6,
};

// The module of id `id` (no inputs, no outputs); null on out of memory.
TosModule* asrspill_ScorerCreate(TosSystem* system, uint8_t id);
// 1 success, 0 failure or a message it does not take.
int asrspill_ScorerMessage(TosModule* module, uint8_t message, TosArg data, TosArg arg);

// The score of one state in the current frame, by the model kind. States
// beyond the model score the ceiling (1020 minus the bias).
int16_t asrspill_ScoreState(void* scorer, uint32_t state);
// Frame starts. `cache` is the decoder's score cache (the scorer's own, from
// asrspill_ScorerScoreCache), which receives the entry scores. The lazy start
// ignores `flag` and takes a zero `frame` as the first frame of a new
// utterance; the batch start also adapts the garbage model on frames whose
// flag byte is 0 and keeps the mode-3 record table.
void asrspill_ScorerSetFrame(void* scorer, int16_t* cache, const uint8_t* features, uint32_t flag, int16_t bias,
                             uint32_t frame);
void asrspill_ScoreBatch(void* scorer, int16_t* cache, const uint8_t* features, uint32_t flag, int16_t bias,
                         uint32_t frame);

// The bits by which the scorer's scores of `ld` are narrower than at its
// base shift of 14: chunk 0x280's addend in the CE 6 edition, 0 in the CE 5
// edition, whose scorer fixes its shift at 14. The word-network decoder
// narrows its beams by the same bits, so that they stay in the scores' scale.
uint32_t asrspill_ScorerShiftAddend(const LangData* ld);

// The score-cache accessor: the scorer's score cache (null before a set-up)
// and, when `stateCount` is given, its number of states.
typedef int16_t* (*AsrScoreCacheFn)(void* scorer, uint32_t* stateCount);
int16_t* asrspill_ScorerScoreCache(void* scorer, uint32_t* stateCount);
// The offset accessor: the bias subtracted from every score of the current frame.
typedef int16_t (*AsrFrameOffsetFn)(void* scorer);
int16_t asrspill_ScorerFrameOffset(void* scorer);

}  // extern "C"
