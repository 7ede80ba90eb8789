#pragma once
// Pieces shared by the grammar graph's sources.
#include "recognizer/engine/graph/grammar_graph.h"

namespace grgraph {

// Class nodes first, then ascending addresses, whatever the set's size.
void sortByAddress(NodeSet* set);
// Frees the node with its sets and sequence record and gives its record back
// (its place in the node list is the caller's).
void freeNode(GrammarGraph* graph, GrammarNode* node);

}  // namespace grgraph
