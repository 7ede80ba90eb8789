#pragma once
// Result generation of the word-network decoder's paths (kind 1) and the
// empty result (kind -1), and their release.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"

extern "C" {

// A zero-filled record; 1 when memory runs out.
uint32_t asrspill_EmptyResult(RecognizerInstance* instance, LowLevelResult** out);
// 0, 1 (no path, or a path that does not fit the network) or 2 (out of
// memory). On failure the partly built record may already be in `out`.
// With `convert` set, positions become sample positions.
uint32_t asrspill_BuildWordNetResult(RecognizerInstance* instance, const AsrScoreOffsets* offsets, LowLevelResult** out,
                                     const Decoder2Result* result, uint32_t convert);
void asrspill_FreeResultRecord(RecognizerInstance* instance, LowLevelResult* result);
// Frame positions of every hypothesis and item become sample positions.
void asrspill_ConvertPositions(const RecognizerInstance* instance, LowLevelResult* result);

}  // extern "C"
