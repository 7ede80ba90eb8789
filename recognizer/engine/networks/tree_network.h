#pragma once
// The prefix-tree network of the tree decoder: the word paths of a compiled
// context folded into one tree whose nodes stand for context-dependent units
// (labels are ids of the tree's unit-sequence table) and whose leaves name the
// words of their path. The tree is built from the installed context (with an
// activation list, which rebuilds it), loaded from a network image, or taken
// prebuilt.
//
// Two node forms share one reading interface (prefixtree_ below):
// - built trees hold host records (`TreeNode`): the link word is a host
//   pointer to the child array, or a leaf's payload;
// - image-backed trees read the 8-byte records of the caller's network image
//   in place (`TreeImageNode`) and never write to it: links stay child
//   indices (or relocated 32-bit addresses, turned back into indices when
//   read), and the records the decoder attaches to nodes live in a side
//   table of one slot per node.
//
// Ownership: a built tree owns its node pool, its heap child arrays and its
// word-end list; an image-backed tree owns only its object and the side
// table (nodes and word-end list are the image's). The `TreeNetwork` holder
// owns tree and table unless marked otherwise (the prebuilt tree of mode 8).
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/asrspill/asrspill_instance.h"
#include "recognizer/engine/networks/seqtab.h"
#include "recognizer/framework/fastallo.h"

