#pragma once
// TTSEG writes its diagnostic lines under the module tag "TTSEG" to the
// logger of a resource record, which may have none. Levels: 0 an error,
// 1 a warning, 3 a trace line, 5 a text dump.
#include "runtime/qx_types.h"
#include "sapi/synthesizer/logging/logfe.h"

namespace ttseg {

enum : uint32_t { kLogError = 0, kLogWarning = 1, kLogTrace = 3, kLogText = 5 };

inline Logger* loggerOf(const ResourceRecord* record) {
  return record ? static_cast<Logger*>(record->logObject) : nullptr;
}

}  // namespace ttseg

#define TTSEG_LOG(record, level, ...) logfe_OutText(::ttseg::loggerOf(record), "TTSEG", (level), 0, __VA_ARGS__)
