// Handle checks and the state section of an instance: 1 idle, 2 busy
// (parameter work or closing), 3 speaking, 4 interrupted. A second speak,
// a parameter change or a close while a speak runs is refused instead of
// waiting; ttseg_Break is the one operation meant to come from another
// thread, and it only moves the section from 3 to 4.
#include "runtime/qx_rsrc.h"
#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_object.h"

namespace ttseg {

QxResult checkClass(SafeHandle handle, Class** out) {
  if (safeh_HandleCheck(handle, kTtsegClassTag, sizeof(Class)) != 0) return qx::result(kBadHandle);
  *out = static_cast<Class*>(handle.ptr);
  return 0;
}

QxResult checkInstance(SafeHandle handle, Object** out) {
  QxResult r = safeh_HandleCheck(handle, kTtsegObjectTag, sizeof(Object));
  if (r != 0) return qx::resultNumber(r) == qx::generic(8) ? qx::result(kBadHandle) : r;
  auto* o = static_cast<Object*>(handle.ptr);
  if (srvspi_SecExValidate(o->section, kTtsegObjectTag) != 0) return qx::result(kBadHandle);
  *out = o;
  return 0;
}

QxResult enterState(Object* o, uint32_t from, uint32_t to, uint32_t* old, const char* busyLine) {
  const uint32_t allowed[] = {from};
  QxResult r = srvspi_SecExToState(o->section, allowed, 1, to, old);
  if (r == 0) return 0;
  if (qx::resultNumber(r) == qx::generic(9)) {
    TTSEG_LOG(o->record, kLogError, "%s", busyLine);
  } else {
    TTSEG_LOG(o->record, kLogError, "TTSEG object is busy : Unexpected Error from srvspi (%d)", int(r));
  }
  return qx::result(kBusy);
}

void restoreState(Object* o, uint32_t old) { srvspi_SecExToState(o->section, nullptr, 0, old, nullptr); }

uint32_t stateOf(const Object* o) {
  uint32_t state = 0;
  srvspi_SecExGetState(o->section, &state);
  return state;
}

void markResults(const TtsegParam* list, uint16_t count, uint32_t* results, std::initializer_list<uint32_t> ids,
                 QxResult word) {
  if (!list || !results) return;
  for (uint16_t i = 0; i < count; ++i) {
    for (uint32_t id : ids) {
      if (list[i].id == id) results[i] = word;
    }
  }
}

}  // namespace ttseg

using namespace ttseg;

extern "C" QxResult ttseg_Break(SafeHandle instance) {
  Object* o = nullptr;
  QxResult r = checkInstance(instance, &o);
  if (r != 0) return r;
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Break : Begin");
  // Written before the state moves under the section's lock, so that the
  // speak that sees the interrupted state sees it too.
  o->resetValue = 0;
  if ((r = enterState(o, kSpeaking, kInterrupted, nullptr)) != 0) return r;
  TTSEG_LOG(o->record, kLogTrace, "TTSEG Break : End");
  return 0;
}