extern "C" {

enum : uint32_t {
  kTreePathTooLong = 5416,
  kTreeBadEnds = 5398,
  kTreeNoTree = 13,
  kTreeVariantPrebuilt = 3,
  kTreeNoNetwork = 18,
  kTreeSizeMismatch = 21,
};

// Count word: bits 0-14 children, bit 15 "indirect" (a record is attached).
enum : uint16_t { kTreeChildMask = 0x7FFF, kTreeIndirect = 0x8000 };

// A node of a built tree. With children, `link` is the child array; a leaf's
// link is its payload (entry number, or -1 - i for word-end entry i). While
// kTreeIndirect is set the link leads to an attached record whose first word
// holds what the link held.
typedef struct TreeNode {
  uintptr_t link;
  uint16_t label;
  uint16_t count;
} TreeNode;

// A node record of a network image: link = index of the first child counted
// from the root record (or a relocated address), or the leaf's payload.
typedef struct TreeImageNode {
  uint32_t link;
  uint16_t label;
  uint16_t count;
} TreeImageNode;
static_assert(sizeof(TreeImageNode) == 8, "image node records are 8 bytes");

struct WordEndEntry {
  uint32_t word;      // entry number of the word
  int32_t previous;   // index of the entry of the word before it, or -1
};
static_assert(sizeof(WordEndEntry) == 8, "word-end entries are 8 bytes");

typedef struct PrefixTree {
  FastAllocPool pool;  // nodes and child arrays of up to kTreePooledBytes
  HeapHandle heap;
  TreeNode* root;      // built trees
  UnitSeqTable* table;
  uint32_t imageBacked;
  uint16_t pauseUnit;
  uint16_t neutralUnit;
  uint8_t innerContext;
  uint8_t headContext;
  uint16_t rootLabel;
  uint32_t variant;
  const WordEndEntry* wordEnds;
  uint32_t wordEndCapacity;
  uint32_t wordEndCount;
  uint32_t maxPathLength;
  uint32_t outOfMemory;
  void* extra;  // freed at destruction when set
  // Image-backed trees: the records in the image, the relocation base of
  // their links (links of nodes with children are (link - base) >> shift),
  // and one slot per node for the decoder's records.
  const TreeImageNode* imageNodes;
  uint32_t nodeCount;
  uint32_t linkBase;
  uint32_t linkShift;
  void** instances;
} PrefixTree;

// The deepest tree built or loaded: the walks over a tree recurse per level.
// A build that would go deeper fails as a path too long.
constexpr uint32_t kTreeMaxDepth = 16384;

// Child arrays up to this size come from the tree's pool, larger ones from the heap.
constexpr size_t kTreePooledBytes = 4 * kFastAllocMaxWords;

struct TreeNetwork {
  UnitSeqTable* table;
  PrefixTree* tree;
  uint32_t tableNotOwned;
  uint32_t treeNotOwned;
};

// --- Reading either node form. A node is a `const void*`: a TreeNode of a
// built tree or a TreeImageNode of an image-backed one.

inline const void* prefixtree_Root(const PrefixTree* t) {
  return t->imageBacked ? static_cast<const void*>(t->imageNodes) : static_cast<const void*>(t->root);
}
inline uint32_t prefixtree_ChildCount(const PrefixTree* t, const void* node) {
  return (t->imageBacked ? static_cast<const TreeImageNode*>(node)->count : static_cast<const TreeNode*>(node)->count) &
         kTreeChildMask;
}
inline uint16_t prefixtree_Label(const PrefixTree* t, const void* node) {
  return t->imageBacked ? static_cast<const TreeImageNode*>(node)->label : static_cast<const TreeNode*>(node)->label;
}
// A built node's link, through an attached record.
inline uintptr_t prefixtree_BuiltLink(const TreeNode* n) {
  return (n->count & kTreeIndirect) ? *reinterpret_cast<const uintptr_t*>(n->link) : n->link;
}
inline uint32_t prefixtree_NodeIndex(const PrefixTree* t, const void* node) {
  return uint32_t(static_cast<const TreeImageNode*>(node) - t->imageNodes);
}
inline const void* prefixtree_Child(const PrefixTree* t, const void* node, uint32_t i) {
  if (t->imageBacked) {
    const uint32_t first = (static_cast<const TreeImageNode*>(node)->link - t->linkBase) >> t->linkShift;
    return t->imageNodes + first + i;
  }
  return reinterpret_cast<const TreeNode*>(prefixtree_BuiltLink(static_cast<const TreeNode*>(node))) + i;
}
// A leaf's payload: 0 or more an entry number, below 0 -1 - (word-end index).
inline int32_t prefixtree_Payload(const PrefixTree* t, const void* node) {
  if (t->imageBacked) return int32_t(static_cast<const TreeImageNode*>(node)->link);
  return int32_t(intptr_t(prefixtree_BuiltLink(static_cast<const TreeNode*>(node))));
}

// The decoder's record of a node, or null. A record's first word
// (uintptr_t) keeps the node's link while it is attached.
inline void* prefixtree_Instance(const PrefixTree* t, const void* node) {
  if (t->imageBacked) return t->instances[prefixtree_NodeIndex(t, node)];
  const TreeNode* n = static_cast<const TreeNode*>(node);
  return (n->count & kTreeIndirect) ? reinterpret_cast<void*>(n->link) : nullptr;
}
void prefixtree_Attach(PrefixTree* tree, const void* node, void* record);
void prefixtree_Detach(PrefixTree* tree, const void* node);

// --- Construction (results: 0, or 1 for failure unless said otherwise).

uint32_t asrspill_SetupTreeNetwork(RecognizerInstance* instance, const ContextImageAccessor* image,
                                   const void* networkImage, size_t networkImageBytes);
uint32_t asrspill_BuildTreeNetwork(RecognizerInstance* instance, const ContextImageAccessor* image,
                                   const uint32_t* entries, uint32_t entryCount);
uint32_t asrspill_CheckTreeEnds(const ContextImageAccessor* image, uint32_t startEntry, uint32_t endEntry);
// 1 when the entry is active and reaches, through active successors, an
// entry without successors, clearing the bits of the entries it walks that
// reach none (the entry's own included). Every entry is walked once, so
// cycles end; `scratch` holds 13 bytes per entry.
uint32_t asrspill_PruneDeadEntries(const uint32_t* successors, uint32_t entryCount, uint32_t entry,
                                   uint8_t* bitmap, uint8_t* scratch);
// 0, 0x8000200A out of memory, 5416 path too long, or the table's failure.
QxResult asrspill_TreeBuild(HeapHandle heap, uint32_t variant, UnitSeqTable* table,
                            const ContextImageAccessor* image, const uint8_t* bitmap, uint32_t startEntry,
                            uint32_t maxPathLength, uint16_t pauseUnit, uint16_t neutralUnit, PrefixTree** out);
void asrspill_TreeDestroy(PrefixTree* tree);
// Takes a tree made elsewhere (mode 8): neither tree nor table is owned.
uint32_t asrspill_UsePrebuiltTree(RecognizerInstance* instance, PrefixTree* tree);
void asrspill_ReleaseTreeNetwork(RecognizerInstance* instance);
uint32_t asrspill_RebuildTreeNetwork(RecognizerInstance* instance, const uint32_t* entries, uint32_t count);

// Activation: statuses 0, 1 failed rebuild, 2 out of memory, 9 prebuilt
// tree, 13 without a tree, or the recorded error of a failed event (1 when
// it recorded none).
uint32_t asrspill_TreeSetActivation(RecognizerInstance* instance, const uint32_t* entries, uint32_t count);
// The active entries in ascending order, in a heap list the caller frees.
uint32_t asrspill_TreeGetActivation(RecognizerInstance* instance, uint32_t** outList, uint32_t* outCount);

// The accuracy target (parameter 8) of the installed tree.
uint32_t asrspill_EstimateTreeAccuracy(const RecognizerInstance* instance);

// --- Network images.

// 0; 18 without a tree network; 21 when *inOutSize differs from the image
// size (nothing written). A null buffer stores the size.
uint32_t asrspill_WriteNetworkImage(const RecognizerInstance* instance, void* buffer, uint32_t* inOutSize,
                                    uint32_t swap);
// Installs the image's tree and table; the image (4-aligned, `length`
// bytes) is only read and must outlive the network. Its words must be
// entries of the context being installed (`entryCount` of them) and its
// states states of the attached language data. 0 or 1.
uint32_t asrspill_LoadTreeNetwork(RecognizerInstance* instance, uint32_t entryCount, const void* image, size_t length);
// What an image's contents must lie within: the leaves' words and the
// word-end list's entries below `entryCount`, the table's states below
// `stateCount`.
typedef struct TreeImageLimits {
  uint32_t entryCount;
  uint64_t stateCount;
} TreeImageLimits;
// 0, 0x8000200A out of memory, or 5394 for an image that does not hold
// together or reaches beyond the limits.
QxResult asrspill_TreeLoadImage(HeapHandle heap, const void* image, size_t length, const TreeImageLimits* limits,
                                PrefixTree** out);

// --- The compact encoding (tree_compact.cpp; docs/formats.md). Results:
// 0; 0x8000200A out of memory; 5394 for an image that does not hold
// together, or a tree the form cannot hold (a child count of 0x4000 or more,
// a payload beyond 0x1FFFFFFF, a word or back distance beyond 0x7FFFFF, or a
// tree deeper than kTreeMaxDepth); 21 for a given size that differs.

// The compact image's size; a null buffer stores it, else the size given
// must be it.
QxResult asrspill_TreeSizeCompact(const PrefixTree* tree, uint32_t* outSize);
QxResult asrspill_TreeWriteCompact(const PrefixTree* tree, void* buffer, uint32_t* inOutSize);
// Writes the codes of the children of `node` and of their subtrees from
// `out` on; answers the end.
uint8_t* asrspill_TreeWriteCompactNodes(const PrefixTree* tree, const void* node, uint8_t* out);
// Reads `count` word-end records from an area of `length` bytes (word
// entries, then back distances; packed or u16 as the flags say) into
// `list`; *outUsed gets the bytes read.
QxResult asrspill_TreeReadCompactWordEnds(WordEndEntry* list, uint32_t count, const void* area, size_t length,
                                          uint32_t wordsPacked, uint32_t distancesPacked, size_t* outUsed);
// A built tree (its own pool) over `table`, whose labels must be ids of it.
QxResult asrspill_TreeLoadCompact(HeapHandle heap, const void* image, size_t length, UnitSeqTable* table,
                                  PrefixTree** out);
// How a merged image's nodes are renumbered: labels through the map, word
// entries (leaves and word-end records) by the word offset, the word-end
// indices of leaves by the tree's old word-end count.
typedef struct TreeCompactMerge {
  const uint16_t* labelMap;
  uint32_t wordOffset;
  uint32_t wordEndShift;
} TreeCompactMerge;
// Adds the paths of a compact image to a built tree: 5416 for an image of
// another variant or a tree that is not built; the map must translate each
// of the image's `labelCount` labels into an id of the tree's table, and
// the word offset be at most 0x60000000 (else 5394). The
// image is read whole before the tree changes; memory that runs out on the
// way leaves the paths merged so far.
QxResult asrspill_TreeMergeCompact(PrefixTree* tree, const void* image, size_t length, uint32_t wordOffset,
                                   const uint16_t* labelMap, uint32_t labelCount);
// Merges `node` of `source` below `into`: an inner node joins the child of
// the same (translated) label that has children, else becomes a new last
// child; a leaf becomes a new last child.
QxResult asrspill_TreeMergeCompactNode(PrefixTree* tree, TreeNode* into, const PrefixTree* source, const void* node,
                                       const TreeCompactMerge* merge);

}  // extern "C"

extern "C" {

// The words of the path a leaf payload names, in spoken order: a payload of
// 0 or more is a one-word path, -1 - i the chain of word-end entries from
// entry i back to the first word. At most `room` words are written to `out`
// (null counts only); the result is the path's word count, 0 when the payload
// names no entry of the list or the chain does not run to earlier entries.
uint32_t asrspill_TreePathWords(const PrefixTree* tree, int32_t payload, uint32_t* out, uint32_t room);

}  // extern "C"
