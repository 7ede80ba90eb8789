#pragma once
// The memory-block cursor: hands out consecutive byte ranges of a caller's
// buffer. Run a writer once without a buffer to add up the size it needs,
// then again over a buffer of that size to fill it; readers walk an existing
// block the same way.
#include "runtime/qx_types.h"

extern "C" {

// Lives in caller storage.
typedef struct MemblockCursor {
  uint32_t used;  // bytes handed out so far
  uint32_t size;  // bytes available
  void* base;     // the buffer, or null for the size pass
} MemblockCursor;

QxResult srvspi_MemblockInit(MemblockCursor* cursor, uint32_t size, void* base);
QxResult srvspi_MemblockAlign(MemblockCursor* cursor, uint32_t n);
// *out (when given) becomes base + used, null without a base; used grows by n.
QxResult srvspi_MemblockAlloc(MemblockCursor* cursor, uint32_t n, void** out);
QxResult srvspi_MemblockRead(MemblockCursor* cursor, uint32_t n, void** out);
QxResult srvspi_MemblockGetUsed(const MemblockCursor* cursor, uint32_t* used);
QxResult srvspi_MemblockGetBegin(const MemblockCursor* cursor, void** base);

}  // extern "C"
