#pragma once
// A growable node list on the grammar's heap, and the copying and taking
// apart of networks that expansion is made of.
#include "recognizer/grammar/model/grm_model.h"

namespace grm {

struct NodeList {
  GrmNode** data = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
};

bool push(GrmHandle* g, NodeList* list, GrmNode* node);
// Frees every node of the list and its array; the list becomes empty.
void freeList(GrmHandle* g, NodeList* list);
void freeNodes(GrmHandle* g, GrmNode** nodes, uint32_t count);

// Appends copies of the nodes (item and flags kept) with their successor
// structure. Successors must lie inside the copied nodes. False when out of
// memory (copies made so far stay on the list).
bool appendCopies(GrmHandle* g, NodeList* list, GrmNode* const* nodes, uint32_t count);

// Takes the node at the index out of the list and out of every successor
// list of the list's nodes, and frees it.
void cutNode(GrmHandle* g, NodeList* list, uint32_t at);

// Appends the nodes to the successors of `from`.
bool addSuccessors(GrmHandle* g, GrmNode* from, GrmNode* const* to, uint32_t count);

}  // namespace grm
