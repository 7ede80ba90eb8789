#pragma once
// The compressed word automaton: a finite-state machine over 16-bit
// characters that maps each word of a set to its own index (the sum of the
// arc weights passed on its path), stored as Huffman-coded bit streams in
// binary blocks. The layout is described in docs/formats.md (Compressed
// word automata). Every class reads its data in place: the block must
// outlive the objects built over it. Blocks are read in the host's byte
// order only.
#include <cstdint>

#include "recognizer/framework/ooc_object.h"

extern "C" {

enum {
  kFsmBlockType = 144,       // the automaton
  kFsmHuffmanBlockType = 160,  // one Huffman decoder
  kFsmFirstNodeBlockType = 112,  // the first-character table
  kFsmDecoderSlots = 7,
  // Decoders of the automaton, by their chunk.
  kFsmArcCount = 0,   // FSID
  kFsmFirstLabel = 1,  // FSEN
  kFsmLabelStep = 2,  // FSOF
  kFsmWeight = 3,     // FSHA
  kFsmTarget = 4,     // FSLI
};

enum : uint32_t {
  kFsmChunkFirstNode = 0x4653464E,  // "FSFN"
  kFsmChunkBits = 0x4653424D,       // "FSBM"
  kFsmChunkArcCount = 0x46534944,   // "FSID"
  kFsmChunkFirstLabel = 0x4653454E,  // "FSEN"
  kFsmChunkLabelStep = 0x46534F46,  // "FSOF"
  kFsmChunkWeight = 0x46534841,     // "FSHA"
  kFsmChunkTarget = 0x46534C49,     // "FSLI"
  kFsmChunkConstants = 0x4653434F,  // "FSCO"
  kFsmChunkTree = 0x48555452,       // "HUTR"
  kFsmChunkLeaves = 0x48554C45,     // "HULE"
  kFsmChunkEntries = 0x464E454E,    // "FNEN"
  kFsmChunkStarts = 0x464E5354,     // "FNST"
  kFsmChunkCounts = 0x464E4841,     // "FNHA"
};

typedef struct FSMConstants {
  HeapObject heapObject;
  uint32_t nodeCount;      // 24 bits: node numbers are below it
  uint16_t firstCount;     // entries of the first-character table
  uint16_t terminal;       // the label of the arc that ends a word
  uint8_t shift;           // a node starts at bit (node number << shift)
  uint8_t addressWidth;    // bits of a node number written out after target code 0
  uint8_t threshold;       // target codes 1 to threshold name node code - 1
} FSMConstants;

// Reads bits least significant first out of a byte array.
typedef struct EBitMap {
  HeapObject heapObject;
  const uint8_t* bytes;
  uint32_t position;  // in bits
  uint32_t shift;     // 3: bit position >> shift is the byte
  uint32_t bitCount;  // bits readable
} EBitMap;

// A binary decoding tree: node i is the pair (child for bit 1, child for
// bit 0); a node whose first entry is the leaf marker is a leaf, its second
// entry the leaf's index. Node 0 is the root.
typedef struct ETree {
  HeapObject heapObject;
  uint32_t lastNode;  // node count - 1
  uint32_t current;
  const uint8_t* nodes;
} ETree;

typedef struct ETreeClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  uint32_t (*Entry)(const void* object, uint32_t node, uint32_t side);  // side 0: bit 1, side 1: bit 0
  uint32_t leafMarker;
} ETreeClass;

// The symbol of each leaf, bitsPerValue bits each, least significant bit
// first, packed in bytes (ELeaf08) or 16-bit words (ELeaf16).
typedef struct ELeaf {
  HeapObject heapObject;
  const uint8_t* packed;
  uint32_t bitsPerValue;
  uint32_t count;  // values the packed bytes hold
} ELeaf;

typedef struct ELeafClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  uint32_t (*Value)(const void* object, uint32_t index);
} ELeafClass;

typedef struct EHuffman {
  HeapObject heapObject;
  ETree* tree;    // owned
  ELeaf* leaves;  // owned
} EHuffman;

typedef struct EHuffmanBitmap {
  EHuffman huffman;
} EHuffmanBitmap;

typedef struct EHashTable {
  HeapObject heapObject;
  const FSMConstants* constants;
} EHashTable;

typedef struct EHashTableFirstNode {
  EHashTable table;
  uint32_t count;
  const uint8_t* characters;  // count u16, ascending
  const uint8_t* starts;      // count u32 node numbers
  uint32_t valueWidth;        // 1: 32-bit counts, 2: 16-bit counts
  const uint8_t* counts;
} EHashTableFirstNode;

