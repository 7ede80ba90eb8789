#pragma once
// The content helpers that the text-to-speech server runs on its sentence
// message between sentences, as inline code: the runtime's msg_CheckEmpty,
// msg_CheckOpenMarker, msg_ResetContent and msg_ResetAll run it, and the
// server, which carries its own copies of them (the CE 6 runtime keeps them
// internal), runs the same.
#include <cstring>

#include "runtime/qx_msg.h"

namespace qx::msgcontent {

// The blocks the content resets leave alone: the markers and their strings.
inline bool keptByContentReset(uint32_t tag) { return tag == kMarkerTag || tag == 39; }

inline const MessageBlock* findBlock(const MessageObject* message, uint32_t tag) {
  for (uint8_t i = 0; i < message->blockCount; ++i)
    if (message->blocks[i]->tag == tag) return message->blocks[i];
  return nullptr;
}

inline void clearUsed(MessageObject* message, bool keepMarkers) {
  for (uint8_t i = 0; i < message->blockCount; ++i) {
    MessageBlock* b = message->blocks[i];
    if (!(keepMarkers && keptByContentReset(b->tag))) b->used = 0;
  }
}

inline int checkEmpty(const MessageObject* message, int* empty) {
  if (!message || !empty) return 0;
  *empty = 1;
  for (uint8_t i = 0; i < message->blockCount; ++i) {
    const MessageBlock* b = message->blocks[i];
    if (!keptByContentReset(b->tag) && b->used != 0) *empty = 0;
  }
  return 1;
}

inline int resetContent(MessageObject* message) {
  if (!message) return 0;
  clearUsed(message, true);
  return 1;
}

inline int resetAll(MessageObject* message) {
  if (!message) return 0;
  clearUsed(message, false);
  return 1;
}

// The records block 18 really holds: a used count beyond the block's storage,
// or a block sized for another element, is not read past its end.
inline uint32_t markerRecordCount(const MessageBlock* block) {
  if (block->elementSize != sizeof(MarkerRecord)) return 0;
  return block->used < block->capacity ? block->used : block->capacity;
}

inline MarkerRecord markerRecordAt(const MessageBlock* block, uint32_t i) {
  MarkerRecord r;
  std::memcpy(&r, static_cast<const char*>(block->data) + size_t(i) * sizeof r, sizeof r);
  return r;
}

// *open = 1 when, among the records at the first record's position, a skip
// record (type 16, subtype 32) that opens a region is not followed by one
// that closes it.
inline int checkOpenMarker(const MessageObject* message, int* open) {
  if (!message || !open) return 0;
  const MessageBlock* markers = findBlock(message, kMarkerTag);
  if (!markers) return 0;
  *open = 0;
  const uint32_t records = markerRecordCount(markers);
  if (records == 0) return 1;
  const uint32_t position = markerRecordAt(markers, 0).position;
  for (uint32_t i = 0; i < records; ++i) {
    const MarkerRecord r = markerRecordAt(markers, i);
    if (r.position == position && r.type == 16 && r.subtype == 32) *open = r.value != 0;
  }
  return 1;
}

}  // namespace qx::msgcontent
