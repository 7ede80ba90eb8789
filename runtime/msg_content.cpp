// The content helpers the text-to-speech server runs between sentences
// (runtime/msg_content.h holds their code, which the server carries too).
#include "runtime/msg_content.h"

extern "C" {

int msg_CheckEmpty(const MessageObject* message, HeapHandle, int* empty) {
  return qx::msgcontent::checkEmpty(message, empty);
}

int msg_ResetContent(MessageObject* message, HeapHandle) { return qx::msgcontent::resetContent(message); }

int msg_ResetAll(MessageObject* message, HeapHandle) { return qx::msgcontent::resetAll(message); }

}  // extern "C"
