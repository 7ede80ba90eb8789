// LexCache: construction, tables, entry blocks and the interface's small
// methods.
#include "recognizer/lexicon/cache/lex_cache_entry.h"
#include "runtime/qx_heap.h"

namespace {

// Holds a bounded set of entry blocks and the three tables that index them: keys sorted for binary
// search, slots that reach each block for release, and a ring of key positions that records age.
// Construction sets up the chain part, then the fields, then the tables, and only then turns the
// pool on. From there small blocks come from the pool and its free lists, larger ones from the
// heap, and release must take the same route as allocation.
LexCache* self(void* object) { return static_cast<LexCache*>(object); }

constexpr uint8_t kTextKinds = kTrecText;

// Zero is a valid key position, so empty places need the separate mark kNoPosition. Both ring and
// ringEnd must be set before the call.
void emptyRing(LexCache* c) {
  for (uint16_t* p = c->ring; p != c->ringEnd; ++p) *p = lexcache::kNoPosition;
  c->cursor = c->ring;
}

}  // namespace

namespace lexcache {

// Items vary in length, so the key item has no fixed offset and is found by stepping over all the
// items before it.
const uint8_t* keyItemOf(const uint8_t* entry) {
  const uint8_t* p = entry + kEntryHeadBytes;
  for (uint16_t i = 0; i < itemCount(entry); ++i) p = nextItem(p);
  return p;
}

// By the entry layout, no items and a 5-byte key give 4 + 4 + 6 = 14, which may be less than the
// block's size field.
uint32_t contentSize(const uint8_t* entry) {
  const uint8_t* key = keyItemOf(entry);
  return uint32_t(key - entry) + kKeyHeadBytes + evenUp(keyLength(key));
}

int compareKeys(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength) {
  if (aLength != bLength) return aLength > bLength ? -1 : 1;
  return aLength ? std::memcmp(a, b, aLength) : 0;
}

uint8_t* allocBlock(LexCache* c, uint32_t size) {
  if (c->poolInUse && size < kLexCachePooledBelow) {
    // Rounds up to 4-byte words: 10 bytes take list 3. A free block keeps the pointer to the next
    // one in its first bytes, so taking the head copies that pointer into the list.
    const uint32_t words = (size + 3) / 4;
    void** head = &c->pool.freeLists[words];
    if (*head) {
      void* block = *head;
      std::memcpy(head, block, sizeof(void*));
      return static_cast<uint8_t*>(block);
    }
    return static_cast<uint8_t*>(fastallo_Alloc(&c->pool, words));
  }
  return static_cast<uint8_t*>(heap_Alloc(c->chain.heap, size));
}

void releaseBlock(LexCache* c, uint8_t* block) {
  // Read before the fill below wipes it. The size field must still tell the allocated size, since
  // it picks the route and the free list.
  const uint16_t size = blockSize(block);
  std::memset(block, 0xFF, size);
  if (c->poolInUse && size < kLexCachePooledBelow) {
    void** head = &c->pool.freeLists[(size + 3) / 4];
    std::memcpy(block, head, sizeof(void*));
    *head = block;
    return;
  }
  heap_Free(c->chain.heap, block);
}

QxResult allocTables(LexCache* c, uint16_t capacity) {
  HeapHandle heap = c->chain.heap;
  c->keys = static_cast<uint8_t**>(heap_Calloc(heap, capacity, sizeof(uint8_t*)));
  c->slots = c->keys ? static_cast<uint8_t**>(heap_Calloc(heap, capacity, sizeof(uint8_t*))) : nullptr;
  c->ring = c->slots ? static_cast<uint16_t*>(heap_Alloc(heap, capacity * sizeof(uint16_t))) : nullptr;
  // Each allocation is tried only if the one before succeeded, so a null ring stands for a failure
  // of any of the three.
  if (!c->ring) {
    freeTables(c);
    return qx::result(0x8020200A);
  }
  c->capacity = capacity;
  c->ringEnd = c->ring + capacity;
  emptyRing(c);
  return 0;
}

void freeTables(LexCache* c) {
  heap_Free(c->chain.heap, c->keys);
  heap_Free(c->chain.heap, c->slots);
  heap_Free(c->chain.heap, c->ring);
  c->keys = c->slots = nullptr;
  c->ring = c->ringEnd = c->cursor = nullptr;
  c->capacity = c->count = 0;
}

void initFields(LexCache* c) {
  constexpr size_t kOwnFields = sizeof(LexChain);
  // Clears only what follows the chain part, which LexChain_Con has already filled. Fields with
  // other starting values must be set after this.
  std::memset(reinterpret_cast<char*>(c) + kOwnFields, 0, sizeof(LexCache) - kOwnFields);
  c->updatePosition = 1;
  c->kindMask = kTextKinds;
  fastallo_Init(&c->pool, c->chain.heap, kLexCachePoolBlockBytes);
#if QX_EDITION_CE5
  lex::installLink(c, &LexCache_Class, sizeof(LexCache), "LexCache", LexCache_Term, LexCache_DoLookup,
                   LexCache_Accepts);
#else
  c->cacheIface = &LexCache_Class.cache;
  ooc::setClass(c, &LexCache_Class);
#endif
}

int search(const LexCache* c, const uint8_t* key, uint32_t length, uint32_t* position) {
  int lo = -1, hi = c->count;
  // Keys up to lo sort before the request, and keys from hi on sort after it. On a miss hi is
  // therefore the insertion point: with stored lengths 7, 5, 3 and a request of length 4, lo
  // becomes 1, then hi becomes 2, and position is 2. An empty cache gives 0.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    const uint8_t* stored = c->keys[mid];
    // Positive when the request sorts before the stored key.
    const int compare = -compareKeys(key, length, keyBytes(stored), keyLength(stored));
    if (compare == 0) {
      *position = uint32_t(mid);
      return 1;
    }
    if (compare > 0) hi = mid;
    else lo = mid;
  }
  *position = uint32_t(hi);
  return 0;
}

}  // namespace lexcache

