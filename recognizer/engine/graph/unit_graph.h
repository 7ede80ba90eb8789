#pragma once
// The unit graph: a pronunciation tree whose nodes know their parent, so
// that a path can be followed back to the start of its word. The graph
// decoder walks it; a word's units are read back through the parents. This
// module builds it (adding the units of a word below the root, marking word
// ends), frees it, and writes and loads its compact image.
//
// Results: 0, 0x8000200A out of memory, 5416 for an image or graph that does
// not fit (bad counts, labels or context units).
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/networks/seqtab.h"
#include "recognizer/framework/fastallo.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct UnitNode UnitNode;

// A node with children points to their array (contiguous nodes), which a
// word end with children has one payload slot before; a word end without
// children keeps its payload in the pointer.
struct UnitNode {
  void* pointer;
  uint16_t label;  // a UnitSeqTable id; bit 15 is the decoder's while the node is active
  uint16_t count;  // bits 0-13 children, bit 14 word end, bit 15 word start
  UnitNode* parent;
};

enum : uint32_t {
  kUgChildMask = 0x3FFF,
  kUgWordEnd = 0x4000,
  kUgWordStart = 0x8000,
  kUgLabelMask = 0x7FFF,
  kUgSingleCode = 0x8000,  // an image code of one u16: a node with one child, not a word end
  kUgNewHeaderMark = 0xFFFF,
  kUgKindPhonetic = 1,
  kUgMaxPosition = 255,
};

typedef struct UnitGraph {
  UnitNode* root;
  UnitSeqTable* table;  // the labels
  FastAllocPool pool;   // child arrays of up to 256 bytes
  HeapHandle heap;
  uint32_t variant;
  uint8_t startUnit;    // the start-context unit
  uint8_t defaultUnit;  // the default-context unit
  uint16_t rootLabel;
  uint32_t maxDepth;
  uint32_t scratchSize;  // the largest depth a word reached when it was added
  void* scratch;         // the word-unit reader's, made on first use
  uint32_t scratchBytes;  // the scratch buffer's size
  uint32_t wordEnds;
  uint32_t nodeCount;  // the root included
  uint8_t contextA, contextB, contextC, contextCount;
  uint8_t rootNotOwned;
} UnitGraph;

typedef struct UgAddInfo {
  uint8_t position;  // of the word's first node among its siblings, at most 255
  uint8_t newNodes;  // 1 when nodes were added
} UgAddInfo;

typedef int (*UgWordEndVisitor)(UnitNode* node, void* argument);

QxResult ugraph_Create(HeapHandle heap, uint32_t variant, UnitSeqTable* table, uint8_t rootUnit,
                       uint8_t defaultUnit, uint8_t startUnit, UnitGraph** out);
// The context flags of a variant.
void ugraph_SetVariant(UnitGraph* graph, uint32_t variant);
// Adds a word's units below the root: phonetic units become unit keys by the
// variant's context rule; other kinds are literal states in groups of two.
QxResult ugraph_AddUnits(UnitGraph* graph, const uint16_t* units, uint32_t count, uint32_t kind,
                         UgAddInfo* info, UnitNode** outLast);
QxResult ugraph_AddUnitsSimple(UnitGraph* graph, const uint16_t* units, uint32_t count, uint32_t kind,
                               UnitNode** outLast);
// Marks the node as a word end with its payload (a node already marked
// keeps its one mark and takes the new payload). Its children move into a
// block with the payload slot in front: *outMoved (when given) gets their
// new array, or null when they did not move.
QxResult ugraph_SetWordEnd(UnitGraph* graph, UnitNode* node, uintptr_t payload, UnitNode** outMoved);
QxResult ugraph_SetWordEndSimple(UnitGraph* graph, UnitNode* node, uintptr_t payload);
// Makes room for n more children at the end of the node's array (zeroed,
// their parent the node), in a block with the payload slot when the node is
// or, with `asWordEnd`, becomes a word end (a new mark keeps payload 0):
// 0, 0x8000200A, or 5416 beyond 16383 children.
QxResult ugraph_ReserveChildren(UnitGraph* graph, UnitNode* node, uint32_t n, int asWordEnd);
// Removes the mark and the payload; a chain of single-child nodes that then
// leads nowhere is pruned back to the word start.
QxResult ugraph_ClearWordEnd(UnitGraph* graph, UnitNode* node);
uintptr_t ugraph_Payload(const UnitNode* node);
UnitNode* ugraph_Children(const UnitNode* node);
// Returns the subtree's child arrays; the node keeps its word-end mark.
void ugraph_FreeChildren(UnitGraph* graph, UnitNode* node);
void ugraph_Destroy(UnitGraph* graph);
// Calls the visitor for every word end below and at node, depth first,
// stopping at the first nonzero answer (which is returned).
int ugraph_VisitWordEnds(UnitNode* node, UgWordEndVisitor visitor, void* argument);
// The same from the graph's root.
int ugraph_VisitWordEndsFrom(UnitGraph* graph, UgWordEndVisitor visitor, void* argument);

// Where a merge records its word ends: entry i of `nodes` and `positions`
// (`capacity` of each) takes the word end numbered i (its depth-first place
// among the image's word ends) and its position among its siblings (at most
// 255); `report`, when set, is shown every word end fixed.
typedef struct UgFixTables {
  UnitNode** nodes;
  uint8_t* positions;
  uint32_t capacity;
  UgWordEndVisitor report;
  void* argument;
} UgFixTables;
// Points the node's children back at it; a word end is reported and, with
// a pending number below the tables' capacity, recorded there. The
// report's answer, else 0.
int ugraph_FixNode(UnitGraph* graph, UnitNode* node, uint32_t pending, const UgFixTables* tables);

// The word ends a merge reached, in the image's depth-first order, and their
// positions among their siblings; heap arrays of the graph's heap that
// ugraph_FreeMerged gives back.
typedef struct UgMerged {
  UnitNode** nodes;
  uint8_t* positions;
  uint32_t count;
} UgMerged;
// Adds an image's paths to the graph after ugraph_CheckCompatible: its
// labels (checked against the graph's table) join the children of the same
// label, the others become new last children; the image's word ends mark
// their nodes (a new mark with payload 0). A refused image leaves the graph
// as it was; memory that runs out on the way leaves the paths merged so far.
QxResult ugraph_Merge(UnitGraph* graph, const void* image, size_t size, UgMerged* out);
void ugraph_FreeMerged(UnitGraph* graph, UgMerged* merged);

// The compact image: {u16 variant, u16 start-context unit, u16 default-context
// unit, u16 0xFFFF, u32 word-end count, u16 root label, u16 root count}, then
// the other nodes depth first: one u16 label | 0x8000 for a node with one
// child that is not a word end, else u16 label and u16 count. An old image
// lacks the 0xFFFF word and the word-end count. The payloads, when asked
// for, come in depth-first order of the word ends.
QxResult ugraph_WriteImage(const UnitGraph* graph, void* buffer, uint32_t* outSize, uintptr_t* payloads);
// Word ends loaded carry payload 0. Labels must lie in the table.
QxResult ugraph_Load(HeapHandle heap, const void* image, size_t size, UnitSeqTable* table, UnitGraph** out);
// 5416 unless the image's variant and both context units are the graph's.
QxResult ugraph_CheckCompatible(const UnitGraph* graph, const void* image, size_t size);

}  // extern "C"
