#pragma once
// The two-pass mode (mode 3): after the first pass over the word network,
// the stretches where the top hypotheses place words are decoded again, one
// at a time, over a word loop (the mode-3 view: every activatable entry a
// start and an end, no successors), and the competing words' scores become
// posterior costs. The result has one hypothesis: the first pass's leading
// and closing items around one item per group of overlapping stretches,
// each carrying its competing words as alternatives, lowest cost first. An
// alternative's confidence field holds its posterior cost (about -868 x
// ln p: 0 for a certain word, 6000 for one without weight).
//
// Positions inside the driver are frames; the stored result stays with the
// instance (result kind 3) until the next recognition starts, and
// asrspill_CopyTwoPassResult hands out copies in sample positions.
//
// The CE 5 edition's driver keeps the first pass's best hypothesis and
// decodes each of its inner words again; the word's alternatives are the
// competing paths in the decoder's order, with confidences computed in
// floating point (asrspill_TwoPassConfidences). The stretches, posterior
// costs and merging below are the CE 6 edition's only.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill.h"

extern "C" {

// A stretch of frames [start, end) where one of the top hypotheses places a word.
typedef struct AsrSegment {
  uint32_t start;
  uint32_t end;
  int32_t hypothesis;  // index in the first pass's list
} AsrSegment;
static_assert(sizeof(AsrSegment) == 12, "a segment is three words");

// Segments that overlap, decoded into one item of the result.
typedef struct AsrSegmentGroup {
  AsrSegment* segments;  // room for every segment of the utterance
  uint32_t count;
  uint32_t earliestEnd;
} AsrSegmentGroup;

// CE 5 edition: the confidences of the `count` alternatives of one word
// from their scores, in their order: w_i = e^(0.001 (m - s_i)) (m the
// smallest score, unsigned, the difference signed) in single precision,
// p_i = w_i / (sum of the w_i), confidence (int)(0.5 - 868.589 ln p_i) while
// p_i > 0.001, else 6000. `weights` has room for `count` values.
void asrspill_TwoPassConfidences(AsrAlternative* entries, uint32_t count, float* weights);

// The driver: the stored first-pass paths in, the two-pass result stored
// as kind 3. 0, or 1 when a step failed (the recorded error tells which;
// the partial result is then freed and no result is pending).
uint32_t asrspill_PostProcessTwoPass(RecognizerInstance* instance);

// The groups of `result` (frames): 0 with *groups null and *count 0 when
// nothing is long enough, 2 when memory runs out (no groups).
uint32_t asrspill_SegmentGroupsFromNBest(RecognizerInstance* instance, const LowLevelResult* result,
                                         AsrSegmentGroup** groups, uint32_t* count);
void asrspill_FreeGroups(RecognizerInstance* instance, AsrSegmentGroup* groups, uint32_t count);

// Re-decodes stored frames [start, end) over the network the decoder holds;
// the decoder's result lands in the instance's N-best record. 0 or 1.
uint32_t asrspill_DecodeSegment(RecognizerInstance* instance, uint32_t start, uint32_t end);

// Q15 e^(-difference / 1000) for difference >= 0 (0 from 32768 on).
uint32_t asrspill_ExpWeight(uint32_t difference);

// The posterior costs of `count` competing words (count at most 100):
// scores[i] the score of word i's first path element, `reference` the lower
// of the best score and the background's, `background` the background's.
// Fills weights[i] and records[i].confidence (the cost).
void asrspill_PosteriorCosts(const int32_t* scores, uint32_t count, int32_t reference, int32_t background,
                             uint32_t* weights, AsrAlternative* records);

// Makes neighbouring inner items meet where they overlap: the smaller move wins.
void asrspill_FixItemOverlaps(AsrHypothesis* hypothesis);

// The stored two-pass result copied for the owner, positions in samples,
// offsets applied and the hypotheses sorted by score.
uint32_t asrspill_CopyTwoPassResult(RecognizerInstance* instance, const AsrScoreOffsets* offsets,
                                    LowLevelResult** out, const LowLevelResult* stored);

}  // extern "C"
