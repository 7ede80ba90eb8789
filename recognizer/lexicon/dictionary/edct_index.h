#pragma once
// The ordered index behind every editable sub-dictionary: a map from keys
// (16-bit texts) to a chain of values in insertion order. A height-balanced
// binary search tree whose nodes live in one growable block and refer to each
// other by slot number (0 means none), over a growable byte pool that holds
// each value as a record: key with its 0 unit (at 2), u32 value size (at 4),
// the value bytes, u32 offset of the key's next record (at 4; 0 for the last).
// Offset 0 of the pool holds one zero byte, so no record starts there.
//
// Insertion, search and the walks run without recursion; deletions unlink a
// node but keep its slot and record bytes until the index is destroyed.
#include <cstdint>

#include "runtime/qx_types.h"

namespace edct {

// Elements of one size in one block of the record's heap: the first block
// as large as asked for, each growth doubling it up to `step` elements, then
// adding `step`.
struct Array {
  uint32_t count;
  uint8_t* data;
  uint32_t step;      // elements
  uint32_t capacity;  // elements
  uint32_t elementSize;
  ResourceRecord* record;
};

void arrayInit(Array* a, ResourceRecord* record, uint32_t elementSize, uint32_t step);
// Pads the count up to `alignment`, then appends n zeroed elements; answers
// the first one's index, or -1 when memory runs out.
int64_t arrayAppend(Array* a, uint32_t n, uint32_t alignment);
// Removes element i; the later ones move down. 1 (nothing changed) when i
// lies beyond the count, else 0.
int arrayRemoveAt(Array* a, uint32_t i);
void arrayFree(Array* a);

struct Node {
  uint32_t first;  // pool offset of the key's first record
  uint32_t last;   // pool offset of its most recent record
  uint32_t left, right;
  int8_t balance;  // height of the left subtree minus height of the right
};

struct NodePool {
  Node* slots;        // slot 0 unused
  uint32_t capacity;  // node slots
  uint32_t freeHead;
  uint32_t root;
  uint32_t step;
  ResourceRecord* record;
};

struct Index {
  NodePool nodes;
  Array records;
  int64_t cursor;  // pool offset of the next record a find returns, -1 when none is pending
  ResourceRecord* record;
};

// One value as the index hands it out; the pointers stay valid until the
// next insert.
struct RecordView {
  const char16_t* key;
  const uint8_t* value;
  uint32_t size;
  uint32_t more;  // 1 when another record of the key follows
};

inline constexpr QxResult kKeyExisted = 10;  // informational
inline constexpr QxResult kNotFound = 11;    // informational

QxResult indexCreate(Index* index, ResourceRecord* record, uint32_t nodeStep, uint32_t recordStep);
void indexDestroy(Index* index);
// 0 for a new key, kKeyExisted when the value was chained behind the key's last one.
QxResult indexInsert(Index* index, const char16_t* key, const void* value, uint32_t size);
// With no pending cursor the key's first record, else the record at the cursor.
QxResult indexFind(Index* index, const char16_t* key, RecordView* out);
inline void indexResetCursor(Index* index) { index->cursor = -1; }
// Unlinks the key and answers how many values it held.
QxResult indexDelete(Index* index, const char16_t* key, uint32_t* valueCount);
// The number of the tree's levels (0 when empty).
uint32_t indexHeight(const Index* index);

// Puts every node of the tree back on the pool's free list and empties the
// tree; the pool keeps its slots and the records their bytes.
void treeClear(NodePool* pool);

// Node paths never exceed this: a balanced tree of 2^32 nodes is lower than 47.
inline constexpr uint32_t kMaxDepth = 64;

// An in-order walk over the keys, each key's values in insertion order.
struct Walk {
  const Index* index;
  uint32_t current;  // 0 at the end
  uint32_t stack[kMaxDepth];
  uint32_t depth;
  int64_t chain;  // offset of the next record in the current key's chain, -1 before the chain is entered
};

void walkStart(Walk* walk, const Index* index);
inline bool walkAtEnd(const Walk* walk) { return walk->current == 0; }
// The next record of the current key; `more` 0 on its last one.
QxResult walkRecord(Walk* walk, RecordView* out);
// Moves to the next key in order.
void walkNextKey(Walk* walk);

// Unit-by-unit order of two keys as unsigned 16-bit numbers.
int compareKeys(const char16_t* a, const char16_t* b);
uint32_t keyUnits(const char16_t* key);  // without the 0 unit

}  // namespace edct
