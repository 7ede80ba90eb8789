#pragma once
// The class list of a grammar graph: records that pair a class node (a node
// with bit 31 whose member set lists the words of the class) with a second
// node or none. A class node heads the successor sets of its members, so
// that a member may be followed by whatever the class node's successors
// are. The list is saved as u32 count, then per record the class node's
// index and the paired node's index (0xFFFFFFFF for none): 8 x count + 4
// bytes.
//
// Results: 0; 10 when a record cannot be allocated; 0x8000200A when a node
// or set cannot; 5416 for an image that names nodes the graph lacks or runs
// past its length; 270 when the graph holds the most nodes it can.
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/graph/grammar_graph.h"

extern "C" {

typedef struct GrammarClass {
  GrammarNode* node;    // the class node
  GrammarNode* paired;  // or null
  struct GrammarClass* next;
} GrammarClass;

typedef struct GrammarClassList {
  GrammarGraph* graph;
  GrammarClass* first;
} GrammarClassList;

// An empty list over the graph.
int grclass_Create(GrammarGraph* graph, GrammarClassList** out);
// Frees the records (the nodes are the graph's) and the list.
void grclass_Destroy(GrammarClassList* list);
// The records of a saved list, after those the list holds.
int grclass_Load(GrammarClassList* list, const void* image, size_t size);
// The same with every index moved on by `offset` (the nodes of a graph
// image merged after `offset` nodes).
int grclass_Append(GrammarClassList* list, const void* image, size_t size, uint32_t offset);
// 1 and the record when a class node's member set holds the same nodes as
// `members` and, with `second` given, its paired node's member set the same
// as `second` (without, a record without a paired node); else 0.
int grclass_Find(const GrammarClassList* list, const NodeSet* members, const NodeSet* second, GrammarClass** out);
// The record of grclass_Find, or a new one: a class node (bits 31 and 26)
// with a copy of `members`, put at the front of every member's successor
// set, and with `second` given a paired class node made alike over it.
int grclass_FindOrCreate(GrammarClassList* list, const NodeSet* members, const NodeSet* second, GrammarClass** out);
// Takes the record out of the list and frees it; its nodes stay.
void grclass_Remove(GrammarClassList* list, GrammarClass* record);
// The saved list; with a null buffer only the size.
int grclass_Write(const GrammarClassList* list, void* buffer, uint32_t* outSize);

}  // extern "C"
