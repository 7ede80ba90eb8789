// The log decorators' record writer and logging state.
#include "recognizer/api/decorators/log/log_call.h"

#include <cstring>

#include "runtime/qx_edition.h"

namespace apideco {

Log& Log::field(const char* name, uint32_t type) {
  const uint32_t length = uint32_t(std::strlen(name));
  // For "self" this sends 4, the four characters without a terminator, then the type word.
  return word(length).bytes(name, length).word(type);
}

QxResult startLogging(LogState* s, const void* target, uint32_t version) {
  // Both checks come before any write to `s`, so a refused start leaves the logging state, on or
  // off, as it was.
  if (version != kLogControlVersion) return kLogVersionRefused;
  if (!target) return qx::result(0x80002006);
  s->sink = ooc::interfaceTable<LoggerIface>(target)->GetDestination(ooc::interfaceObject<LoggerIface>(target));
  s->target = target;
  s->on = 1;
  return 0;
}

void stopLogging(LogState* s) {
  s->on = 0;
  s->target = nullptr;
}

}  // namespace apideco
