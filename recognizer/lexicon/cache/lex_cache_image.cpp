// LexCache: packing the cache into its image and building a cache from one.
#include "recognizer/framework/binblock.h"
#include "recognizer/lexicon/cache/lex_cache_entry.h"
#include "runtime/qx_heap.h"

namespace {

using namespace lexcache;

// Packs a cache into one flat buffer and builds a cache back from such a buffer. The buffer holds
// a head, the entries in key order and the ring of key positions with the oldest word first, so
// loading copies and sorts nothing. Saving runs pack and, outside the CE5 edition, wrap, which
// puts the buffer into a binary block. Building has consistent check the buffer before load copies
// from it, because load does no bounds checks of its own; a buffer that fails is dropped and
// emptyCache takes over.
LexCache* self(void* object) { return static_cast<LexCache*>(object); }

QxResult outOfMemory() { return qx::result(0x8020200A); }

constexpr uint32_t kPackedHeadBytes = 8;  // packed size, capacity, count
constexpr uint32_t kImageAlignment = 4;
constexpr uint32_t kPoolCountFactor = 4;  // a loaded cache pools only when its room is this many times its words

uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The ring's positions and the zero word that ends them, 2 bytes each: 3 words take 8 bytes, an
// empty cache 2.
uint32_t ringBytes(uint32_t count) { return 2 * (count + 1); }

// The packed buffer on the cache's heap.
QxResult pack(LexCache* c, uint8_t** out, uint32_t* outSize) {
  // Summed in 64 bits so that going past the 32-bit size field shows up below instead of wrapping.
  // An empty cache packs to 10 bytes.
  uint64_t total = kPackedHeadBytes + ringBytes(c->count);
  for (uint16_t i = 0; i < c->count; ++i) total += contentSize(entryOfKey(c, c->keys[i]));
  if (total > 0xFFFFFFFFu) return outOfMemory();
  auto* buffer = static_cast<uint8_t*>(heap_Alloc(c->chain.heap, size_t(total)));
  if (!buffer) return outOfMemory();
  const uint32_t size = uint32_t(total);
  std::memcpy(buffer, &size, sizeof size);
  put16(buffer + 4, c->capacity);
  put16(buffer + 6, c->count);
  uint8_t* w = buffer + kPackedHeadBytes;
  for (uint16_t i = 0; i < c->count; ++i) {
    const uint8_t* entry = entryOfKey(c, c->keys[i]);
    const uint32_t bytes = contentSize(entry);
    // The content's size, not the block's: a block reused for a smaller entry is larger than what
    // it holds, and consistent rejects an entry with bytes left over.
    put16(w, uint16_t(bytes));
    std::memcpy(w + 2, entry + 2, bytes - 2);
    w += bytes;
  }
  // Oldest first: a full ring starts at the cursor.
  const bool full = c->count == c->capacity;
  // Until the ring is full its oldest word is at index 0. With capacity 4, a full ring and the
  // cursor at index 3, the order written is 3, 0, 1, 2.
  const uint32_t start = full ? uint32_t(c->cursor - c->ring) : 0;
  for (uint32_t i = 0; i < c->count; ++i, w += 2) put16(w, c->ring[(start + i) % c->capacity]);
  put16(w, 0);
  *out = buffer;
  *outSize = size;
  return 0;
}

// The packed buffer as one chunk of a binary block of the cache's type.
QxResult wrap(const uint8_t* packed, uint32_t size, void** block, uint32_t* blockSize) {
  BinBlockSizeCalc calc;
  if (BinBlockSizeCalc_Con(&calc, kImageAlignment) != 0) return outOfMemory();
  BinBlockSizeCalc_AddChunk(&calc, size);
  BinBlockEditor editor;
  QxResult r = BinBlockEditor_ConNew(&editor, BinBlockSizeCalc_GetTotalSize(&calc), kImageAlignment,
                                     kLexCacheImageType, kLexCacheImageVersion);
  void* payload = nullptr;
  if (r == 0) r = BinBlockEditor_AddChunk(&editor, kLexCacheChunkId, &payload, size);
  if (r == 0) {
    std::memcpy(payload, packed, size);
    r = BinBlockEditor_Finish(&editor, block, blockSize);
  }
  BinBlockEditor_Term(&editor);
  return r == 0 ? 0 : outOfMemory();
}

// Whether the packed buffer holds together: sizes within their bounds and
// equal to their content, the count within the capacity, keys in order,
// every slot and every ring position of the count exactly once. `seen` has
// room for the count.
bool consistent(const uint8_t* p, uint32_t size, uint8_t* seen) {
  const uint32_t total = get32(p);
  const uint16_t capacity = get16(p + 4), count = get16(p + 6);
  if (total > size || capacity == 0 || count > capacity || total < kPackedHeadBytes + ringBytes(count)) return false;
  const uint8_t* end = p + total - ringBytes(count);
  const uint8_t* w = p + kPackedHeadBytes;
  const uint8_t* previous = nullptr;
  std::memset(seen, 0, count);
  for (uint32_t i = 0; i < count; ++i) {
    if (end - w < kEntryHeadBytes) return false;
    const uint16_t bytes = blockSize(w);
    if (bytes > end - w) return false;
    const uint8_t* entryEnd = w + bytes;
    const uint8_t* q = w + kEntryHeadBytes;
    for (uint16_t k = 0; k < itemCount(w); ++k) {
      if (entryEnd - q < kItemHeadBytes || entryEnd - q - kItemHeadBytes < evenUp(get16(q + 2))) return false;
      q = nextItem(q);
    }
    if (entryEnd - q < kKeyHeadBytes || entryEnd - q - kKeyHeadBytes < evenUp(keyLength(q))) return false;
    const uint8_t* key = q;
    // The key must end the entry to the byte. Without items, a 3-byte key makes an entry of 4 + 4
    // + 4 = 12 bytes; a size field of 14 fails here.
    if (key + kKeyHeadBytes + evenUp(keyLength(key)) != entryEnd) return false;
    // With count entries, slots below count and no repeats, slots 0 to count - 1 are all taken.
    // Insertion relies on this when it gives a new word the slot numbered count.
    if (slotOf(key) >= count || seen[slotOf(key)]) return false;
    seen[slotOf(key)] = 1;
    // Equal keys fail as well, so no key is held twice.
    if (previous && compareKeys(keyBytes(previous), keyLength(previous), keyBytes(key), keyLength(key)) >= 0)
      return false;
    previous = key;
    w = entryEnd;
  }
  if (w != end) return false;
  std::memset(seen, 0, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t position = get16(end + 2 * i);
    if (position >= count || seen[position]) return false;
    seen[position] = 1;
  }
  return true;
}

QxResult emptyCache(LexCache* c, uint16_t capacity) {
  if (capacity == 0) return qx::result(0x80202007);
  QxResult r = allocTables(c, capacity);
  if (r == 0) c->poolInUse = 1;
  return r;
}

// Copies the entries and the ring of a consistent packed buffer.
QxResult load(LexCache* c, const uint8_t* p, uint16_t capacity) {
  const uint16_t count = get16(p + 6);
  // Set before the first allocBlock, which goes by it. For 100 words a capacity of 400 leaves the
  // pool off and 401 turns it on.
  c->poolInUse = capacity > kPoolCountFactor * uint32_t(count);
  QxResult r = allocTables(c, capacity);
  if (r != 0) return r;
  const uint8_t* w = p + kPackedHeadBytes;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t bytes = blockSize(w);
    uint8_t* block = allocBlock(c, bytes);
    if (!block) {
      // Undone through the key index and slot table, so each entry is entered in both before the
      // next is allocated, and the tables go only after the blocks.
      for (uint16_t j = 0; j < i; ++j) releaseBlock(c, entryOfKey(c, c->keys[j]));
      freeTables(c);
      fastallo_FreeAll(&c->pool);
      return outOfMemory();
    }
    std::memcpy(block, w, bytes);
    uint8_t* key = block + (keyItemOf(w) - w);
    c->keys[i] = key;
    c->slots[slotOf(key)] = block;
    w += bytes;
  }
  for (uint16_t i = 0; i < count; ++i) c->ring[i] = get16(w + 2 * i);
  c->count = count;
  // The oldest word was saved first, so a full ring has its next victim at index 0. Otherwise the
  // cursor marks the first free place: 100 words in a capacity of 200 put it at index 100.
  c->cursor = count == capacity ? c->ring : c->ring + count;
  return 0;
}

