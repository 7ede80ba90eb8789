#pragma once
// Pieces shared by the unit graph's sources: child arrays and the walks.
#include "recognizer/engine/graph/unit_graph.h"

namespace ugraph {

inline uint32_t childCount(const UnitNode* n) { return n->count & kUgChildMask; }
inline bool isWordEnd(const UnitNode* n) { return (n->count & kUgWordEnd) != 0; }

// A child array of k nodes (zeroed), after a payload slot when asked; null
// when out of memory.
UnitNode* allocChildren(UnitGraph* graph, uint32_t k, bool payloadSlot);
// Gives back the node's child array as it is laid out now.
void freeChildren(UnitGraph* graph, UnitNode* node);
// Points the children's children back at the children (after an array moved).
void relink(UnitNode* children, uint32_t k);
// The node's child array one slot longer, the new child labelled (no other
// bits); null when out of memory or at 16383 children.
UnitNode* appendChild(UnitGraph* graph, UnitNode* node, uint16_t label);
// The node after n in depth-first order within top's subtree, or null.
UnitNode* nextInOrder(UnitNode* n, const UnitNode* top);

}  // namespace ugraph
