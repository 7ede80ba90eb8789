#pragma once
// The graph network of the word-conditioned graph search: the unit graph and
// the grammar graph a context carries in its setting words 0 and 6, with the
// stores the graph decoder fills while it walks them (the backtrace ring of
// its word ends, the history node store and the word-history store over the
// grammar). Built when a graph-search context is installed, freed with the
// other first-pass networks.
//
// Ownership: the two graphs belong to whoever made the context; the network
// record, the ring and the two stores belong to the instance.
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill_instance.h"
#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/graph/backtrace_ring.h"
#include "recognizer/engine/graph/grammar_graph.h"
#include "recognizer/engine/graph/history_node_store.h"
#include "recognizer/engine/graph/unit_graph.h"
#include "recognizer/engine/graph/word_history.h"

extern "C" {

// The setting words of a context that carry the graphs.
enum : uint32_t { kGraphSettingUnitGraph = 0, kGraphSettingGrammarGraph = 6 };

struct Decoder6Network {
  UnitGraph* unitGraph;         // setting word 0
  BacktraceRing* ring;          // word ends: BtWordEnd payloads (grammar entry, score)
  HistoryNodeStore* nodes;      // the second backtrace structure
  WordHistoryStore* history;    // word histories over the grammar graph
  GrammarGraph* grammar;        // setting word 6
  int16_t activationPenalty;    // the instance's at build time
};

// Builds the graph network of the context into the instance: 0, or 1 when
// the context lacks either graph, a graph has no root, start node or label
// table, or an allocation fails (then the instance's out-of-memory flag is
// set). A failed build leaves nothing behind and the slot null.
uint32_t asrspill_BuildGraphNetwork(RecognizerInstance* instance, const CtxContextHandle* context);
// Frees the instance's graph network (nothing when there is none).
void asrspill_ReleaseGraphNetwork(RecognizerInstance* instance);

// While the graph decoder holds a node (label bit 15), the node's pointer
// leads to the decoder's record, whose word kGraphAttachedChildren (a
// pointer-sized word) holds the child array.
enum : uint32_t { kGraphAttachedChildren = 3, kGraphLabelAttached = 0x8000 };
UnitNode* asrspill_GraphChildren(const UnitNode* node);

// The accuracy target (parameter 8) the unit graph suggests: the weight of
// its widest branchings within a horizon of 12 states, each node counted by
// the length of its label's sequence; 135 without a graph network.
uint32_t asrspill_EstimateGraphAccuracy(const RecognizerInstance* instance);
// The parts of the estimate: the weight below a node within r states, and
// the best weight of the widest branchings at or below it.
uint32_t asrspill_GraphSubtreeWeight(const UnitGraph* graph, const UnitNode* node, uint32_t r);
uint32_t asrspill_GraphWeightScan(const UnitGraph* graph, const UnitNode* node, uint32_t best, uint32_t widest);

}  // extern "C"
