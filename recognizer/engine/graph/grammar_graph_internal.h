#pragma once
// Pieces shared by the grammar graph's sources.
#include "recognizer/engine/graph/grammar_graph.h"

namespace grgraph {

// Class nodes first, then ascending addresses, whatever the set's size.
void sortByAddress(NodeSet* set);

}  // namespace grgraph
