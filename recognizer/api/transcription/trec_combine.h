#pragma once
// Combining two lists of alternative transcriptions into the list of their
// combinations: every transcription of the first followed by every one of
// the second, scored by the sum of both scores, in ascending order of
// score (combinations of equal score in the order they were formed: the
// second list outer, the first inner) and cut to the best N.
#include <cstdint>

#include "recognizer/framework/ptr_containers.h"
#include "recognizer/lexicon/transcription/trec.h"

extern "C" {

enum : uint32_t { kTrecAllKinds = 0xFFFF };

// A and B are PtrQueues of heap-allocated TranscriptionRecords on the shared
// heap; A receives the result and owns its records, B is only read, except
// that with A empty B's records move into A (at most maxN of them, the
// others freed), leaving B empty. Records of B whose kind shares no bit
// with the mask are skipped (kTrecAllKinds: none is); maxN 0 keeps all.
// Out of memory 0x8760200A; a push refused by a bounded A its queue's word.
// Whatever fails, no record is lost: A keeps its records (or, when the
// result was being moved in, those pushed so far) and every record made
// for the result that did not reach A is freed.
QxResult trec_CombineLists(void* queueA, void* queueB, uint32_t kindMask, uint32_t maxN);

// The index of the first record of the list (a PtrList of
// TranscriptionRecords) whose score is greater than the score, compared
// unsigned; the count when there is none.
uint32_t trec_FindInsertPos(void* list, uint32_t score);

}  // extern "C"
