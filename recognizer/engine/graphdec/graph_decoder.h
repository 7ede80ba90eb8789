#pragma once
// The graph decoder, module 6 of the recognizer's graph: the decoder of the
// graph search. It walks the pronunciation tree of a unit graph whose nodes
// are acoustic units, constrained by a grammar graph, and keeps separate
// copies of a tree node for different word histories (the word before).
// Word ends go into the word-history store and the backtrace ring of the
// Decoder6Network; at the start of every frame the best new word ends are
// entered again at the tree's word starts. A score window, histogram pruning
// to a maximum number of live copies and a copy limit per node keep the
// search small; completed words that beat every live copy long enough end
// the speech (event 8). Stopped with message 4 it spells the best paths out
// of the ring and hands them over with event 9.
//
// A word end of the unit graph carries its grammar node as payload; the
// grammar entries whose successors hold the grammar's end node (every entry
// without successors when there is no end node) are the result entries.
//
// The network, the language data and the scorer are borrowed. While a node
// is active its pointer leads to the decoder's node record and its label
// carries bit 15 (graph_network.h); every node is restored when the search
// is released. The decoder owns its node records and copies (a private pool),
// its active lists, its score histogram, the path list and the tracks; the
// result stays valid until the next start or the decoder's destruction.
#include <cstdint>

#include "recognizer/engine/graph/nbest.h"
#include "recognizer/engine/tos/tos.h"

extern "C" {

// Handed to the owner with event 9 (argument: the path count). The record
// begins with the path list (a copy of the decoder's own, whose paths it
// shares), so a reader of a path list can take it as one. Track t holds
// trackCapacity + 1 entries indexed by frame: entry f holds, for tracks 0-2,
// the running score of a reference state over the frames before f plus their
// offsets, and for track 3 the running offset total of the frames before f.
typedef struct Decoder6Result {
  NBestPathList paths;
  uint32_t trackCapacity;
  int32_t* tracks[4];
} Decoder6Result;

enum : uint32_t { kDecoder6OffsetTrack = 3 };

TosModule* asrspill_Decoder6Create(TosSystem* system, uint8_t id);
void asrspill_Decoder6Process(TosModule* module, void** inputs, unsigned inputCount);
int asrspill_Decoder6Init(TosModule* module);
// 1 success, 0 failure or a message it does not take.
int asrspill_Decoder6Message(TosModule* module, uint8_t message, TosArg data, TosArg arg);

}  // extern "C"
