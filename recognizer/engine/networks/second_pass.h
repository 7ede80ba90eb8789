#pragma once
// The second-pass word network: the word sequences of the first pass's
// N-best paths merged into a small lattice, each word expanded with the
// real first and last units of its neighbours as cross-word context, laid
// out as a word network of kind 0 in the instance's second-pass slot, with
// the map from its entries back to the first-pass entries.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill_instance.h"
#include "recognizer/engine/graph/unit_graph.h"

extern "C" {

// From the first pass's result kept with the second-pass request (the
// word-network decoder's result record): 0, or 1 with nothing left built
// (the out-of-memory flag set where memory ran out).
uint32_t asrspill_BuildSecondPassWords(RecognizerInstance* instance);
// The same from the tree decoder's result kept with the request (its
// accepted paths, their count the request's argument), each path framed by
// the context's start and end entries.
uint32_t asrspill_BuildSecondPassTree(RecognizerInstance* instance);
// From the graph decoder's result kept with the second-pass request: a
// record that begins with its path list (NBestPathList), each word's
// reference a GrammarNode of the graph network's grammar graph. Every path
// is closed by one more word, the grammar's end node spoken with the start
// node's pronunciations. 0, or 1 with nothing left built: without a graph
// network (or its unit graph or grammar graph), without paths, or with a
// word that is not a word node of the grammar or has no pronunciation.
uint32_t asrspill_BuildSecondPassGraph(RecognizerInstance* instance);

// What asrspill_GraphWordUnits reads back.
enum : uint32_t { kGraphWordPhonemes = 1, kGraphWordStates = 2 };
// The units of the word whose pronunciation ends at `node`, gathered up
// the parents to the word's first node (count bit 15): its phonemes (the
// labels' tags) when the node's label comes from a unit key, else every
// node's literal states. They stay in the graph's scratch buffer until the
// next call. 0; 1 for a walk that does not reach a word start inside the
// graph or meets a label outside its table; 2 out of memory.
uint32_t asrspill_GraphWordUnits(UnitGraph* graph, const UnitNode* node, const uint16_t** units, uint32_t* count,
                                 uint32_t* kind);

// The word-network decoder's one-step target for the second-pass network;
// with `activeOnly`, only entries set in its bitmap and their set
// successors count. 5 for a wrong instance.
uint32_t asrspill_EstimateSecondPassAccuracy(const RecognizerInstance* instance, uint32_t activeOnly);
void asrspill_ReleaseSecondPass(RecognizerInstance* instance);

}  // extern "C"
