// Module allocation and module records of a saved front-end state.
#include "recognizer/frontend/graph/fe_module.h"

#include <cstring>

#include "recognizer/frontend/fixmath/fe_state_record.h"
#include "runtime/qx_heap.h"

namespace {

// Hands modules zeroed blocks from their system's heap and packs their saved state as a chain of
// records. Saving and reading share one cursor: both round its count up, check the chunk's limit
// and move the count past the record on success, so modules must be read in the order they were
// saved.
constexpr uint32_t kRecordVersion = 1;

// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
uint32_t aligned(uint32_t bytes) { return (bytes + 3u) & ~3u; }

}  // namespace

extern "C" {

void* fe_ModuleAlloc(TosModule* module, size_t bytes) {
  TosSystem* system = module->context.system;
  void* block = heap_Calloc(system->heap, 1, bytes);
  if (!block) {
    system->outOfMemory = 1;
    tos_SetError(&module->context, kTosErrorOutOfMemory);
  }
  return block;
}

void fe_ModuleFree(TosModule* module, void* block) {
  if (block) heap_Free(module->context.system->heap, block);
}

int fe_SaveModuleRecord(TosModule* module, TosArg data, TosArg arg, uint32_t tag, const void* payload,
                        uint32_t payloadBytes) {
  auto* cursor = reinterpret_cast<FeRecordCursor*>(arg);
  if (!cursor) return 0;
  const uint32_t at = aligned(cursor->bytes);
  const uint32_t size = kFeStateRecordHeaderBytes + payloadBytes;
  if (data) {
    // Testing at first keeps limit - at from wrapping below zero. With a limit of 100 and at = 96,
    // a record larger than 4 bytes is refused and the count stays put.
    if (at > cursor->limit || size > cursor->limit - at) return 0;
    uint8_t* w = reinterpret_cast<uint8_t*>(data) + at;
    fe_SaveStateRecord(module, tag, kRecordVersion, &w);
    if (payloadBytes) std::memcpy(w, payload, payloadBytes);
  }
  cursor->bytes = at + size;
  return 1;
}

int fe_ReadModuleRecord(TosModule* module, TosArg data, TosArg arg, uint32_t tag, void* payload,
                        uint32_t payloadBytes) {
  auto* cursor = reinterpret_cast<FeRecordCursor*>(arg);
  if (!cursor || !data) return fe_RefuseModuleRecord(module);
  const uint32_t at = aligned(cursor->bytes);
  const uint32_t size = kFeStateRecordHeaderBytes + payloadBytes;
  if (at > cursor->limit || size > cursor->limit - at) return fe_RefuseModuleRecord(module);
  const uint8_t* r = reinterpret_cast<const uint8_t*>(data) + at;
  if (!fe_CheckStateRecord(module, tag, kRecordVersion, &r)) return 0;
  if (payloadBytes) std::memcpy(payload, r, payloadBytes);
  cursor->bytes = at + size;
  return 1;
}

int fe_RefuseModuleRecord(TosModule* module) {
  tos_SetError(&module->context, kTosErrorBadRecord);
  return 0;
}

}  // extern "C"
