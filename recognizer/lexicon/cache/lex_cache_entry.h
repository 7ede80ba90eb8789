#pragma once
// The cache's entry blocks (layout in lex_cache.h) and what the cache's
// files share: reading and writing their fields, block allocation from the
// pool or the heap, the key search and the tables.
#include <cstring>

#include "recognizer/lexicon/cache/lex_cache.h"

namespace lexcache {

constexpr uint32_t kEntryHeadBytes = 4;  // size, n
constexpr uint32_t kItemHeadBytes = 4;   // kind, tag, length
constexpr uint32_t kKeyHeadBytes = 4;    // slot, key length
constexpr uint32_t kLargestEntry = 0xFFFF;
constexpr uint16_t kNoPosition = 0xFFFF;

inline uint16_t get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
constexpr uint32_t evenUp(uint32_t n) { return (n + 1) & ~1u; }

inline uint16_t blockSize(const uint8_t* entry) { return get16(entry); }
inline uint16_t itemCount(const uint8_t* entry) { return get16(entry + 2); }
inline uint16_t slotOf(const uint8_t* keyItem) { return get16(keyItem); }
inline uint16_t keyLength(const uint8_t* keyItem) { return get16(keyItem + 2); }
inline const uint8_t* keyBytes(const uint8_t* keyItem) { return keyItem + kKeyHeadBytes; }

// The item after the one at p.
inline const uint8_t* nextItem(const uint8_t* p) { return p + kItemHeadBytes + evenUp(get16(p + 2)); }
// The key item of a well-formed entry.
const uint8_t* keyItemOf(const uint8_t* entry);
// The size an entry's content takes.
uint32_t contentSize(const uint8_t* entry);
inline uint8_t* entryOfKey(const LexCache* c, const uint8_t* keyItem) { return c->slots[slotOf(keyItem)]; }

// Key order: longer keys first, equal lengths in ascending byte order.
// Negative when the key at a sorts before the key b.
int compareKeys(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength);

// A block of `size` bytes: from the pool's free list or the pool below
// kLexCachePooledBelow bytes while the pool is in use, else from the heap.
uint8_t* allocBlock(LexCache* c, uint32_t size);
// Gives a block back the way it came, by the size in its first field,
// filled with 0xFF first.
void releaseBlock(LexCache* c, uint8_t* block);

// The key index, slot table (both zeroed) and ring (empty) for the capacity.
// Out of memory 0x8020200A with nothing kept.
QxResult allocTables(LexCache* c, uint16_t capacity);
// Gives the key index, slot table and ring back.
void freeTables(LexCache* c);

// Sets the class and the fields of an empty cache of no capacity over the
// chain link the object already is.
void initFields(LexCache* c);

// 1 with its key position when the key is held, else 0 with the position
// it would be inserted at.
int search(const LexCache* c, const uint8_t* key, uint32_t length, uint32_t* position);

}  // namespace lexcache
