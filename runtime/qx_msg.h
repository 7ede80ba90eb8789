#pragma once
// Message objects: sets of tagged blocks exchanged with the outside speech
// components. Each block is an array of elements whose size follows from
// the tag (or is given explicitly for the sized variants).
#include "runtime/qx_types.h"

extern "C" {

typedef struct MessageBlock {
  void* data;          // capacity x element size bytes
  uint16_t used;       // element count, maintained by the users
  uint32_t tag;
  uint16_t capacity;   // in elements
  uint32_t elementSize;  // bytes per element the data was sized with
} MessageBlock;

typedef struct MessageObject {
  HeapHandle heap;  // of every allocation of the message
  uint32_t owner;   // stored, never read
  uint8_t blockCount;
  MessageBlock** blocks;  // blockCount entries, null while there is none
} MessageObject;

// The element of block 18.
typedef struct MarkerRecord {
  uint32_t type;  // 1 = span record
  uint32_t partner[2];  // belong to the exchange partners
  uint32_t position;  // in the text
  uint32_t length;
  uint16_t subtype;
  uint16_t value;
} MarkerRecord;

QxResult msg_ObjOpen(uint32_t owner, HeapHandle heap, MessageObject** out);
QxResult msg_ObjClose(MessageObject* message);
QxResult msg_GetcBlock(const MessageObject* message, uint8_t* count);
// Writes the tag of every block, in block order.
QxResult msg_GetTags(const MessageObject* message, uint32_t* tags);
QxResult msg_GetcElem(const MessageObject* message, uint32_t tag, uint16_t* capacity);
QxResult msg_GetpBlock(const MessageObject* message, uint32_t tag, MessageBlock** block, uint16_t* capacity);
QxResult msg_AllocBlock(MessageObject* message, uint32_t tag, uint32_t capacity);
QxResult msg_AllocSizedBlock(MessageObject* message, uint32_t tag, uint32_t capacity, uint32_t elementSize);
QxResult msg_ReallocSizedBlock(MessageObject* message, uint32_t tag, uint32_t capacity, uint32_t elementSize);
QxResult msg_ReallocBlock(MessageObject* message, uint32_t tag, uint32_t capacity);
QxResult msg_FreeBlock(MessageObject* message, uint32_t tag);
QxResult msg_SetTag(MessageObject* message, uint32_t oldTag, uint32_t newTag);
// Tag 12 rebuilds the per-position marker counts of block 12 from block 18.
QxResult msg_UpdateMarkerBlock(MessageObject* message, uint32_t tag);

// Class and error-string queries that do nothing, and a size-of-tag query
// that is not supported.
QxResult msg_ClassOpen(void* messageClass);
QxResult msg_ClassClose(void* messageClass);
QxResult msg_ErrorGetString(QxResult word, const char** text);
QxResult msg_ErrorGetModuleName(const char** text);
QxResult msg_GetSizeOfTag(uint32_t tag, uint32_t* size);

// Helpers of the text-to-speech server; each answers 1 on success and 0 on
// failure. The heap is the one the message's temporary work would use.
// *empty = 1 when every block but 18 and 39 has a used count of 0.
int msg_CheckEmpty(const MessageObject* message, HeapHandle heap, int* empty);
// *open = 1 when, among the records of block 18 at the first record's
// position, a record of type 16 and subtype 32 with a nonzero value is not
// followed by one with value 0. Answers 0 when there is no block 18.
int msg_CheckOpenMarker(const MessageObject* message, HeapHandle heap, int* open);
// Used count 0 for every block but 18 and 39.
int msg_ResetContent(MessageObject* message, HeapHandle heap);
// Used count 0 for every block.
int msg_ResetAll(MessageObject* message, HeapHandle heap);

}  // extern "C"

namespace qx {
inline constexpr uint32_t kUnknownElementSize = 0xFFFF;
inline constexpr uint32_t kMarkerCountTag = 12;
inline constexpr uint32_t kMarkerTag = 18;
// Element size of a tag's blocks; kUnknownElementSize for a tag with none.
uint32_t messageElementSize(uint32_t tag);
}  // namespace qx
