// Record headers of the modules in a saved front-end state.
#include <cstring>

#include "recognizer/frontend/fixmath/fe_state_record.h"

extern "C" {

// Writes and compares the three-word header that ties a saved record to its kind, module and
// version. Saving and checking must visit the records in the same order, since both work through a
// moving cursor.
void fe_SaveStateRecord(const TosModule* module, uint32_t tag, uint32_t version, uint8_t** cursor) {
  const uint32_t header[3] = {tag, module->context.id, version};
  std::memcpy(*cursor, header, sizeof header);
  *cursor += sizeof header;
}

int fe_CheckStateRecord(const TosModule* module, uint32_t tag, uint32_t version, const uint8_t** cursor) {
  uint32_t header[3];
  // Copied out because the cursor need not be aligned for 32-bit reads.
  std::memcpy(header, *cursor, sizeof header);
  if (header[0] != tag || header[1] != module->context.id || header[2] != version) {
    tos_SetError(&module->context, kTosErrorBadRecord);
    return 0;
  }
  *cursor += sizeof header;
  return 1;
}

}  // extern "C"
