#pragma once
// The language data object: a read-only accessor over a language data block
// (binary block type 16) in memory. langdata_Open checks the block and the
// tables the slots read, precomputes a record, and fills 62 accessor slots;
// consumers call slot(object, arguments). The block's bytes are not copied.
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/langdata/langdata_byteorder.h"
#include "recognizer/engine/langdata/langdata_chunks.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct BinBlockReader BinBlockReader;

enum { kWarpGroups = 4, kWarpEntries = 4 };

// The parsed chunk 0xB00: the frequency-warp tables of the front end.
typedef struct LangDataWarpEntry {
  uint16_t key;         // the candidate warp class
  uint16_t length;      // bytes in the score table
  const uint8_t* table;  // one score byte per codeword
} LangDataWarpEntry;

typedef struct LangDataWarpGroup {
  uint16_t key;  // the current warp class the group applies to
  uint16_t entryCount;
  LangDataWarpEntry entries[kWarpEntries];
} LangDataWarpGroup;

typedef struct LangDataWarpTables {
  uint16_t defaultClass;  // 0: no tables
  uint16_t indexOffset;
  uint16_t centroidCount;
  uint16_t dimension;
  uint16_t fineCount;
  const int16_t* fineCodebook;       // fineCount x dimension
  const int16_t* centroids;          // centroidCount x dimension
  const uint32_t* memberCounts;      // one per centroid
  const uint16_t** memberLists;      // heap array: one list of fine indices per centroid
  uint16_t groupCount;
  LangDataWarpGroup groups[kWarpGroups];
} LangDataWarpTables;

typedef struct LangDataRecord {
  const uint8_t* inventory;  // sub-chunk 0x701, null when absent
  const uint8_t* acoustic;   // chunk 0x700
  uint32_t acousticSize;
  const uint8_t* units;  // chunk 0x800
  uint32_t unitsSize;
  const uint8_t* unitHeader;     // 0x801
  const uint8_t* statesPerUnit;  // 0x802
  const uint8_t* answers;        // 0x803
  const uint8_t* roots;          // 0x804: i16 per (unit, state)
  const uint8_t* nodes;          // 0x805: 6 bytes per node
  uint32_t nodeCount;
  uint16_t questionCount;  // as stored, or byte-swapped when only that form fits the answer table
  uint32_t tableUnits;     // units that 0x802 and 0x804 both cover, the unit count's and any beyond it
  const uint8_t* nearest;  // chunk 0x600
  uint32_t nearestSize;
  LangDataWarpTables warp;
} LangDataRecord;

// The distinct state sequences of a unit whose context on one side is open
// (slot 44): one candidate per sequence, with the set of context units that
// lead to it. The caller provides the record array and the state storage.
typedef struct LangDataCandidate {
  const uint16_t* states;
  uint32_t first;  // the caller's two words, carried along
  uint16_t second;
  uint8_t length;
  uint8_t isNew;  // set by the unit-sequence table when the sequence was new
  uint16_t id;
  uint8_t contexts[32];  // bit v: context unit v leads to this sequence
} LangDataCandidate;

typedef struct LangDataCandidateSet {
  uint16_t count;
  uint16_t recordLimit;
  uint16_t stateLimit;
  LangDataCandidate* records;
  uint16_t* states;
} LangDataCandidateSet;

typedef struct LangData LangData;

