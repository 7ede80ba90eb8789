// LexCache: lookups, insertion and the replacement order.
#include "recognizer/lexicon/cache/lex_cache_entry.h"

namespace {

using namespace lexcache;

LexCache* self(void* object) { return static_cast<LexCache*>(object); }

constexpr uint32_t kMissQueueSize = 10;

bool served(const LexCache* c, uint32_t kind) { return kind <= 0xFF && (c->kindMask & kind) != 0; }

void advance(LexCache* c) {
  if (++c->cursor == c->ringEnd) c->cursor = c->ring;
}

// The held transcriptions of the entry, as new records at the back of the queue.
QxResult emitHit(LexCache* c, const uint8_t* keyItem, void* queue) {
  const uint8_t* entry = entryOfKey(c, keyItem);
  const uint8_t* item = entry + kEntryHeadBytes;
  for (uint16_t i = 0; i < itemCount(entry); ++i, item = nextItem(item)) {
    QxResult r = lex::queueCopy(queue, item + kItemHeadBytes, get16(item + 2), item[0], item[1]);
    if (r != 0) return r;
  }
  return 0;
}

// The word at key position k becomes the newest.
void makeNewest(LexCache* c, uint16_t k) {
  if (*c->cursor == k) {
    advance(c);
    return;
  }
  const uint32_t at = uint32_t(c->cursor - c->ring);
  uint32_t q = 0;
  while (q < c->count && c->ring[q] != k) ++q;
  if (q == c->count) return;
  if (q > at) {
    std::memmove(c->ring + at + 1, c->ring + at, (q - at) * sizeof(uint16_t));
    c->ring[at] = k;
    advance(c);
  } else {
    std::memmove(c->ring + q, c->ring + q + 1, (at - 1 - q) * sizeof(uint16_t));
    c->ring[at - 1] = k;
  }
}

// The block size an entry of these results and this key needs, or 0 when
// one of its 16-bit fields could not hold it.
uint32_t neededSize(void* results, uint32_t keyBytes, uint32_t resultCount) {
  if (resultCount > kLargestEntry || keyBytes > kLargestEntry) return 0;
  uint64_t size = kEntryHeadBytes + kKeyHeadBytes + evenUp(keyBytes);
  for (uint32_t i = 0; i < resultCount; ++i) {
    const auto* r = static_cast<const TranscriptionRecord*>(PtrQueue_GetAt(results, i));
    const uint32_t length = trec::byteCount(r);
    if (length > kLargestEntry || r->kind > 0xFF || r->tag > 0xFF) return 0;
    size += kItemHeadBytes + evenUp(length);
  }
  return size <= kLargestEntry ? uint32_t(size) : 0;
}

// Writes n, the results and the key item; answers the key item.
uint8_t* writeEntry(uint8_t* block, void* results, uint32_t n, const uint8_t* key, uint32_t length, uint16_t slot) {
  put16(block + 2, uint16_t(n));
  uint8_t* w = block + kEntryHeadBytes;
  for (uint32_t i = 0; i < n; ++i) {
    const auto* r = static_cast<const TranscriptionRecord*>(PtrQueue_GetAt(results, i));
    const uint32_t bytes = trec::byteCount(r);
    w[0] = uint8_t(r->kind);
    w[1] = uint8_t(r->tag);
    put16(w + 2, uint16_t(bytes));
    if (bytes) std::memcpy(w + kItemHeadBytes, r->data, bytes);
    if (bytes & 1) w[kItemHeadBytes + bytes] = 0;
    w += kItemHeadBytes + evenUp(bytes);
  }
  put16(w, slot);
  put16(w + 2, uint16_t(length));
  if (length) std::memcpy(w + kKeyHeadBytes, key, length);
  if (length & 1) w[kKeyHeadBytes + length] = 0;
  return w;
}

// Places the new key at insertion position p in the key index and the ring.
void placeKey(LexCache* c, uint8_t* keyItem, uint32_t p, bool full) {
  uint8_t** keys = c->keys;
  if (!full) {
    std::memmove(keys + p + 1, keys + p, (c->count - p) * sizeof(uint8_t*));
    keys[p] = keyItem;
    for (uint32_t i = 0; i < c->count; ++i) {
      if (c->ring[i] >= p) ++c->ring[i];
    }
    *c->cursor = uint16_t(p);
    ++c->count;
  } else {
    const uint32_t v = *c->cursor;
    if (p > v) {
      std::memmove(keys + v, keys + v + 1, (p - 1 - v) * sizeof(uint8_t*));
      keys[p - 1] = keyItem;
      for (uint32_t i = 0; i < c->count; ++i) {
        if (c->ring[i] > v && c->ring[i] < p) --c->ring[i];
      }
      *c->cursor = uint16_t(p - 1);
    } else if (p < v) {
      std::memmove(keys + p + 1, keys + p, (v - p) * sizeof(uint8_t*));
      keys[p] = keyItem;
      for (uint32_t i = 0; i < c->count; ++i) {
        if (c->ring[i] >= p && c->ring[i] < v) ++c->ring[i];
      }
      *c->cursor = uint16_t(p);
    } else {
      keys[v] = keyItem;
    }
  }
  advance(c);
}

// Enters the results for the key at insertion position p (the least
// recently used word making room when full), then hands them to the queue.
// Results whose entry would not fit its 16-bit sizes are handed on uncached.
QxResult insert(LexCache* c, const uint8_t* key, uint32_t length, void* results, void* queue, uint32_t p) {
  const uint32_t n = PtrQueue_GetCount(results);
  if (n == 0) return 0;
  const uint32_t needed = neededSize(results, length, n);
  if (needed == 0) return lex::moveRecords(results, queue);
  const bool full = c->count == c->capacity;
  uint8_t* block = nullptr;
  uint16_t slot = c->count;
  if (full) {
    uint8_t* victim = entryOfKey(c, c->keys[*c->cursor]);
    slot = slotOf(c->keys[*c->cursor]);
    // A victim's block large enough is reused as it is, its size field
    // still telling the block's size.
    if (blockSize(victim) >= needed) block = victim;
  }
  if (!block) {
    block = allocBlock(c, needed);
    if (!block) return qx::result(0x8020200A);
    if (full) releaseBlock(c, c->slots[slot]);
    put16(block, uint16_t(needed));
  }
  uint8_t* keyItem = writeEntry(block, results, n, key, length, slot);
  c->slots[slot] = block;
  placeKey(c, keyItem, p, full);
  return lex::moveRecords(results, queue);
}

}  // namespace

extern "C" {

QxResult LexCache_DoLookup(void* object, TranscriptionRecord* request, void* queue) {
  LexCache* c = self(object);
  if (!served(c, request->kind)) return c->source ? lex::lookup(c->source, request, kLexAnyKind, queue) : 0;
  const auto* key = static_cast<const uint8_t*>(request->data);
  const uint32_t length = trec::byteCount(request);
  uint32_t position = 0;
  if (search(c, key, length, &position)) {
    QxResult r = emitHit(c, c->keys[position], queue);
    if (r == 0 && c->updatePosition) makeNewest(c, uint16_t(position));
    return r;
  }
  if (!c->source) return 0;
  PtrQueue results;
  QxResult r = PtrQueue_Con(&results, kMissQueueSize, kMissQueueSize);
  if (r != 0) return r;
  r = lex::lookup(c->source, request, kLexAnyKind, &results);
  if (r == 0) r = insert(c, key, length, &results, queue, position);
  lex::freeRecords(&results);
  const QxResult deleted = PtrQueue_Term(&results);
  return r != 0 ? r : deleted;
}

}  // extern "C"
