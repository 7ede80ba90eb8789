#pragma once
// LexCache: the link of the lexicon chain that remembers, for a bounded
// number of words, the transcriptions its source link (the one asking the
// grapheme-to-phoneme plug-in) produced, and answers repeated requests from
// memory. When full it replaces the least recently used word (the oldest,
// when hits do not refresh). Its content packs into one image, binary block
// type 256 with one chunk 256 (the CE 5 edition: the packed buffer alone),
// which the recognizer server keeps as the cache file between sessions.
// The cache is owned by whoever created it, not by the lexicon.
//
// Entry block, in memory and in the image alike (host byte order):
//   u16 size (this field included; a reused block may be larger than its
//   content, the image always holds the computed size), u16 n, n items
//   {u8 kind, u8 tag, u16 length, bytes padded to even}, then the key item
//   {u16 slot, u16 key length, key bytes padded to even}.
// Packed buffer: u32 packed size, u16 capacity, u16 count, the count entries
// in key order (longer keys first, equal lengths in ascending byte order),
// the ring (count u16 key positions, oldest first), a closing u16 0.
#include <cstdint>

#include "recognizer/framework/fastallo.h"
#include "recognizer/lexicon/chain/lex_chain.h"

extern "C" {

enum {
  kLexCacheImageType = 256,
  kLexCacheChunkId = 256,
  kLexCacheImageVersion = 0x10000,
  kLexCachePoolBlockBytes = 8192,
  kLexCachePooledBelow = 256,  // entry blocks below this size come from the pool
};

#if QX_EDITION_CE5
// The cache has no interface: its users hold the object itself, read its
// capacity and count and set its update-position flag in place, and pack,
// free and clear it through the exported functions. Its class is a link
// class of the chain.
typedef LexLinkClass LexCacheClass;
#else
// The cache's interface field; every method takes the cache.
typedef struct LexCacheIface {
  // Packs the cache into a new image on the shared heap.
  QxResult (*GetBinaryBuffer)(void* cache, void** buffer, uint32_t* size);
  QxResult (*FreeBinaryBuffer)(void* cache, void* buffer);
  void (*SetSource)(void* cache, void* link);
  void (*SetKindMask)(void* cache, uint8_t mask);
  void (*SetUpdatePosition)(void* cache, uint32_t flag);
  QxResult (*Clear)(void* cache);
  uint16_t (*GetCapacity)(void* cache);
  uint16_t (*GetNbrOfItems)(void* cache);
  void* (*GetLink)(void* cache);
  uintptr_t offset;
} LexCacheIface;

typedef struct LexCacheClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  LexChainSlots chain;
  LexCacheIface cache;
} LexCacheClass;
#endif

// The field order is the same in both editions but for the interface field;
// the CE 5 recognizer server reads and writes fields of this record.
typedef struct LexCache {
  LexChain chain;
#if !QX_EDITION_CE5
  const LexCacheIface* cacheIface;
#endif
  void* source;  // asked on a miss
  uint16_t capacity;
  uint16_t count;
  uint32_t updatePosition;  // nonzero: a hit makes the word the newest
  uint8_t** keys;    // capacity entries, sorted by key: each at an entry's key item
  uint8_t** slots;   // capacity entries by slot number: each at an entry
  uint16_t* ring;    // capacity key positions
  uint16_t* ringEnd;
  uint16_t* cursor;  // not full: after the newest; full: the oldest, replaced next
  uint8_t kindMask;  // request kinds served from the cache
  FastAllocPool pool;
  uint32_t poolInUse;
} LexCache;

#if QX_EDITION_CE5
extern LexCacheClass LexCache_Class;
#else
extern const LexCacheClass LexCache_Class;
#endif

// An empty cache; capacity 0 0x80202007, out of memory 0x8020200A. The
// source must be set before the first lookup.
QxResult LexCache_Con(void* object, HeapHandle heap, uint16_t capacity);
// A cache from the `length` bytes of a saved image. Not type 256 0x80202007;
// without chunk 256 the answer is 1 and nothing is built; a block the
// reader refuses gets the reader's word. Capacity 0 takes the saved one; a
// capacity below it, or an image whose content does not hold together,
// gives an empty cache. Out of memory 0x8020200A. Until it succeeds the
// object is a bare heap object.
QxResult LexCache_ConFromBuffer(void* object, HeapHandle heap, const void* image, uint32_t length,
                                uint16_t capacity);
QxResult LexCache_Term(void* object);
QxResult LexCache_DoLookup(void* object, TranscriptionRecord* request, void* queue);
int LexCache_Accepts(void* object, uint32_t kind);

QxResult LexCache_GetBinaryBuffer(void* object, void** buffer, uint32_t* size);
QxResult LexCache_FreeBinaryBuffer(void* object, void* buffer);
void LexCache_SetSource(void* object, void* link);
void LexCache_SetKindMask(void* object, uint8_t mask);
void LexCache_SetUpdatePosition(void* object, uint32_t flag);
QxResult LexCache_Clear(void* object);
uint16_t LexCache_GetCapacity(void* object);
uint16_t LexCache_GetNbrOfItems(void* object);
void* LexCache_GetLink(void* object);
const ClassDescriptor* LexCache_GetClass(void);

}  // extern "C"
