#pragma once
// N-best extraction over the backtrace ring. When the graph decoder stops,
// its result word ends and the word ends kept on the way are ring elements;
// each run of elements holds one word end's alternatives, best first. The
// builder spells out up to N paths, best first, from two queues: the final
// candidates (the result word ends with their scores) and the deviation
// candidates (the other members of a run met on a path already spelled,
// with the score the path would have through that member). Paths go into a
// path list that the decoder hands to its owner.
//
// Keys are 16-bit and wrap: scores are differences kept in 16 bits.
#include <cstdint>

#include "recognizer/engine/graph/backtrace_ring.h"
#include "recognizer/engine/graph/history_node_store.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct FinalEntry {
  uint32_t element;
  uint16_t key;
  uint16_t aux;
} FinalEntry;

// A max-heap on the key (the worst on top) until sorted.
typedef struct FinalQueue {
  uint16_t capacity;  // N
  uint16_t count;
  uint16_t keepCount;
  uint16_t penalty;
  uint8_t sorted;
  FinalEntry* entries;
} FinalQueue;

typedef struct NBestWord {
  uintptr_t reference;  // the element index; the decoder puts the word's grammar entry here
  uint32_t score;
  uint32_t startFrame;
  uint32_t endFrame;
} NBestWord;

typedef struct NBestPath {
  int32_t score;     // the key; the decoder replaces it and the next field with its scores
  int32_t rawScore;
  uint16_t wordCount;
  NBestWord words[];  // in spoken order
} NBestPath;

typedef struct NBestPathList {
  HeapHandle heap;
  uint16_t capacity;  // N
  uint16_t count;
  NBestPath** paths;
} NBestPathList;

typedef struct NBestBuilder {
  uint32_t state;  // 1
  HeapHandle heap;
  const BacktraceRing* ring;
  uint16_t n;  // paths wanted
  NBestPathList* paths;
  FinalQueue finals;
  uint32_t mode;         // kNBestModeRuns or kNBestModeSum
  uint32_t scoreOffset;  // byte offset of the u16 score in an element's payload
} NBestBuilder;

enum : uint32_t {
  // Deviation keys: path key - the run's best score + the member's score,
  // walking from each run's first element.
  kNBestModeRuns = 0,
  // Deviation keys: member's score + the spelled element's score + path key.
  kNBestModeSum = 1,
};

// A builder with an empty final queue of capacity N; 0x8000200A when out of memory.
QxResult nbest_Create(HeapHandle heap, uint32_t mode, uint16_t n, const BacktraceRing* ring, uint32_t scoreOffset,
                      uint16_t keepCount, uint16_t penalty, NBestBuilder** out);
// Frees the final queue and the builder, not the path list.
void nbest_Destroy(NBestBuilder* builder);
FinalQueue* nbest_FinalQueue(NBestBuilder* builder);
void nbest_SetPathList(NBestBuilder* builder, NBestPathList* paths);
// Keeps the N best keys: a full queue takes a key only below its worst.
void finalq_Push(FinalQueue* queue, uint32_t element, uint16_t key, uint16_t aux);
// Fills the path list; 0, or 0x8000200A when out of memory (the paths built
// so far stay), or the status of a path that could not be made.
QxResult nbest_Extract(NBestBuilder* builder);
// The same over history nodes instead of ring runs: the final queue's
// elements are node slots; a node's first predecessor continues its path,
// its other predecessors i are the deviations, keyed path key + score(i) -
// score(0) (mod 65536). A path's words are node slots, a word's end frame
// its node's u32 value. The builder's ring, mode and score offset are not
// used.
QxResult nbest_ExtractFromNodes(NBestBuilder* builder, const HistoryNodeStore* store);

// 0 or 10.
int pathlist_Create(HeapHandle heap, uint16_t capacity, NBestPathList** out);
// A zeroed path of wordCount words appended to the list: 0, 10 when out of
// memory, 1 when the list is full.
int pathlist_NewPath(NBestPathList* list, uint16_t wordCount, NBestPath** out);
void pathlist_Destroy(NBestPathList* list);

}  // extern "C"
