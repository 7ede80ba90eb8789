#pragma once
// The header with which every front-end module writes and checks its record
// in a saved front-end state.
#include <cstdint>

#include "recognizer/engine/tos/tos.h"

extern "C" {

// A module's record in a saved front-end state starts {u32 tag, u32 module
// id, u32 version}. Save writes it at *cursor and advances 12 bytes; check
// compares it with the module's own and advances on a match (1), else records
// framework error 7 under the module and answers 0.
void fe_SaveStateRecord(const TosModule* module, uint32_t tag, uint32_t version, uint8_t** cursor);
int fe_CheckStateRecord(const TosModule* module, uint32_t tag, uint32_t version, const uint8_t** cursor);

enum { kFeStateRecordHeaderBytes = 12, kTosErrorBadRecord = 7 };

}  // extern "C"
