// Interning against a list of labels, and interning a whole list of records.
#include "recognizer/engine/networks/seqtab_internal.h"
#include "runtime/qx_heap.h"

extern "C" {

QxResult seqtab_FindKeyInList(UnitSeqTable* t, UnitKey key, uint16_t* outId, const uint16_t* labels,
                              uint32_t labelCount, uint16_t* outPosition) {
  *outPosition = 0xFFFF;
  // Tables with a key cache are turned away with 1 before anything is interned.
  if (t->flags & kSeqKeyCache) return 1;
  if (key.position > 3) return seqtab::kInvalidKey;
  const uint8_t* probe = seqtab_ProbeFromKey(t, key);
  if (!probe) return seqtab::kOverflow;
  uint32_t notFound = 0;
  const QxResult r = seqtab_Find(t, probe, outId, 1, &notFound);
  // A sequence inserted just now skips the list, and the position stays 0xFFFF.
  if (r != 0 || notFound || !labels) return r;
  // Stopping before 0xFFFF keeps that value free to mean "not in the list".
  for (uint32_t i = 0; i < labelCount && i < 0xFFFF; ++i) {
    // Bit 15 of a label is ignored: 0x8005 matches id 5.
    if ((labels[i] & 0x7FFF) == *outId) {
      *outPosition = uint16_t(i);
      break;
    }
  }
  return 0;
}

QxResult seqtab_InternList(UnitSeqTable* t, const uint8_t* const* records, uint32_t count, uint16_t** outIds) {
  *outIds = nullptr;
  t->flags = 0;
  // An empty list still gets one element, so null can only mean a failed allocation.
  auto* ids = static_cast<uint16_t*>(heap_Calloc(t->heap, count ? count : 1, sizeof(uint16_t)));
  if (!ids) return seqtab::kOutOfMemory;
  *outIds = ids;
  // On an error the caller still receives the array, with zeros from the failing record on.
  for (uint32_t i = 0; i < count; ++i) {
    if (records[i][0] > kSeqMaxLength) return seqtab::kOverflow;
    if (QxResult r = seqtab_Find(t, records[i], &ids[i], 1, nullptr)) return r;
  }
  return 0;
}

}  // extern "C"
