// Broker tags as TTSEG reads them.
#include "sapi/synthesizer/ttseg/ttseg_tags.h"

#include "runtime/qx_edition.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

// Copies broker tag values into bounded buffers and releases the broker's string before returning,
// on a value that is too long as well. The priority reader builds on that copy, while codeAfter
// works on the key alone.
QxResult readTag(BrokerObject* broker, const char* key, const char* tag, Text* out) {
  out->s[0] = 0;
  out->present = false;
  char* value = nullptr;
  QxResult r = brk_TagQuery(broker, key, tag, &value);
  if (r != 0) return r == qx::result(0x81502014) ? 0 : r;
  const bool fits = copyFitting(out->s, sizeof out->s, value);
  brk_TagRelease(broker, value);
  if (!fits) return qx::result(kBadArgument);
  out->present = true;
  return 0;
}

QxResult readPriority(BrokerObject* broker, const char* key, long* priority) {
  Text t;
  *priority = -1;
  QxResult r = readTag(broker, key, "PRIORITY", &t);
  // A PRIORITY that is not a number still returns 0, and its -1 ranks below 0.
  if (r != 0 || !t.present || !parseNumber(t.s, priority)) *priority = -1;
  return r;
}

void codeAfter(const char* key, const char* prefix, char code[4]) {
  code[0] = 0;
  const size_t n = std::strlen(prefix);
  if (std::strncmp(key, prefix, n) != 0) return;
  size_t i = 0;
  // After the prefix, "ENUX/1" gives "ENU" and "EN/1" gives "EN"; code[3] stays free for the NUL.
  for (const char* p = key + n; i < 3 && *p && *p != '/'; ++p) code[i++] = *p;
  code[i] = 0;
}

}  // namespace ttseg
