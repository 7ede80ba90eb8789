#pragma once
// The confidence of a score against a reference over a number of frames,
// on a 0-10000 scale: a cost below the reference gives a high confidence,
// an equal cost about 5000.
#include <cstdint>

extern "C" {

// 0 when there are no frames (or a negative count).
int32_t asrspill_MapConfidence(int32_t frames, int32_t score, int32_t reference);
// One word's confidence against the first reference track (`track`, frame
// indexed): 0 for a word of no frames.
int32_t asrspill_WordConfidence(const int32_t* track, int32_t score, uint32_t start, uint32_t end);

}  // extern "C"
