#pragma once
// Pieces shared by the language data sources: little helpers to read the
// block's fields, the chunk lookups, and the parts of langdata_Open.
#include <cstring>

#include "recognizer/engine/langdata/langdata.h"

namespace langdata {

inline uint16_t u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline int16_t i16(const uint8_t* p) { return int16_t(u16(p)); }
inline uint32_t u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Span {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};

// A chunk of the block, or an empty span.
Span chunk(const LangData* ld, uint32_t id);
// A sub-chunk inside a chunk's payload, or an empty span.
Span subChunk(const LangData* ld, Span in, uint32_t id);

// Inventory word w (0 without the inventory).
inline uint32_t inventoryWord(const LangData* ld, uint32_t w) {
  return ld->record.inventory ? u32(ld->record.inventory + 4 * w) : 0;
}
inline uint16_t inventoryHalf(const LangData* ld, uint32_t h) {
  return ld->record.inventory ? u16(ld->record.inventory + 2 * h) : 0;
}

void fillSlots(LangDataSlots* slots);
uint32_t wordNameRun(const LangData* ld, uint16_t* first, uint16_t* last);
uint32_t nearestEntry(const LangData* ld, const uint8_t* features, uint32_t phone);
void fillUnitSlots(LangDataSlots* slots);

// The checks and parses of langdata_Open: false when the block must be refused.
bool readAcoustic(LangData* ld);
bool readUnits(LangData* ld);
bool checkFrontEndChunks(LangData* ld);
bool readNearest(LangData* ld);
bool readWarp(LangData* ld, HeapHandle heap);

}  // namespace langdata
