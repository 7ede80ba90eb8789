#pragma once
// The word-history store of the graph search. The graph decoder registers
// every grammar entry whose word has just ended; for each the store keeps
// the K best distinct word histories that end it: a history handle (the
// grammar node of the word before), the score with which the word ended and
// a back-pointer into the backtrace ring. Every frame it merges the word
// ends gathered in the frame with those carried from earlier frames,
// reports the best word-end score, offers the entries for expansion (those
// with successors first, best first), prunes by a score window and drops
// entries that no longer hold a history.
//
// Each record has three lists of room K: A the histories gathered in the
// current frame, C those carried from earlier frames (scores relative to the
// current frame), B the merge of A and C that the decoder reads.
#include <cstdint>

#include "recognizer/engine/graph/grammar_graph.h"
#include "recognizer/engine/graph/history_node_store.h"
#include "recognizer/framework/fastallo.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct WordHistory {
  uintptr_t handle;       // the history: grammar node of the word before, or 0 for none
  uintptr_t backPointer;  // a backtrace-ring element index
  int16_t score;
} WordHistory;

typedef struct WordHistRecord {
  GrammarNode* entry;
  uint16_t hasSuccessors;  // 1 when the entry had a successor set at registration
  uint16_t countA, countB, countC;
  WordHistory* a;
  WordHistory* b;
  WordHistory* c;
  void* extra;
  // Then the room of A, B and C, K histories each.
} WordHistRecord;

typedef struct WordHistStats {
  int16_t best;
  uint16_t total;
} WordHistStats;

typedef struct WordHistoryStore {
  HeapHandle heap;
  FastAllocPool pool;  // records and extra blocks
  void* context;       // the graph decoder's network record
  HistoryNodeStore* nodes;  // never attached here: back-pointers are ring indices
  WordHistRecord** records;
  uint16_t k;  // histories per entry
  uint16_t count;
  uint16_t capacity;
  uint16_t growStep;
  uint16_t extraSize;
  int16_t best;  // best word-end score of the frame, 32767 when none
  uint16_t total;
  // Records given back, linked through their entry field: on this host a
  // record of five histories outgrows a pool block, and records come and go
  // every frame.
  WordHistRecord* spare;
} WordHistoryStore;

// The decoder's part of a frame step: fills each record's A (reset before the
// call) through wordhist_Insert from the word-end copies of its entry.
typedef void (*WordHistCollect)(WordHistoryStore* store, WordHistRecord* record, void* argument);

enum : uint32_t {
  kWordHistDefaultK = 5,
  kWordHistGrowStep = 50,
  kWordHistNone = 32767,  // the score of an exhausted list
};

// K = 5, grow step 50; 0x8000200A when out of memory.
QxResult wordhist_Create(HeapHandle heap, void* context, WordHistoryStore** out);
// A new K empties the store (clearing the entries' marks) and frees its record array.
void wordhist_SetK(WordHistoryStore* store, uint16_t k);
void wordhist_SetExtraSize(WordHistoryStore* store, uint16_t bytes);
// The record's zeroed extra block, made on first request; 0x8000200A when out of memory.
QxResult wordhist_GetExtra(WordHistoryStore* store, WordHistRecord* record, void** out);
// A record for the entry, marked in its bit 30; 0x8000200A when out of memory
// (nothing registered), 270 when 65535 records exist.
QxResult wordhist_Register(WordHistoryStore* store, GrammarNode* entry);
// Sorted insert into the record's A; false when not inserted.
int wordhist_Insert(WordHistoryStore* store, WordHistRecord* record, uintptr_t handle, int16_t score,
                    uintptr_t backPointer);
// The frame step: advance (merge, carry, shift by the offset, cut at the
// window), collect (the decoder's callback per record), update.
void wordhist_Step(WordHistoryStore* store, int32_t offset, int32_t window, WordHistCollect collect,
                   void* argument);
void wordhist_Advance(WordHistoryStore* store, int32_t offset, int32_t window);
// B = merge(A, C) for every record; records left empty are removed.
void wordhist_Update(WordHistoryStore* store);
// Drops from the end of every C the histories scoring above the threshold.
void wordhist_Prune(WordHistoryStore* store, int32_t threshold);
// Records with successors first, then by B's best score; the expandable
// count reaches the last record with successors.
void wordhist_SortForExpansion(WordHistoryStore* store, WordHistRecord*** outRecords, uint32_t* outExpandable,
                               uint32_t* outTotal);
void wordhist_List(WordHistoryStore* store, WordHistRecord*** outRecords, uint32_t* outCount);
void wordhist_Stats(const WordHistoryStore* store, WordHistStats* out);
// Clears bit 30 of every record's entry and frees every record.
void wordhist_Clear(WordHistoryStore* store);
void wordhist_Destroy(WordHistoryStore* store);

}  // extern "C"
