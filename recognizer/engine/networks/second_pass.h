#pragma once
// The second-pass word network: the word sequences of the first pass's
// N-best paths merged into a small lattice, each word expanded with the
// real first and last units of its neighbours as cross-word context, laid
// out as a word network of kind 0 in the instance's second-pass slot, with
// the map from its entries back to the first-pass entries.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill_instance.h"

extern "C" {

// From the first pass's result kept with the second-pass request (the
// word-network decoder's result record): 0, or 1 with nothing left built
// (the out-of-memory flag set where memory ran out).
uint32_t asrspill_BuildSecondPassWords(RecognizerInstance* instance);
// The same from the tree decoder's result kept with the request (its
// accepted paths, their count the request's argument), each path framed by
// the context's start and end entries.
uint32_t asrspill_BuildSecondPassTree(RecognizerInstance* instance);
// The word-network decoder's one-step target for the second-pass network;
// with `activeOnly`, only entries set in its bitmap and their set
// successors count. 5 for a wrong instance.
uint32_t asrspill_EstimateSecondPassAccuracy(const RecognizerInstance* instance, uint32_t activeOnly);
void asrspill_ReleaseSecondPass(RecognizerInstance* instance);

}  // extern "C"
