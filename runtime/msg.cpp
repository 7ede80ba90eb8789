// Message objects and their blocks. Blocks stay in creation order, except
// that freeing one moves the last block into its slot; lookup by tag takes
// the first block with it.
#include <cstring>

#include "runtime/msg_internal.h"
#include "runtime/qx_heap.h"

namespace qx {

// Keeps a message as one heap object holding an array of pointers to separately allocated blocks,
// each reached by its tag. The sized calls go to addBlock or resizeBlock with the caller's element
// size, while the unsized ones first pass through withTagSize, which takes the size from the tag
// table here. Blocks, array and object come from the heap stored at open and go back to it.
// Because the array holds pointers, growing it moves no block.
uint32_t messageElementSize(uint32_t tag) {
  switch (tag) {
    case 17: case 23: case 26: case 27: case 30: case 37: case 38: case 40:
      return 2;
    case 28: case 32:
      return 4;
    case kMarkerTag:
      return sizeof(MarkerRecord);
    case 0: case 19: case 24: case 41:
      return kUnknownElementSize;
    default:
      // Tags up to 42 that no case names hold single bytes, so 12 gives 1, while 43 gives
      // kUnknownElementSize.
      return tag <= 42 ? 1 : kUnknownElementSize;
  }
}

namespace msg {

MessageBlock* find(const MessageObject* message, uint32_t tag) {
  // An 8-bit index is enough because addBlock stops at 255 blocks: after slot 254 the index
  // becomes 255 and the loop ends.
  for (uint8_t i = 0; i < message->blockCount; ++i)
    if (message->blocks[i]->tag == tag) return message->blocks[i];
  return nullptr;
}

}  // namespace msg
}  // namespace qx

namespace {

using namespace qx::msg;

constexpr uint32_t kMaxBlocks = 255;
// A block stores its capacity in 16 bits, so 0x10000 would be kept as 0 if it were let through.
constexpr uint32_t kMaxCapacity = 0xFFFF;

// Heap requests are never for 0 bytes, so a null answer always means the
// heap is out of memory.
size_t dataBytes(uint32_t capacity, uint32_t elementSize) {
  size_t bytes = size_t(capacity) * elementSize;
  return bytes ? bytes : 1;
}

// Makes the data, the block record and the longer pointer array in that order, each only if the
// one before succeeded, so the single test of `blocks` covers all three. The message's count and
// array pointer change only after that test.
QxResult addBlock(MessageObject* m, uint32_t tag, uint32_t capacity, uint32_t elementSize) {
  if (capacity > kMaxCapacity) return qx::result(kInvalid);
  if (m->blockCount >= kMaxBlocks) return qx::result(kOutOfMemory);
  size_t bytes = dataBytes(capacity, elementSize);
  void* data = heap_Alloc(m->heap, bytes);
  auto* block = data ? static_cast<MessageBlock*>(heap_Alloc(m->heap, sizeof(MessageBlock))) : nullptr;
  auto* blocks = block ? static_cast<MessageBlock**>(
                             heap_Realloc(m->heap, m->blocks, sizeof(MessageBlock*) * (m->blockCount + 1u)))
                       : nullptr;
  if (!blocks) {
    heap_Free(m->heap, block);
    heap_Free(m->heap, data);
    return qx::result(kOutOfMemory);
  }
  // Byte blocks start as spaces, as text does, but the marker counts must start at zero. Wider
  // elements are not filled here.
  if (elementSize == 1) std::memset(data, tag == qx::kMarkerCountTag ? 0 : ' ', bytes);
  *block = MessageBlock{data, 0, tag, uint16_t(capacity), elementSize};
  blocks[m->blockCount++] = block;
  m->blocks = blocks;
  return 0;
}

// A tag that is not there yet is created instead. For an existing block the used count is kept, so
// after a shrink it can be above the capacity and a reader has to clip it, as markerRecordCount
// does. Added bytes are not filled.
QxResult resizeBlock(MessageObject* m, uint32_t tag, uint32_t capacity, uint32_t elementSize) {
  MessageBlock* block = find(m, tag);
  if (!block) return addBlock(m, tag, capacity, elementSize);
  if (capacity > kMaxCapacity) return qx::result(kInvalid);
  void* data = heap_Realloc(m->heap, block->data, dataBytes(capacity, elementSize));
  if (!data) return qx::result(kOutOfMemory);
  block->data = data;
  block->capacity = uint16_t(capacity);
  block->elementSize = elementSize;
  return 0;
}

// Runs a sized variant with the tag's element size; a tag without one is
// refused before anything is sized from it.
QxResult withTagSize(MessageObject* m, uint32_t tag, uint32_t capacity,
                     QxResult (*sized)(MessageObject*, uint32_t, uint32_t, uint32_t)) {
  uint32_t size = qx::messageElementSize(tag);
  if (size == qx::kUnknownElementSize) return qx::result(kInvalid);
  // The null check on the message is left to `sized`; both functions passed in make it first.
  return sized(m, tag, capacity, size);
}

void freeBlock(MessageObject* m, MessageBlock* block) {
  heap_Free(m->heap, block->data);
  heap_Free(m->heap, block);
}

}  // namespace

