#pragma once
// Pieces shared by the unit-sequence table's sources.
#include "recognizer/engine/seqtab.h"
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

}  // namespace seqtab