// A cache from the packed buffer of `size` bytes.
QxResult build(LexCache* c, HeapHandle heap, const uint8_t* p, uint32_t size, uint16_t capacity) {
  QxResult r = LexChain_Con(c, heap, nullptr);
  if (r != 0) return r;
  initFields(c);
  const uint16_t saved = size >= kPackedHeadBytes ? get16(p + 4) : 0;
  const uint16_t wanted = capacity ? capacity : saved;
  // A capacity below the saved one drops the words: a cache saved for 500 and opened for 300
  // starts empty.
  if (size < kPackedHeadBytes + ringBytes(0) || wanted < saved) return emptyCache(c, wanted);
  const uint16_t count = get16(p + 6);
  auto* seen = static_cast<uint8_t*>(heap_Alloc(heap, count ? count : 1));
  if (!seen) return outOfMemory();
  const bool usable = consistent(p, size, seen);
  heap_Free(heap, seen);
  return usable ? load(c, p, wanted) : emptyCache(c, wanted);
}

}  // namespace

extern "C" {

QxResult LexCache_GetBinaryBuffer(void* object, void** buffer, uint32_t* size) {
  if (!buffer || !size) return qx::result(0x80202006);
  *buffer = nullptr;
  *size = 0;
  uint8_t* packed = nullptr;
  uint32_t packedSize = 0;
  QxResult r = pack(self(object), &packed, &packedSize);
  if (r != 0) return r;
  if constexpr (qx::kCe5) {
    *buffer = packed;
    *size = packedSize;
    return 0;
  }
  r = wrap(packed, packedSize, buffer, size);
  heap_Free(self(object)->chain.heap, packed);
  return r;
}

QxResult LexCache_ConFromBuffer(void* object, HeapHandle heap, const void* image, uint32_t length,
                                uint16_t capacity) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  if constexpr (qx::kCe5) {
    if (!image) return qx::result(0x80202006);
    return build(self(object), heap, static_cast<const uint8_t*>(image), length, capacity);
  }
  BinBlockReader reader;
  r = BinBlockReader_Con(&reader, image, length);
  void* payload = nullptr;
  uint32_t size = 0;
  if (r == 0 && BinBlockReader_GetType(&reader) != kLexCacheImageType) r = qx::result(0x80202007);
  if (r == 0) r = BinBlockReader_FindChunk(&reader, kLexCacheChunkId, &payload, &size);
  BinBlockReader_Term(&reader);
  // A block of the cache's type without its chunk holds no cache.
  if (r == qx::result(0x80003654)) return 1;
  // A return up to here leaves the object built as a HeapObject only, not as a chain link or a
  // cache.
  if (r != 0) return r;
  return build(self(object), heap, static_cast<const uint8_t*>(payload), size, capacity);
}

}  // extern "C"
