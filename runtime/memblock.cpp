// The memory-block cursor. With a buffer, a range that ends beyond its size
// is reported as an overflow; without one, the cursor only counts. An advance
// that would wrap the 32-bit used count is refused in both passes, so a size
// pass can never come out smaller than what the fill pass writes.
#include "runtime/qx_memblock.h"

#include <limits>

namespace {

constexpr QxResult kNullArgument = 0x80108004;
constexpr QxResult kOverflow = 0x8010A009;

}  // namespace

extern "C" {

QxResult srvspi_MemblockInit(MemblockCursor* cursor, uint32_t size, void* base) {
  if (!cursor) return qx::result(kNullArgument);
  cursor->used = 0;
  cursor->size = size;
  cursor->base = base;
  return 0;
}

QxResult srvspi_MemblockAlign(MemblockCursor* cursor, uint32_t n) {
  if (!cursor || n == 0) return qx::result(kNullArgument);
  uint64_t padded = (uint64_t(cursor->used) + n - 1) / n * n;
  if (padded > std::numeric_limits<uint32_t>::max()) return qx::result(kOverflow);
  if (cursor->base && padded > cursor->size) return qx::result(kOverflow);
  cursor->used = static_cast<uint32_t>(padded);
  return 0;
}

QxResult srvspi_MemblockAlloc(MemblockCursor* cursor, uint32_t n, void** out) {
  if (!cursor) return qx::result(kNullArgument);
  uint64_t next = uint64_t(cursor->used) + n;
  if (next > std::numeric_limits<uint32_t>::max()) {
    if (out) *out = nullptr;
    return qx::result(kOverflow);
  }
  if (out) *out = cursor->base ? static_cast<char*>(cursor->base) + cursor->used : nullptr;
  cursor->used = static_cast<uint32_t>(next);
  return cursor->base && next > cursor->size ? qx::result(kOverflow) : 0;
}

QxResult srvspi_MemblockRead(MemblockCursor* cursor, uint32_t n, void** out) {
  return srvspi_MemblockAlloc(cursor, n, out);
}

QxResult srvspi_MemblockGetUsed(const MemblockCursor* cursor, uint32_t* used) {
  if (!cursor || !used) return qx::result(kNullArgument);
  *used = cursor->used;
  return 0;
}

QxResult srvspi_MemblockGetBegin(const MemblockCursor* cursor, void** base) {
  if (!cursor || !base) return qx::result(kNullArgument);
  *base = cursor->base;
  return 0;
}

}  // extern "C"
