#pragma once
// Broker tags as TTSEG reads them: values into bounded buffers, the
// PRIORITY rule (a decimal number, higher wins, the first of equal
// priorities wins, and a scan ends as soon as 100 or more has been seen),
// and the fields of component tables.
#include <cstddef>
#include <cstring>

#include "runtime/qx_broker.h"
#include "sapi/synthesizer/ttseg/ttseg_text.h"

namespace ttseg {

// The component's tag; present = false when it has none.
QxResult readTag(BrokerObject* broker, const char* key, const char* tag, Text* out);
// PRIORITY as a number; -1 when missing or not a number.
QxResult readPriority(BrokerObject* broker, const char* key, long* priority);

// A field of a component-table node that the component has.
inline bool hasField(const char* field) { return field && std::strcmp(field, qx::kTagMissing) != 0; }

// The item of highest priority among those offered.
template <typename T>
struct HighestPriority {
  T* item = nullptr;
  long priority = -1;
  bool done = false;
  // Offers one candidate; false once the scan is over.
  bool offer(T* candidate, long candidatePriority) {
    if (!item || candidatePriority > priority) {
      item = candidate;
      priority = candidatePriority;
    }
    done = candidatePriority >= 100;
    return !done;
  }
};

// The code of a component key: up to three characters after the prefix,
// up to the next "/".
void codeAfter(const char* key, const char* prefix, char code[4]);

}  // namespace ttseg
