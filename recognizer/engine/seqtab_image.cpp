// The unit-sequence table's network-image form: per id, u16 length, the
// states, u16 0; tags are not written.
#include <cstring>

#include "recognizer/engine/seqtab_internal.h"
#include "recognizer/framework/ooc_algorithms.h"

namespace {

// Turns a sequence table into one flat run of 16-bit values and builds a table back from it. Ids
// are not written: a record's position in the image is its id, so both directions walk ids upward
// from 0. Reading copies each record through the table's probe buffer into its pool, and the
// sorted index is put in order only after the last record is in place.
int compareIds(const void* a, const void* b, void* table) {
  uint16_t x, y;
  std::memcpy(&x, a, 2);
  std::memcpy(&y, b, 2);
  return seqtab_CompareIds(x, y, static_cast<const UnitSeqTable*>(table));
}

}  // namespace

extern "C" {

// With a null buffer nothing is copied and only the size is worked out, so a caller can measure
// first, then call again with enough room.
QxResult seqtab_WriteImage(const UnitSeqTable* t, void* buffer, uint32_t* outSize) {
  uint32_t size = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint32_t id = 0; id < t->count; ++id) {
    const uint8_t* r = t->entries[id];
    const uint16_t length = r[0], zero = 0;
    if (out) {
      std::memcpy(out + size, &length, 2);
      std::memcpy(out + size + 2, r + 2, 2 * size_t(length));
      std::memcpy(out + size + 2 + 2 * length, &zero, 2);
    }
    // Length 3 takes 2 + 6 + 2 = 10 bytes, which is (3 + 2) * 2.
    size += (length + 2u) * 2u;
  }
  *outSize = size;
  return 0;
}

QxResult seqtab_ReadImage(HeapHandle heap, uint32_t flags, const void* image, size_t length, uint16_t count,
                          const LangData* langData, uint16_t growth, UnitSeqTable** out) {
  *out = nullptr;
  UnitSeqTable* t = nullptr;
  if (QxResult r = seqtab_Create(heap, langData, flags, 0, growth, &t)) return r;
  if (count > kSeqMaxId + 1u) {
    seqtab_Destroy(t);
    return seqtab::kOverflow;
  }
  if (!seqtab::reserve(t, count)) {
    seqtab_Destroy(t);
    return seqtab::kOutOfMemory;
  }
  const auto* p = static_cast<const uint8_t*>(image);
  size_t at = 0;
  for (uint32_t id = 0; id < count; ++id) {
    uint16_t n = 0;
    // The order matters: the length is read only once its two bytes are known to fit, and is
    // bounded before it sizes the copy below.
    if (!p || at + 2 > length || (std::memcpy(&n, p + at, 2), n > kSeqMaxLength) ||
        at + (n + 2u) * 2u > length) {
      seqtab_Destroy(t);
      return seqtab::kOverflow;
    }
    t->probe[0] = uint8_t(n);
    t->probe[1] = 0;
    std::memcpy(t->probe + 2, p + at + 2, 2 * size_t(n));
    uint8_t* record = seqtab::storeRecord(t, t->probe);
    if (!record) {
      seqtab_Destroy(t);
      return seqtab::kOutOfMemory;
    }
    t->entries[id] = record;
    t->sorted[id] = uint16_t(id);
    t->count = uint16_t(id + 1);
    at += (n + 2u) * 2u;
  }
  // The ids were appended in image order, so the index must be sorted by record before the table
  // is handed out.
  ooc_QSortCtx(t->sorted, t->count, sizeof(uint16_t), compareIds, t);
  *out = t;
  return 0;
}

}  // extern "C"
