#pragma once
// The grammar graph of the graph search: word nodes, each with a set of
// successor nodes; a class node also has a set of members. The graph
// decoder and the word-history store ask it which words may follow a word;
// an image form loads and saves it.
//
// Results: 0; 10 when a pointer array cannot grow; 0x8000200A when a node
// or set cannot be allocated; 270 for an index or count beyond 24 bits;
// 5416 for an image that cannot be taken.
#include <cstddef>
#include <cstdint>

#include "recognizer/framework/fastallo.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct GrammarNode GrammarNode;
typedef struct UnitNode UnitNode;

// One header word, then the items.
typedef struct NodeSet {
  uint32_t header;  // bits 0-23 item count, bit 26 sorted by address, bit 27 sorted by index
  GrammarNode* items[];
} NodeSet;

// A word node's sequence record: one header word (the item count in its low
// byte), then the items: the unit-graph nodes that end the word's
// pronunciations, one per pronunciation.
typedef struct GrammarSequence {
  uint32_t header;
  UnitNode* items[];
} GrammarSequence;

struct GrammarNode {
  uint32_t word;        // bits below
  void* second;         // class node: its member set (NodeSet*); else a sequence record or null
  NodeSet* successors;  // or null
};

enum : uint32_t {
  kGrIndexMask = 0x00FFFFFF,
  kGrRemoveBit = 1u << 24,
  kGrMemberSetFlag = 1u << 25,  // a class node whose member set came with an image
  kGrClassListBit = 1u << 26,   // a class node made through the class list
  kGrActiveBit = 1u << 28,
  kGrResultBit = 1u << 29,      // the search's: a result entry
  kGrRegisteredBit = 1u << 30,  // the search's: registered in the word-history store
  kGrClassBit = 1u << 31,
  kGrSetCountMask = 0x00FFFFFF,
  kGrSetSortedByAddress = 1u << 26,
  kGrSetSortedByIndex = 1u << 27,
  kGrSortThreshold = 16,  // smaller sets are searched one by one
  kGrMaxNodes = 0x1000000,
  kGrNoIndex = 0xFFFFFFFF,  // an image's start or end node that is not set
  kGrImageFill = 0xABABABAB,
  kGrMaxClassVisits = 64,  // class nodes a successor test follows at most
  kGrSequenceCountMask = 0xFF,
};

typedef struct PtrVector {
  HeapHandle heap;
  uint32_t count;
  uint32_t capacity;
  uint32_t step;
  void** data;
} PtrVector;

typedef struct GrammarGraph {
  HeapHandle heap;
  FastAllocPool pool;  // nodes and sets of up to 256 bytes
  GrammarNode* start;
  GrammarNode* end;
  PtrVector* results;  // filled by grgraph_CollectSuccessors
  uint32_t sequenceBytes;
  uint32_t sequenceItems;
  PtrVector* nodes;  // a node's index is its position here
} GrammarGraph;

int ptrvec_Create(HeapHandle heap, uint32_t capacity, uint32_t step, PtrVector** out);
void ptrvec_Destroy(PtrVector* vector);
// Grows by the step when full: 10 when out of memory (or with a step of 0).
int ptrvec_Push(PtrVector* vector, void* item);
uint32_t ptrvec_Count(const PtrVector* vector);
void ptrvec_Clear(PtrVector* vector);
void** ptrvec_Begin(PtrVector* vector);
void** ptrvec_End(PtrVector* vector);
void ptrvec_SetStep(PtrVector* vector, uint32_t step);
// Exactly n entries (count = capacity = n); 10 when out of memory.
int ptrvec_Resize(PtrVector* vector, uint32_t n);

QxResult grgraph_Create(HeapHandle heap, GrammarGraph** out);
void grgraph_Destroy(GrammarGraph* graph);
// A new node with the next index, active; 270 beyond 2^24 nodes.
QxResult grgraph_NewNode(GrammarGraph* graph, GrammarNode** out);
void grgraph_SetStart(GrammarGraph* graph, GrammarNode* node);
void grgraph_SetEnd(GrammarGraph* graph, GrammarNode* node);
uint32_t grgraph_NodeCount(const GrammarGraph* graph);
// Null when index >= count.
GrammarNode* grgraph_NodeAt(const GrammarGraph* graph, uint32_t index);
void grgraph_ClearActive(GrammarGraph* graph);
void grgraph_SetActive(GrammarGraph* graph);
// 1 when candidate is in the node's successor set or in the successor set
// of an active class node listed at its front (and so on through classes;
// each class node is followed once, at most kGrMaxClassVisits of them).
int grgraph_IsSuccessor(const GrammarNode* node, const GrammarNode* candidate);
// With a node: the active candidates it permits, in candidate order; without
// one: the first candidate that is the active start node. The list is the
// graph's own and lives until the next call.
int grgraph_CollectSuccessors(GrammarGraph* graph, const GrammarNode* node, GrammarNode* const* candidates,
                              uint32_t candidateCount, GrammarNode*** outList, uint32_t* outCount);