extern "C" {

#if QX_EDITION_CE5
LexCacheClass LexCache_Class;

const ClassDescriptor* LexCache_GetClass(void) { return &LexCache_Class.chain.object; }
#else
constexpr LexCacheClass LexCache_Class = {
    {sizeof(LexCache), &LexChain_Class.desc, "LexCache"},
    ooc::heapSlotsWithTerm(LexCache_Term),
    {LexChain_Lookup, LexChain_AddTransform, LexChain_Unsupported, LexChain_Unsupported, LexCache_DoLookup,
     LexCache_Accepts, LexChain_Transform},
    {LexCache_GetBinaryBuffer, LexCache_FreeBinaryBuffer, LexCache_SetSource, LexCache_SetKindMask,
     LexCache_SetUpdatePosition, LexCache_Clear, LexCache_GetCapacity, LexCache_GetNbrOfItems, LexCache_GetLink,
     offsetof(LexCache, cacheIface)}};

const ClassDescriptor* LexCache_GetClass(void) { return &LexCache_Class.desc; }
#endif

QxResult LexCache_Con(void* object, HeapHandle heap, uint16_t capacity) {
  QxResult r = LexChain_Con(object, heap, nullptr);
  if (r != 0) return r;
  LexCache* c = self(object);
  lexcache::initFields(c);
  if (capacity == 0) return qx::result(0x80202007);
  r = lexcache::allocTables(c, capacity);
  if (r != 0) return r;
  c->poolInUse = 1;
  return 0;
}

QxResult LexCache_Term(void* object) {
  LexCache* c = self(object);
  // Must precede freeTables, because the blocks are reached through slots.
  LexCache_Clear(object);
  lexcache::freeTables(c);
  QxResult r = LexChain_Term(object);
  // Also covers a cache whose construction stopped before poolInUse was set, for which
  // LexCache_Clear leaves the pool alone.
  fastallo_FreeAll(&c->pool);
  return r;
}

int LexCache_Accepts(void*, uint32_t) { return 1; }

QxResult LexCache_FreeBinaryBuffer(void* object, void* buffer) {
  if (buffer) heap_Free(self(object)->chain.heap, buffer);
  return 0;
}

void LexCache_SetSource(void* object, void* link) { self(object)->source = link; }

void LexCache_SetKindMask(void* object, uint8_t mask) { self(object)->kindMask = mask; }

void LexCache_SetUpdatePosition(void* object, uint32_t flag) { self(object)->updatePosition = flag; }

QxResult LexCache_Clear(void* object) {
  LexCache* c = self(object);
  // Filled slots must be numbered 0 to count - 1 without gaps. Blocks are released singly because
  // the larger ones came straight from the heap, not from the pool.
  for (uint16_t i = 0; i < c->count; ++i) lexcache::releaseBlock(c, c->slots[i]);
  if (c->capacity) {
    std::memset(c->keys, 0, c->capacity * sizeof(uint8_t*));
    std::memset(c->slots, 0, c->capacity * sizeof(uint8_t*));
  }
  c->count = 0;
  // Positions past the count stay empty, so that a stale value there is
  // never taken for a word's.
  emptyRing(c);
  if (c->poolInUse) fastallo_FreeAll(&c->pool);
  return 0;
}

uint16_t LexCache_GetCapacity(void* object) { return self(object)->capacity; }

uint16_t LexCache_GetNbrOfItems(void* object) { return self(object)->count; }

void* LexCache_GetLink(void* object) { return object; }

}  // extern "C"