typedef struct EHashTableFSM {
  EHashTable table;
  EHashTableFirstNode* firstNode;  // owned
  EBitMap* bits;                   // owned
  EHuffmanBitmap* decoders[kFsmDecoderSlots];  // owned; the last two are not used
  FSMConstants* constants;         // owned
} EHashTableFSM;

extern const HeapObjectClass FSMConstants_Class;
extern const HeapObjectClass EBitMap_Class;
extern const ETreeClass ETree08_Class;
extern const ETreeClass ETree16_Class;
extern const ELeafClass ELeaf08_Class;
extern const ELeafClass ELeaf16_Class;
extern const HeapObjectClass EHuffman_Class;
extern const HeapObjectClass EHuffmanBitmap_Class;
extern const HeapObjectClass EHashTable_Class;
extern const HeapObjectClass EHashTableFirstNode_Class;
extern const HeapObjectClass EHashTableFSM_Class;

// The constants chunk of an automaton block of the given version: the first
// field is 16-bit from version 2.1.0 on, 8-bit before. 0x87602012 when
// the payload is short or a width is out of range.
QxResult FSMConstants_Con(void* object, const void* payload, uint32_t size, uint32_t version);

QxResult EBitMap_Con(void* object, const void* bytes, uint32_t bitCount);
// Each read fails with 0x8760200F and leaves the position where it was when
// it would pass the end.
QxResult EBitMap_ReadBit(void* object, uint32_t* bit);
QxResult EBitMap_ReadBits(void* object, uint32_t count, uint32_t* value);     // least significant first
QxResult EBitMap_ReadBitsMsb(void* object, uint32_t count, uint32_t* value);  // most significant first
uint32_t EBitMap_GetPosition(void* object);
QxResult EBitMap_SetPosition(void* object, uint32_t position);
QxResult EBitMap_Move(void* object, int32_t bits);
// To the next multiple of 2^k bits (the position itself when it is one).
QxResult EBitMap_Align(void* object, uint32_t k);

// A tree over `count` node pairs of the class's width; 0x87602012 unless
// every inner child is a node and every leaf index below `leafCount`.
QxResult ETree_Con(void* object, const ETreeClass* cls, const void* nodes, uint32_t count, uint32_t leafCount);
void ETree_Reset(void* object);
int ETree_AtLeaf(const void* object);
uint32_t ETree_LeafIndex(const void* object);
void ETree_Step(void* object, uint32_t bit);

QxResult ELeaf_Con(void* object, const ELeafClass* cls, const void* packed, uint32_t bytes, uint32_t bitsPerValue);
uint32_t ELeaf_Value(const void* object, uint32_t index);

// A decoder from a Huffman block (chunks HUTR and HULE).
QxResult EHuffman_Con(void* object, const void* block, uint32_t size);
QxResult EHuffman_Term(void* object);
QxResult EHuffmanBitmap_Con(void* object, const void* block, uint32_t size);
// The next symbol of the bit map: the position moves past the bits used.
QxResult EHuffmanBitmap_Decode(void* object, void* bitmap, uint32_t* symbol);

QxResult EHashTable_Con(void* object, const FSMConstants* constants);
// A first-character table from its block (chunks FNEN, FNST, FNHA).
QxResult EHashTableFirstNode_Con(void* object, const FSMConstants* constants, const void* block, uint32_t size);
// 1 when the character starts words: *base the words of all smaller first
// characters, *start the node after it; else 0.
int EHashTableFirstNode_Find(void* object, uint16_t character, uint32_t* base, uint32_t* start);
// 1 when the index lies in one character's range: that character, the
// index within its range and its start node; else 0.
int EHashTableFirstNode_FromIndex(void* object, uint32_t index, uint16_t* character, uint32_t* rest,
                                  uint32_t* start);

// The automaton from its block (chunks FSCO, FSFN, FSBM and the five
// decoders). Out of memory 0x8760200A; the block reader's failures as they
// are; 0x87602012 for contents that do not hold together.
QxResult EHashTableFSM_Con(void* object, const void* block, uint32_t size);
QxResult EHashTableFSM_Term(void* object);
// 1 when the whole word is in the set: *index its index, *matched (when
// given) length - 1. Else 0: *index and *matched the index and length of
// the longest prefix of the word that is in the set (both 0 when none).
int EHashTableFSM_Lookup(void* object, const uint16_t* word, uint32_t length, uint32_t* index, uint32_t* matched);

}  // extern "C"
