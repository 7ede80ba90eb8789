// The unit-sequence table's stored forms: the network image (per id, u16
// length, the states, u16 0; no tags) and the packed form (u32 flags, u16
// count, then each record as held in memory).
#include <cstring>

#include "recognizer/engine/networks/seqtab_internal.h"
#include "recognizer/framework/ooc_algorithms.h"

namespace {

// Four bytes of flags and two of count.
enum : uint32_t { kPackedHead = 6 };

int compareIds(const void* a, const void* b, void* table) {
  uint16_t x, y;
  std::memcpy(&x, a, 2);
  std::memcpy(&y, b, 2);
  return seqtab_CompareIds(x, y, static_cast<const UnitSeqTable*>(table));
}

// A table of exactly `count` records, each filled into the probe by
// `next`, in id order, with the sorted index built by the context sort.
template <class Next>
QxResult readRecords(HeapHandle heap, uint32_t flags, const LangData* langData, uint16_t growth, uint32_t count,
                     UnitSeqTable** out, Next next) {
  *out = nullptr;
  UnitSeqTable* t = nullptr;
  if (QxResult r = seqtab_Create(heap, langData, flags, 0, growth, &t)) return r;
  QxResult r = 0;
  // Ids 0 to kSeqMaxId allow kSeqMaxId + 1 records; a larger count is refused before any room is
  // reserved.
  if (count > kSeqMaxId + 1u) {
    r = seqtab::kOverflow;
  } else if (!seqtab::reserve(t, count)) {
    r = seqtab::kOutOfMemory;
  }
  for (uint32_t id = 0; r == 0 && id < count; ++id) {
    uint8_t* record = nullptr;
    // False from `next` means that the input is cut short or a record is too long; both end as
    // kOverflow.
    if (!next(t->probe)) {
      r = seqtab::kOverflow;
    } else if (!(record = seqtab::storeRecord(t, t->probe))) {
      r = seqtab::kOutOfMemory;
    } else {
      t->entries[id] = record;
      t->sorted[id] = uint16_t(id);
      // The count moves with each stored record, so after a failure it covers just the entries
      // that were filled.
      t->count = uint16_t(id + 1);
    }
  }
  if (r != 0) {
    seqtab_Destroy(t);
    return r;
  }
  // Until here sorted is 0, 1, 2 and so on; the binary search needs it in record order. Equal
  // records are not merged, so each keeps the id given by its place in the input.
  ooc_QSortCtx(t->sorted, t->count, sizeof(uint16_t), compareIds, t);
  *out = t;
  return 0;
}

}  // namespace

extern "C" {

// With a null buffer only the size is computed, so a caller can measure first and write second.
// The buffer's size is not passed in: it must hold the measured bytes.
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
    // Three states take (3 + 2) * 2 = 10 bytes: 2 for the length, 6 for the states and 2 for the
    // closing zero.
    size += (length + 2u) * 2u;
  }
  *outSize = size;
  return 0;
}

QxResult seqtab_ReadImage(HeapHandle heap, uint32_t flags, const void* image, size_t length, uint16_t count,
                          const LangData* langData, uint16_t growth, UnitSeqTable** out) {
  const auto* p = static_cast<const uint8_t*>(image);
  size_t at = 0;
  return readRecords(heap, flags, langData, growth, count, out, [&](uint8_t* probe) {
    uint16_t n = 0;
    if (!p || at + 2 > length) return false;
    std::memcpy(&n, p + at, 2);
    // The whole record, closing zero included, must lie within the image before its states are
    // copied. The zero itself is stepped over without being compared.
    if (n > kSeqMaxLength || at + (n + 2u) * 2u > length) return false;
    probe[0] = uint8_t(n);
    // The image has no tags, so every record comes back with tag 0, whatever it had when written.
    probe[1] = 0;
    std::memcpy(probe + 2, p + at + 2, 2 * size_t(n));
    at += (n + 2u) * 2u;
    return true;
  });
}

// Tags are kept here, unlike in the network image. A null buffer again only measures; a record of
// three states takes 2 + 6 = 8 bytes.
QxResult seqtab_WritePacked(const UnitSeqTable* t, void* buffer, uint32_t* outSize) {
  uint32_t size = kPackedHead;
  auto* out = static_cast<uint8_t*>(buffer);
  if (out) {
    std::memcpy(out, &t->flags, 4);
    std::memcpy(out + 4, &t->count, 2);
  }
  for (uint32_t id = 0; id < t->count; ++id) {
    const uint32_t bytes = seqtab::recordBytes(t->entries[id]);
    if (out) std::memcpy(out + size, t->entries[id], bytes);
    size += bytes;
  }
  *outSize = size;
  return 0;
}

QxResult seqtab_ReadPacked(HeapHandle heap, const void* image, size_t length, const LangData* langData,
                           uint16_t growth, UnitSeqTable** out) {
  *out = nullptr;
  const auto* p = static_cast<const uint8_t*>(image);
  if (!p || length < kPackedHead) return seqtab::kOverflow;
  uint32_t flags;
  uint16_t count;
  // The table is created with the flags stored in the image, not with any from the caller.
  std::memcpy(&flags, p, 4);
  std::memcpy(&count, p + 4, 2);
  size_t at = kPackedHead;
  return readRecords(heap, flags, langData, growth, count, out, [&](uint8_t* probe) {
    // The first test guards the read of p[at] in the next two. With length 14 and at = 6, a record
    // of 3 states ends at exactly 14 and passes, while one of 4 would end at 16 and is refused.
    if (at + 2 > length || p[at] > kSeqMaxLength || at + 2 + 2 * size_t(p[at]) > length) return false;
    std::memcpy(probe, p + at, 2 + 2 * size_t(p[at]));
    at += 2 + 2 * size_t(p[at]);
    return true;
  });
}

}  // extern "C"
