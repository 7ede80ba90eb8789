#pragma once
// Result generation of the word-network decoder's paths (kind 1) and the
// empty result (kind -1), and their release.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/tree/tree_decoder.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"

extern "C" {

// A zero-filled record; 1 when memory runs out.
uint32_t asrspill_EmptyResult(RecognizerInstance* instance, LowLevelResult** out);
// 0, 1 (no path, or a path that does not fit the network) or 2 (out of
// memory). On failure the partly built record may already be in `out`.
// With `convert` set, positions become sample positions.
uint32_t asrspill_BuildWordNetResult(RecognizerInstance* instance, const AsrScoreOffsets* offsets, LowLevelResult** out,
                                     const Decoder2Result* result, uint32_t convert);
// Kind 2: the first `count` paths of the tree decoder's result; statuses as
// above (1 also for a payload that names no path of the tree).
uint32_t asrspill_BuildTreeResult(RecognizerInstance* instance, const AsrScoreOffsets* offsets, LowLevelResult** out,
                                  const Decoder4Result* result, uint32_t count);
// Offers the tree path of `payload` to the owner's candidate check as
// [start word, its words, end word]; nonzero when the check or the list failed.
int asrspill_ActCheckTreeCandidate(RecognizerInstance* instance, int32_t payload, uint32_t* accept);
// Offers one word (an entry number) to the owner's candidate check as
// [start word, word, end word]; nonzero when the check or the list failed.
int asrspill_ActCheckWordCandidate(RecognizerInstance* instance, uint32_t word, uint32_t* accept);
void asrspill_FreeResultRecord(RecognizerInstance* instance, LowLevelResult* result);
// The caller's score offsets added to the hypotheses in list order (none
// for null), then the hypotheses in order of score, those of equal scores
// keeping their order.
void asrspill_OffsetHypotheses(LowLevelResult* result, const AsrScoreOffsets* offsets);
// Frame positions of every hypothesis and item become sample positions.
void asrspill_ConvertPositions(const RecognizerInstance* instance, LowLevelResult* result);

}  // extern "C"