typedef struct LangDataSlots {
  uint32_t (*isLanguageData)(const LangData*);          // 1
  uint32_t (*inventoryWord0)(const LangData*);          // 2
  uint32_t (*stateCount)(const LangData*);              // 3
  uint32_t (*inventoryWord[9])(const LangData*);        // 4-12: words 2, 3, 4, 5, 1, 6, 7, 8, 9
  uint32_t (*inventoryWord10)(const LangData*);         // 13
  uint32_t (*nearestPhoneCount)(const LangData*);       // 14
  int32_t (*activation[2])(const LangData*);            // 15, 16
  const uint16_t* (*groupLists)(const LangData*);       // 17
  const uint16_t* (*entryLists)(const LangData*);       // 18
  const uint16_t* (*entryFlagWords)(const LangData*);   // 19
  const uint8_t* (*inventoryHeader)(const LangData*);   // 20
  const void* (*mixtureTable[8])(const LangData*);      // 21-28: 0x707, 0x708, 0x706, 0x705, 0x703, 0x704, 0x709, 0x710
  uint32_t (*featureLength)(const LangData*);           // 29
  const void* (*frontEndTable501)(const LangData*);     // 30
  const void* (*frontEndTable504)(const LangData*);     // 31
  const void* (*frontEndTable502)(const LangData*, uint32_t* form);  // 32
  const void* (*frontEndTable503)(const LangData*);     // 33
  const void* (*priors)(const LangData*);               // 34: chunk 0x400
  const void* (*projection)(const LangData*);           // 35: chunk 0x300
  const LangDataWarpTables* (*warpTables)(const LangData*);  // 36
  const uint8_t* (*unitInventory)(const LangData*);     // 37
  const uint8_t* (*statesPerUnit)(const LangData*);     // 38
  uint32_t (*expandBytes)(const LangData*, const uint8_t* units, uint32_t count, uint32_t edgeFlags,
                          uint16_t* out, uint32_t* outCount);  // 39
  uint32_t (*expandRange16)(const LangData*, const uint16_t* start, const uint16_t* end, uint32_t leftPad,
                            uint32_t rightPad, uint32_t edgeFlags, uint16_t* out, uint32_t capacity,
                            uint32_t* outCount);  // 40
  uint32_t (*expandRange8)(const LangData*, const uint8_t* start, const uint8_t* end, uint32_t leftPad,
                           uint32_t rightPad, uint32_t edgeFlags, uint16_t* out, uint32_t capacity,
                           uint32_t* outCount);  // 41
  uint32_t (*stringStateCount)(const LangData*, const uint16_t* units, uint32_t count);  // 42
  uint32_t (*expandKey)(const LangData*, const uint8_t window[3], uint32_t edgeFlags, uint16_t* out,
                        uint32_t* outCount);  // 43
  uint32_t (*candidates)(const LangData*, const uint8_t window[3], uint32_t openSide, uint32_t edgeFlags,
                         LangDataCandidateSet* set);  // 44
  uint32_t (*nearestEntry)(const LangData*, const uint8_t* features, uint32_t phone);  // 45
  const uint8_t* (*nearestTables)(const LangData*);     // 46
  uint32_t (*isBeyondEntries)(const LangData*, uint32_t value);  // 47
  uint32_t (*featureFlags)(const LangData*, uint32_t mask);      // 48
  uint32_t (*sampleRate)(const LangData*);              // 49
  uint32_t (*frameShift)(const LangData*);              // 50
  uint32_t (*frontEndOption)(const LangData*);          // 51
  uint32_t (*value220)(const LangData*);                // 52
  uint32_t (*garbageSwitch)(const LangData*);           // 53
  uint32_t (*value270)(const LangData*);                // 54
  uint32_t (*scorerOffset)(const LangData*);            // 55
  uint32_t (*scorerShiftAddend)(const LangData*);       // 56
  uint32_t (*wordNameRun)(const LangData*, uint16_t* first, uint16_t* last);  // 57
  const uint8_t* (*languageBlock)(const LangData*);     // 58
  const void* (*chunk)(const LangData*, uint32_t id, uint32_t* size);  // 59
  const void* (*subChunk)(const LangData*, const void* chunk, uint32_t chunkSize, uint32_t id,
                          uint32_t* size);  // 60
  const void* (*chunkHead)(const LangData*, uint32_t id);  // 61
  const void* (*subChunkHead)(const LangData*, const void* chunk, uint32_t chunkSize, uint32_t id);  // 62
} LangDataSlots;

struct LangData {
  LangDataRecord record;
  BinBlockReader* reader;
  const uint8_t* block;
  size_t length;
  LangDataSlots slots;
};

// Opens the accessor over a block of `length` bytes; null when the block,
// one of its chunks or a table the slots read does not hold together, or
// when memory runs out.
LangData* langdata_Open(HeapHandle heap, const void* block, size_t length);
void langdata_Close(HeapHandle heap, LangData* object);

}  // extern "C"
