#pragma once
// The child arrays of built prefix trees, shared by the tree build and the
// compact encoding: arrays of up to kTreePooledBytes come from the tree's
// pool and go back to its size-class free lists, larger ones from the heap.
#include <cstdint>

#include "recognizer/engine/networks/tree_network.h"

namespace treenodes {

// A built tree's object with its pool and no nodes; null on out of memory.
PrefixTree* newTree(HeapHandle heap, UnitSeqTable* table, uint32_t variant);
// An array of `nodes` nodes (not initialised); null on out of memory.
TreeNode* takeArray(PrefixTree* tree, uint32_t nodes);
void freeArray(PrefixTree* tree, TreeNode* array, uint32_t nodes);
// Appends one child {0, label, 0} to the node, moving its child array: the
// new child, or null (the tree's out-of-memory flag is then set).
TreeNode* growChildren(PrefixTree* tree, TreeNode* node, uint16_t label);
// The node's children and everything below them, given back.
void freeChildren(PrefixTree* tree, TreeNode* node);
inline TreeNode* children(const TreeNode* node) { return reinterpret_cast<TreeNode*>(node->link); }

}  // namespace treenodes
