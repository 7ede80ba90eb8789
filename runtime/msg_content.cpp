// The content helpers the text-to-speech server runs between sentences.
#include "runtime/msg_internal.h"

namespace {

using namespace qx::msg;

void clearUsed(MessageObject* message, bool keepMarkers) {
  for (uint8_t i = 0; i < message->blockCount; ++i) {
    MessageBlock* b = message->blocks[i];
    if (!(keepMarkers && keptByContentReset(b->tag))) b->used = 0;
  }
}

}  // namespace

extern "C" {

int msg_CheckEmpty(const MessageObject* message, HeapHandle, int* empty) {
  if (!message || !empty) return 0;
  *empty = 1;
  for (uint8_t i = 0; i < message->blockCount; ++i) {
    const MessageBlock* b = message->blocks[i];
    if (!keptByContentReset(b->tag) && b->used != 0) *empty = 0;
  }
  return 1;
}

int msg_ResetContent(MessageObject* message, HeapHandle) {
  if (!message) return 0;
  clearUsed(message, true);
  return 1;
}

int msg_ResetAll(MessageObject* message, HeapHandle) {
  if (!message) return 0;
  clearUsed(message, false);
  return 1;
}

}  // extern "C"