extern "C" {

// The block array starts as null, and the first addBlock hands that null to heap_Realloc to create
// it.
QxResult msg_ObjOpen(uint32_t owner, HeapHandle heap, MessageObject** out) {
  if (!out) return qx::result(kInvalid);
  auto* m = static_cast<MessageObject*>(heap_Alloc(heap, sizeof(MessageObject)));
  if (!m) return qx::result(kOutOfMemory);
  *m = MessageObject{heap, owner, 0, nullptr};
  *out = m;
  return 0;
}

// The object goes last because its heap handle and array are needed to release the rest.
QxResult msg_ObjClose(MessageObject* message) {
  if (!message) return qx::result(kInvalid);
  for (uint8_t i = 0; i < message->blockCount; ++i) freeBlock(message, message->blocks[i]);
  heap_Free(message->heap, message->blocks);
  heap_Free(message->heap, message);
  return 0;
}

QxResult msg_GetcBlock(const MessageObject* message, uint8_t* count) {
  if (!message || !count) return qx::result(kInvalid);
  *count = message->blockCount;
  return 0;
}

// Writes one entry per block in slot order with no size check, so `tags` needs room for the count
// that msg_GetcBlock gives.
QxResult msg_GetTags(const MessageObject* message, uint32_t* tags) {
  if (!message || !tags) return qx::result(kInvalid);
  for (uint8_t i = 0; i < message->blockCount; ++i) tags[i] = message->blocks[i]->tag;
  return 0;
}

QxResult msg_GetcElem(const MessageObject* message, uint32_t tag, uint16_t* capacity) {
  if (!message || !capacity) return qx::result(kInvalid);
  const MessageBlock* block = find(message, tag);
  if (!block) return qx::result(kAbsent);
  *capacity = block->capacity;
  return 0;
}

// Hands out the block itself, not a copy. msg_FreeBlock ends its life, and a resize may replace
// its data pointer.
QxResult msg_GetpBlock(const MessageObject* message, uint32_t tag, MessageBlock** block, uint16_t* capacity) {
  if (!message || !block || !capacity) return qx::result(kInvalid);
  MessageBlock* b = find(message, tag);
  if (!b) return qx::result(kAbsent);
  *block = b;
  *capacity = b->capacity;
  return 0;
}

// Refusing a tag that is present, as msg_SetTag does too, keeps each tag to one block.
QxResult msg_AllocSizedBlock(MessageObject* message, uint32_t tag, uint32_t capacity, uint32_t elementSize) {
  if (!message) return qx::result(kInvalid);
  if (find(message, tag)) return qx::result(kPresent);
  return addBlock(message, tag, capacity, elementSize);
}

QxResult msg_AllocBlock(MessageObject* message, uint32_t tag, uint32_t capacity) {
  return withTagSize(message, tag, capacity, msg_AllocSizedBlock);
}

QxResult msg_ReallocSizedBlock(MessageObject* message, uint32_t tag, uint32_t capacity, uint32_t elementSize) {
  if (!message) return qx::result(kInvalid);
  return resizeBlock(message, tag, capacity, elementSize);
}

QxResult msg_ReallocBlock(MessageObject* message, uint32_t tag, uint32_t capacity) {
  return withTagSize(message, tag, capacity, msg_ReallocSizedBlock);
}

QxResult msg_FreeBlock(MessageObject* message, uint32_t tag) {
  if (!message) return qx::result(kInvalid);
  for (uint8_t i = 0; i < message->blockCount; ++i) {
    if (message->blocks[i]->tag != tag) continue;
    freeBlock(message, message->blocks[i]);
    // With tags 1, 2, 3, 4, freeing 2 leaves 1, 4, 3. Freeing the last block just lowers the
    // count.
    message->blocks[i] = message->blocks[--message->blockCount];
    if (message->blockCount == 0) {
      heap_Free(message->heap, message->blocks);
      message->blocks = nullptr;
    }
    return 0;
  }
  return qx::result(kAbsent);
}

QxResult msg_SetTag(MessageObject* message, uint32_t oldTag, uint32_t newTag) {
  if (!message) return qx::result(kInvalid);
  MessageBlock* block = find(message, oldTag);
  if (!block) return qx::result(kAbsent);
  // This also answers kPresent when both tags are the same, since the block then finds itself.
  if (find(message, newTag)) return qx::result(kPresent);
  // Both tags must be byte tags in the table, so renaming 17 to 23 is refused although both have
  // two-byte elements.
  if (qx::messageElementSize(oldTag) != 1 || qx::messageElementSize(newTag) != 1) return qx::result(kSizesDiffer);
  block->tag = newTag;
  return 0;
}

}  // extern "C"
