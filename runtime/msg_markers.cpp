// Marker blocks: block 18 holds 24-byte marker records, block 12 one byte
// per text position with the number of records at that position.
#include <cstring>

#include "runtime/msg_content.h"
#include "runtime/msg_internal.h"

// Rebuilds the count block from the marker records and passes the open-marker question on to
// checkOpenMarker. The size matters because records are copied out by sizeof and a block counts as
// holding them only when its element size equals it.
static_assert(sizeof(MarkerRecord) == 24, "a marker record is 24 bytes");

namespace {

using namespace qx::msg;

constexpr uint32_t kSpanRecord = 1;

using qx::msgcontent::markerRecordCount;
constexpr auto recordAt = qx::msgcontent::markerRecordAt;

QxResult rebuildCounts(MessageBlock* counts, const MessageBlock* markers) {
  uint32_t records = markerRecordCount(markers);
  // An element size of 0 would leave the capacity saying nothing about the bytes really allocated.
  if (records == 0 || counts->elementSize == 0) return qx::result(kInconsistent);
  MarkerRecord span = recordAt(markers, 0);
  if (span.type != kSpanRecord) return qx::result(kInconsistent);
  // Only the low 16 bits count, to fit the used field: 0x10005 gives 5.
  uint32_t length = span.length & 0xFFFF;
  if (length > counts->capacity) return qx::result(kInconsistent);
  counts->used = uint16_t(length);
  auto* bytes = static_cast<uint8_t*>(counts->data);
  std::memset(bytes, 0, counts->capacity);
  for (uint32_t i = 0; i < records; ++i) {
    // Unsigned on purpose: with a span at 100 of length 20, a record at 105 counts at offset 5,
    // while one at 99 wraps to 0xFFFFFFFF and fails the length test.
    uint32_t offset = recordAt(markers, i).position - span.position;
    if (offset < length) ++bytes[offset];
  }
  return 0;
}

}  // namespace

extern "C" {

QxResult msg_UpdateMarkerBlock(MessageObject* message, uint32_t tag) {
  if (!message || (tag != qx::kMarkerCountTag && tag != qx::kMarkerTag)) return qx::result(kInvalid);
  MessageBlock* counts = find(message, qx::kMarkerCountTag);
  const MessageBlock* markers = find(message, qx::kMarkerTag);
  if (!counts || !markers) return qx::result(kAbsent);
  // For the marker tag the call only confirms that both blocks exist.
  return tag == qx::kMarkerCountTag ? rebuildCounts(counts, markers) : 0;
}

int msg_CheckOpenMarker(const MessageObject* message, HeapHandle, int* open) {
  return qx::msgcontent::checkOpenMarker(message, open);
}

}  // extern "C"
