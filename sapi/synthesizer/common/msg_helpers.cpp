/*
 * Forwards each call to the runtime's msgcontent code and drops the heap argument, which none of
 * these operations needs; the answers pass through unchanged.
 */
#include "sapi/synthesizer/common/msg_helpers.h"

#include "runtime/msg_content.h"

namespace tts {

int msg_CheckEmpty(const MessageObject* message, HeapHandle, int* empty) {
  return qx::msgcontent::checkEmpty(message, empty);
}

int msg_CheckOpenMarker(const MessageObject* message, HeapHandle, int* open) {
  return qx::msgcontent::checkOpenMarker(message, open);
}

int msg_ResetContent(MessageObject* message, HeapHandle) { return qx::msgcontent::resetContent(message); }

int msg_ResetAll(MessageObject* message, HeapHandle) { return qx::msgcontent::resetAll(message); }

}  // namespace tts
