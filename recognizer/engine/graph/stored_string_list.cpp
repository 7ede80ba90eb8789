// The stored string list.
#include "recognizer/engine/graph/stored_string_list.h"

#include <cstring>

#include "recognizer/engine/graph/graph_status.h"
#include "runtime/qx_heap.h"

namespace {

// Converts between a flat buffer of length-prefixed 16-bit strings and a list of pointers to
// separate blocks. Loading bounds the count by the buffer size, allocates the pointer array from
// the heap, then copies each string with its length word into the pool. Saving writes the same
// layout back, so each block can be copied whole in both directions. The two owners differ:
// freeing the list releases the array, while the strings live as long as the pool.
constexpr size_t kCountBytes = 4;
// Also the size of one unit, so a string of length n takes (n + 1) times this.
constexpr size_t kLengthBytes = 2;

uint16_t readU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

extern "C" {

QxResult strlist_Init(HeapHandle heap, uint32_t count, StoredStringList* list) {
  list->heap = heap;
  list->count = count;
  list->strings = nullptr;
  if (count == 0) return 0;
  list->strings = static_cast<uint16_t**>(heap_Calloc(heap, count, sizeof(uint16_t*)));
  if (!list->strings) {
    list->count = 0;
    return graphstatus::kOutOfMemory;
  }
  return 0;
}

QxResult strlist_Load(HeapHandle heap, FastAllocPool* pool, const void* buffer, size_t size,
                      StoredStringList* list) {
  *list = StoredStringList{heap, 0, nullptr};
  if (!buffer || size < kCountBytes) return graphstatus::kInvalidArgument;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t count;
  std::memcpy(&count, bytes, sizeof count);
  // Every string takes at least its length word.
  const size_t fits = (size - kCountBytes) / kLengthBytes;
  if (count > fits) count = uint32_t(fits);
  if (QxResult r = strlist_Init(heap, count, list)) return r;
  size_t at = kCountBytes;
  uint32_t read = 0;
  while (read < count && size - at >= kLengthBytes) {
    const uint16_t length = readU16(bytes + at);
    const size_t blockBytes = (size_t(length) + 1) * kLengthBytes;
    if (size - at < blockBytes) break;
    // The size is rounded up to 4-byte words: length 2 takes 6 bytes and asks for 2 words.
    auto* block = static_cast<uint16_t*>(fastallo_Alloc(pool, uint32_t((blockBytes + 3) / 4)));
    if (!block) {
      strlist_Free(list);
      return graphstatus::kOutOfMemory;
    }
    std::memcpy(block, bytes + at, blockBytes);
    list->strings[read++] = block;
    at += blockBytes;
  }
  // A string cut off by the buffer's end is left out and the load still succeeds, so callers
  // compare counts if they need them all.
  list->count = read;
  return 0;
}

QxResult strlist_Save(const StoredStringList* list, void* buffer, uint32_t* outSize) {
  uint32_t size = kCountBytes;
  for (uint32_t i = 0; i < list->count; ++i) size += (uint32_t(list->strings[i][0]) + 1) * kLengthBytes;
  *outSize = size;
  if (!buffer) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  std::memcpy(out, &list->count, sizeof list->count);
  size_t at = kCountBytes;
  for (uint32_t i = 0; i < list->count; ++i) {
    const size_t bytes = (size_t(list->strings[i][0]) + 1) * kLengthBytes;
    std::memcpy(out + at, list->strings[i], bytes);
    at += bytes;
  }
  return 0;
}

void strlist_Free(StoredStringList* list) {
  if (list->strings) heap_Free(list->heap, list->strings);
  list->strings = nullptr;
  list->heap = nullptr;
  list->count = 0;
}

}  // extern "C"
