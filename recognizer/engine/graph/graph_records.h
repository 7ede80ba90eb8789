#pragma once
// Small records of the grammar graph's module: fixed arrays (a zeroed block
// of a given number of items of a given size, on the heap) and counted
// records (a u16 count, then that many grammar nodes), which grow one item
// or n items at a time through the graph's pool size classes; and the saved
// form of a list of counted records: per record a u16 count, two bytes 0 and
// the u32 indices of its nodes (0xFFFFFFFF for an empty item).
#include <cstdint>

#include "recognizer/engine/graph/grammar_graph.h"

extern "C" {

typedef struct FixArray {
  HeapHandle heap;
  uint32_t count;
  uint32_t itemBytes;
  void* data;
} FixArray;

// `count` zeroed items of `itemBytes` each: 0, 0x8000200A when out of memory
// or when the block would pass 4 GiB.
QxResult fixarray_Init(FixArray* array, HeapHandle heap, uint32_t count, uint32_t itemBytes);
// Frees the items; the array is empty again.
void fixarray_Free(FixArray* array);

typedef struct SeqRecord {
  uint16_t count;
  GrammarNode* items[];
} SeqRecord;

// The record (null: none yet) replaced by one with `node` added at its end:
// 0, 270 beyond 65535 items, 0x8000200A when out of memory (the old record
// stays).
QxResult seqrec_Append(GrammarGraph* graph, SeqRecord** record, GrammarNode* node);
// The same with n empty items added.
QxResult seqrec_Grow(GrammarGraph* graph, SeqRecord** record, uint32_t n);
// Gives a record back to the graph's pool.
void seqrec_Free(GrammarGraph* graph, SeqRecord* record);
// The saved form of `count` records (a null record counts as empty); with a
// null buffer only the size.
QxResult grgraph_WriteSequences(const SeqRecord* const* records, uint32_t count, void* buffer, uint32_t* outSize);

}  // extern "C"
