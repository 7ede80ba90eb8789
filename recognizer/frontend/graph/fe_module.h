#pragma once
// What the front-end modules share: allocation on the system heap with the
// framework's out-of-memory report, and the records that modules save into
// and restore from the module chunk of a saved front-end state.
//
// Saving and restoring (events 1 and 2) hand every module the start of the
// module chunk as data (null for a size query or a reset) and, as arg, an
// FeRecordCursor: the running byte count and the chunk's size. A module
// rounds the count up to a multiple of 4, writes or reads its record there
// and adds the record's size; a record that would reach past the chunk fails
// as a mismatch (framework error 7).
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

typedef struct FeRecordCursor {
  uint32_t bytes;  // the running count
  uint32_t limit;  // bytes of the module chunk; ignored by size queries
} FeRecordCursor;

enum { kTosErrorMissingTable = 8 };

// Zeroed memory on the system heap; null with framework error 2 and the
// out-of-memory flag set.
void* fe_ModuleAlloc(TosModule* module, size_t bytes);
void fe_ModuleFree(TosModule* module, void* block);

// Save message: the record {tag, module id, version 1} + payload at the
// aligned count when data is given; adds its size either way. 1 success, 0
// when a record would not fit the chunk.
int fe_SaveModuleRecord(TosModule* module, TosArg data, TosArg arg, uint32_t tag, const void* payload,
                        uint32_t payloadBytes);
// Restore message with data: checks the header at the aligned count and
// copies the payload out; 1 success, else framework error 7 and 0 (the count
// is left as it was).
int fe_ReadModuleRecord(TosModule* module, TosArg data, TosArg arg, uint32_t tag, void* payload,
                        uint32_t payloadBytes);
// Records framework error 7 for a record whose values the module refuses;
// answers 0.
int fe_RefuseModuleRecord(TosModule* module);

}  // extern "C"

namespace fe {

// A value of a language data table or a record, which need not lie on its
// alignment.
template <class T>
inline T load(const void* p) {
  T v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void store(void* p, T v) {
  __builtin_memcpy(p, &v, sizeof v);
}

}  // namespace fe
