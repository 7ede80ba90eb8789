#pragma once
// The unit-sequence interning table: every distinct sequence of acoustic
// model states gets a 16-bit id in the order sequences are first seen; a
// sorted index finds a sequence again. Sequences come from unit keys
// (expanded by the language data) or from literal state numbers.
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/framework/fastallo.h"
#include "runtime/qx_types.h"

extern "C" {

// A phoneme with its neighbours and its place in the word (0 inside,
// 1 first of several, 2 last of several, 3 the only one).
typedef struct UnitKey {
  uint8_t left;
  uint8_t centre;
  uint8_t right;
  uint8_t position;
} UnitKey;

enum : uint32_t {
  kSeqDirectCache = 1,
  kSeqKeyCache = 2,
  kSeqKeyTagZero = 8,
  kSeqNotFound = 20,
  kSeqMaxId = 65500,              // the largest id the table hands out
  kSeqProbeBytes = 500,
  // The longest sequence: its record, (2n + 5) / 4 words, must come from the
  // record pool, whose blocks hold at most 64 words (and the probe holds it):
  // 127 states, a record of exactly 64 words.
  kSeqMaxLength = 2 * kFastAllocMaxWords - 1,
  kSeqDirectSlots = 1024,
  kSeqLiteralTag = 0xFF,
};

typedef struct UnitSeqTable {
  uint8_t** entries;  // by id: the sequence records
  uint16_t capacity;
  uint16_t count;
  uint16_t* sorted;  // ids in ascending sequence order
  uint16_t growth;
  uint32_t flags;
  const LangData* langData;
  HeapHandle heap;
  FastAllocPool pool;    // the records, in blocks of 1024 bytes
  uint16_t* directCache;  // kSeqDirectSlots ids, 0xFFFF empty
  uint8_t* sortedCache;   // records {4 key bytes, u16 id}, sorted by the key bytes
  uint16_t sortedCapacity;
  uint16_t sortedCount;
  uint8_t* probe;  // a candidate record: length byte, tag byte, states
  uint16_t probeSize;
  // The candidate set of seqtab_InternCandidates: records and states in one block.
  LangDataCandidateSet candidates;
  uint8_t candidatesReady;  // 1 once prepared
  uint32_t candidateFirst;
  uint16_t candidateSecond;
} UnitSeqTable;

QxResult seqtab_Create(HeapHandle heap, const LangData* langData, uint32_t flags, uint16_t sortedCacheCapacity,
                       uint16_t growth, UnitSeqTable** out);
void seqtab_Reset(UnitSeqTable* table);
void seqtab_Destroy(UnitSeqTable* table);

QxResult seqtab_InternKey(UnitSeqTable* table, UnitKey key, uint16_t* outId);
QxResult seqtab_LookupKey(UnitSeqTable* table, UnitKey key, uint16_t* outId);
QxResult seqtab_InternLiteral(UnitSeqTable* table, const uint16_t* states, uint32_t count, uint16_t* outId);
// 0x80002007 for a record longer than kSeqMaxLength states.
QxResult seqtab_Find(UnitSeqTable* table, const uint8_t* probe, uint16_t* outId, int insertAllowed,
                     uint32_t* outNotFound);
// The probe buffer filled from the key or the states; null when the
// sequence does not fit a record.
const uint8_t* seqtab_ProbeFromKey(UnitSeqTable* table, UnitKey key);
const uint8_t* seqtab_ProbeFromLiteral(UnitSeqTable* table, const uint16_t* states, uint32_t count);
QxResult seqtab_CachedKey(UnitSeqTable* table, UnitKey key, uint16_t* outId, int insertAllowed);
int seqtab_CompareIds(uint16_t a, uint16_t b, const UnitSeqTable* table);

// The sequence of an id: its states and their number.
const uint16_t* seqtab_States(const UnitSeqTable* table, uint16_t id, uint32_t* length);

// The network-image form: per id u16 length, the states, u16 0.
QxResult seqtab_WriteImage(const UnitSeqTable* table, void* buffer, uint32_t* outSize);
QxResult seqtab_ReadImage(HeapHandle heap, uint32_t flags, const void* image, size_t length, uint16_t count,
                          const LangData* langData, uint16_t growth, UnitSeqTable** out);

}  // extern "C"

extern "C" {

// The packed form: u32 flags, u16 count, then each record as held (length
// byte, tag byte, states); reading keeps the tags and the flags.
QxResult seqtab_WritePacked(const UnitSeqTable* table, void* buffer, uint32_t* outSize);
QxResult seqtab_ReadPacked(HeapHandle heap, const void* image, size_t length, const LangData* langData,
                           uint16_t growth, UnitSeqTable** out);

// Interns the key; when it was already present and the list is not empty,
// *outPosition is the place of its id among the list's labels (bits 0-14),
// else 65535. Refused (1) while a key cache is on.
QxResult seqtab_FindKeyInList(UnitSeqTable* table, UnitKey key, uint16_t* outId, const uint16_t* labels,
                              uint32_t labelCount, uint16_t* outPosition);
// Clears the table's flags and interns every record in order into a heap
// array of ids (the caller frees it with heap_Free), stopping at the first failure.
QxResult seqtab_InternList(UnitSeqTable* table, const uint8_t* const* records, uint32_t count, uint16_t** outIds);

}  // extern "C"

extern "C" {

// The candidate set: room for n records and 10 x n states.
QxResult seqtab_PrepareCandidates(UnitSeqTable* table, uint16_t n);
void seqtab_FreeCandidates(UnitSeqTable* table);
// Finds or inserts a candidate's sequence, searching only the sorted
// positions [lo, hi); marks it new or old and sets its id. 0, or -1 beyond
// the largest id, -2 out of memory, 0x80002007 for a candidate longer than
// kSeqMaxLength states.
int32_t seqtab_InsertCandidate(UnitSeqTable* table, LangDataCandidate* candidate, uint32_t lo, uint32_t hi,
                               uint32_t* outPosition);
// The distinct sequences of a key whose context on `openSide` (0 left, 1
// right) is open, each interned and carrying the two words. Refused (1)
// unless the table tags key sequences 0 and has no key cache; else the
// language data's status, or -1 / -2 from the insertion.
int32_t seqtab_InternCandidates(UnitSeqTable* table, UnitKey key, uint32_t openSide, uint32_t first,
                                uint16_t second, const LangDataCandidateSet** outList);

}  // extern "C"
