#pragma once
// The server's own copies of the runtime's message content helpers, which
// the CE 6 runtime keeps internal: each answers 1 on success and 0 on
// failure, as the runtime's do.
#include "runtime/qx_msg.h"

namespace tts {

// *empty = 1 when every block but 18 and 39 has a used count of 0.
int msg_CheckEmpty(const MessageObject* message, HeapHandle heap, int* empty);
// *open = 1 when block 18 holds, at its first record's position, a skipped
// region that opens and does not close there; 0 when there is no block 18.
int msg_CheckOpenMarker(const MessageObject* message, HeapHandle heap, int* open);
// Used count 0 for every block but 18 and 39.
int msg_ResetContent(MessageObject* message, HeapHandle heap);
// Used count 0 for every block.
int msg_ResetAll(MessageObject* message, HeapHandle heap);

}  // namespace tts
