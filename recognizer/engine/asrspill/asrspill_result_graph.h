#pragma once
// Result generation of the graph decoder's paths (kind 7).
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/graphdec/graph_decoder.h"

extern "C" {

// 0, 1 (no path, a path that does not fit the tracks, or event 99 failed)
// or 2 (out of memory). On failure the partly built record may already be in
// `out`. Positions are sample positions; every hypothesis ends with an item
// of the context's end word at the utterance's last position.
uint32_t asrspill_BuildGraphResult(RecognizerInstance* instance, const AsrScoreOffsets* offsets, LowLevelResult** out,
                                   const Decoder6Result* result);

}  // extern "C"