// Sets: n null items; sets of 256 bytes or less come from the node pool.
QxResult grgraph_SetAlloc(GrammarGraph* graph, uint32_t n, NodeSet** out);
void grgraph_SetFree(GrammarGraph* graph, NodeSet* set);
// Class nodes first, then the others by ascending address; only sets of 16
// items or more are sorted (bit 26), smaller ones are marked unsorted.
void grgraph_SortSet(NodeSet* set);
void grgraph_SortSetByIndex(NodeSet* set);
// n more null slots at the end or at the front; 270 beyond 2^24 - 1 items.
QxResult grgraph_SetReserve(GrammarGraph* graph, uint32_t n, int atFront, NodeSet** set);
// The node added at the end or the front, then the set sorted.
QxResult grgraph_SetAppend(GrammarGraph* graph, NodeSet** set, GrammarNode* node);
QxResult grgraph_SetPrepend(GrammarGraph* graph, NodeSet** set, GrammarNode* node);

// Drops the null items; a set left empty is freed (null).
void grgraph_SetCompact(GrammarGraph* graph, NodeSet** set);
// A copy of the set without the item at index; 0x8000200A when out of memory.
QxResult grgraph_SetRemove(GrammarGraph* graph, NodeSet** set, uint32_t index);

typedef int (*GrNodeRangeVisitor)(GrammarNode** first, GrammarNode** end, void* argument);
typedef int (*GrRemovedNodeVisitor)(GrammarNode* node, void* argument);
// Calls the visitor once over the node list from index on; its answer.
int grgraph_ForEachFrom(GrammarGraph* graph, uint32_t index, GrNodeRangeVisitor visitor, void* argument);
// Every node marked for removal (bit 24) is shown to the visitor, taken out
// of the other nodes' sets (so that no set names a freed node), freed with
// its sets, and its place in the node list cleared; the start and end nodes
// are forgotten when removed. The last visitor answer is returned.
int grgraph_RemoveMarked(GrammarGraph* graph, GrRemovedNodeVisitor visitor, void* argument);
// Closes the gaps in the node list and numbers the nodes again.
QxResult grgraph_Compact(GrammarGraph* graph);

// Replaces the word node's sequence record by one n items longer (the new
// items null, the old ones kept), keeping the graph's running totals: 270
// beyond 255 items, 0x80002007 for a class node, 0x8000200A when out of
// memory (the old record stays).
QxResult grgraph_GrowSequence(GrammarGraph* graph, GrammarNode* node, uint32_t n);
// The word node's sequence record, or null (always null for a class node).
GrammarSequence* grgraph_Sequence(const GrammarNode* node);
// Frees the word node's sequence record and takes it out of the totals.
void grgraph_SequenceFree(GrammarGraph* graph, GrammarNode* node);

// The image: u32 node count, start index, end index, byte offset of the set
// area; one flag byte per node from byte 16 (padded with 0xAA to 4 bytes);
// then node by node its successor set and its member set when present, each
// a header word and the items' indices. Every count and index is checked
// against the image's length and node count.
QxResult grgraph_Load(HeapHandle heap, const void* image, size_t size, GrammarGraph** out);
// What a merge took in: the image's start and end indices (kGrNoIndex for
// none), its start and end nodes in the graph, and its node count.
typedef struct GrGraphMergeInfo {
  uint32_t startIndex;
  uint32_t endIndex;
  GrammarNode* start;
  GrammarNode* end;
  uint32_t nodeCount;
} GrGraphMergeInfo;
// Reads an image as grgraph_Load does, its nodes appended after the graph's
// (image index i is node count + i). With a start node in the graph, the
// image's start node becomes a class node (its sequence record freed) and
// its successors are appended to the graph's start node's set (sorted from
// 16 items on); a graph without a start or end node takes the image's.
// A refused image leaves the graph as it was.
QxResult grgraph_Merge(GrammarGraph* graph, const void* image, size_t size, GrGraphMergeInfo* info);
uint32_t grgraph_ImageSize(const GrammarGraph* graph);
// Writes the image into a buffer of grgraph_ImageSize bytes; the node list
// must have no gaps.
void grgraph_WriteImage(const GrammarGraph* graph, void* buffer);
// With a null buffer only the size; 0x80002007 while removed nodes leave
// gaps in the node list (compact it first).
QxResult grgraph_Save(const GrammarGraph* graph, void* buffer, uint32_t* outSize);

}  // extern "C"
