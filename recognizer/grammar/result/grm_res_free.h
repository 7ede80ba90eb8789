#pragma once
// Freeing an utterance with its items and their entries.
#include "recognizer/grammar/result/grm_result.h"

namespace grm {

void freeUtterance(HeapHandle heap, GrmUtterance* utterance);

}  // namespace grm
