#pragma once
// The tree decoder, module 4 of the recognizer's graph: recognizes one word
// path out of a list by a frame-synchronous Viterbi search over the prefix
// tree of a TreeNetwork. Each frame it takes one feature vector (input 1)
// and its flag byte (input 0), has the acoustic scorer score the states its
// nodes need, and moves the scores of every reached node along the node's
// left-to-right states and into its children. A score window and histogram
// pruning to a maximum number of active nodes keep the search small; a best
// node that stays in a leaf long enough ends the speech (event 8). Stopped
// with message 4 it offers the best complete paths to the owner (event 13)
// and hands the accepted ones over, best first, with event 9.
//
// The network, the language data and the scorer are borrowed. The decoder
// owns its node instances (system frame pool, attached to the tree's nodes
// through prefixtree_Attach), its active list, its score histogram, the
// result array and the reference tracks; the result stays valid until the
// next stop or the decoder's destruction.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

// One complete path: the leaf's payload (an entry number, or -1 - i for
// word-end entry i) and its absolute score.
typedef struct TreeResultEntry {
  int32_t payload;
  int32_t score;
} TreeResultEntry;
static_assert(sizeof(TreeResultEntry) == 8, "result entries are 8 bytes");

// Handed to the owner with event 9 (whose argument is the number of
// accepted paths, at the front of `entries`). Track t holds trackCapacity + 1
// entries: entry f + 1 is entry f plus frame f's offset plus the reference
// state's score in frame f.
typedef struct Decoder4Result {
  TreeResultEntry* entries;  // room for 3 x the N-best capacity
  uint32_t trackCapacity;
  int32_t* tracks[3];
} Decoder4Result;

// The module of `id` with its two inputs; null on out of memory.
TosModule* asrspill_Decoder4Create(TosSystem* system, uint8_t id);
void asrspill_Decoder4Process(TosModule* module, void** inputs, unsigned inputCount);
int asrspill_Decoder4Init(TosModule* module);
// 1 success, 0 failure or a message it does not take.
int asrspill_Decoder4Message(TosModule* module, uint8_t message, TosArg data, TosArg arg);

}  // extern "C"
