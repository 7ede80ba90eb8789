#pragma once
// Pieces shared by the unit-sequence table's sources.
#include "recognizer/engine/networks/seqtab.h"
#include "runtime/qx_edition.h"

namespace seqtab {

inline constexpr QxResult kOutOfMemory = qx::result(0x8000200A);
inline constexpr QxResult kOverflow = qx::result(0x80002009);
inline constexpr QxResult kInvalidKey = qx::result(0x80002007);
inline constexpr uint16_t kEmptySlot = 0xFFFF;
inline constexpr uint16_t kPoolBlockBytes = 1024;

// A record's bytes: length byte, tag byte, length u16 states.
inline uint32_t recordBytes(const uint8_t* record) { return 2 + 2 * uint32_t(record[0]); }
// Tag first, then length (the record's first u16 read as a number), then the states bytewise.
int compareRecords(const uint8_t* a, const uint8_t* b);

// The table's arrays with room for `capacity` ids.
bool reserve(UnitSeqTable* table, uint32_t capacity);
// A pool copy of a record, or null.
uint8_t* storeRecord(UnitSeqTable* table, const uint8_t* record);

// The binary search of the sorted index (lo = -1, hi = count, halving by
// arithmetic shifts): true with the id when found, else the position an
// insertion takes.
bool search(const UnitSeqTable* table, const uint8_t* probe, uint16_t* foundId, uint32_t* insertAt);
// Inserts the probe as a new sequence at sorted position `at`.
QxResult insert(UnitSeqTable* table, const uint8_t* probe, uint32_t at, uint16_t* outId);

}  // namespace seqtab
