#pragma once
// A lexicon cache over a WordSource, with helpers to look words up and to
// read the cache's packed image.
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "recognizer/framework/binblock.h"
#include "recognizer/lexicon/cache/lex_cache.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/framework/binblock_test_support.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/lexicon/cache/word_source.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

// The cache's operations as its users reach them: its LexCache interface in
// CE 6; the CE 5 cache has no such interface, and its functions are called.
struct CacheOps {
  QxResult (*GetBinaryBuffer)(void* cache, void** buffer, uint32_t* size);
  QxResult (*FreeBinaryBuffer)(void* cache, void* buffer);
  QxResult (*Clear)(void* cache);
  void* (*GetLink)(void* cache);
};
inline CacheOps cacheOps([[maybe_unused]] const LexCache* c) {
#if QX_EDITION_CE5
  return {LexCache_GetBinaryBuffer, LexCache_FreeBinaryBuffer, LexCache_Clear, LexCache_GetLink};
#else
  return {c->cacheIface->GetBinaryBuffer, c->cacheIface->FreeBinaryBuffer, c->cacheIface->Clear,
          c->cacheIface->GetLink};
#endif
}

// The parts of a packed cache buffer.
struct PackedCache {
  uint32_t size = 0;
  uint16_t capacity = 0, count = 0;
  std::vector<std::u16string> keys;                   // in stored order
  std::vector<std::vector<std::string>> transcriptions;  // per key
  std::vector<uint16_t> ring;
};

class CacheTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_EQ(WordSource_Con(&source), 0u);
    ASSERT_EQ(PtrQueue_Con(&queue, 4, 4), 0u);
  }
  void TearDown() override {
    for (LexCache* c : caches) EXPECT_EQ(HeapObject__Delete(c), 0u);
    lex::freeRecords(&queue);
    PtrQueue_Term(&queue);
    LexChain_Term(&source);
    FrameworkTest::TearDown();
  }

  static void* storage() { return HeapObject__Alloc(qtest::objectHeap(), sizeof(LexCache)); }
  // A kept cache, deleted at the end of the test.
  LexCache* keep(void* object) {
    auto* c = static_cast<LexCache*>(object);
    LexCache_SetSource(c, &source);
    caches.push_back(c);
    return c;
  }
  LexCache* make(uint16_t capacity) {
    void* c = storage();
    EXPECT_EQ(LexCache_Con(c, qtest::objectHeap(), capacity), 0u);
    return keep(c);
  }
  // Builds from an image; on failure the storage is freed and null answered.
  QxResult load(const std::vector<uint8_t>& image, uint16_t capacity, LexCache** out) {
    void* c = storage();
    const QxResult r = LexCache_ConFromBuffer(c, qtest::objectHeap(), image.data(), uint32_t(image.size()), capacity);
    *out = nullptr;
    if (r != 0) {
      heap_Free(qtest::objectHeap(), c);
      return r;
    }
    *out = keep(c);
    return 0;
  }
  void drop(LexCache* c) {
    caches.remove(c);
    EXPECT_EQ(HeapObject__Delete(c), 0u);
  }

  // Looks the word up through the cache; answers the transcriptions' first strings.
  std::vector<std::string> lookup(LexCache* c, const std::u16string& word, QxResult expected = 0) {
    EXPECT_EQ(lookupWord(c, word, &queue), expected);
    std::vector<std::string> out;
    while (!PtrQueue_IsEmpty(&queue)) {
      auto* r = static_cast<TranscriptionRecord*>(PtrQueue_Front(&queue));
      EXPECT_EQ(r->kind, uint32_t(kTrecPhonemes));
      EXPECT_EQ(r->tag, uint32_t(kTrecFromG2P));
      out.emplace_back(static_cast<const char*>(r->data));
      PtrQueue_Pop(&queue);
      trec_Free(r, qtest::objectHeap());
    }
    return out;
  }
  // Whether the cache answers the word without asking the source.
  bool holds(LexCache* c, const std::u16string& word) {
    const int before = source.calls;
    lookup(c, word);
    return source.calls == before;
  }

  static std::vector<uint8_t> image(LexCache* c) {
    void* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(cacheOps(c).GetBinaryBuffer(c, &buffer, &size), 0u);
    std::vector<uint8_t> out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    EXPECT_EQ(cacheOps(c).FreeBinaryBuffer(c, buffer), 0u);
    return out;
  }
  // The packed buffer inside an image (the image itself in the CE 5 edition).
  static std::vector<uint8_t> packedOf(const std::vector<uint8_t>& image) {
    if (qx::kCe5) return image;
    BinBlockReader reader;
    EXPECT_EQ(BinBlockReader_Con(&reader, image.data(), image.size()), 0u);
    EXPECT_EQ(BinBlockReader_GetType(&reader), 256u);
    EXPECT_EQ(BinBlockReader_GetVersion(&reader), 0x10000u);
    EXPECT_EQ(BinBlockReader_GetAlignment(&reader), 4u);
    void* payload = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(BinBlockReader_FindChunk(&reader, 256, &payload, &size), 0u);
    BinBlockReader_Term(&reader);
    return std::vector<uint8_t>(static_cast<uint8_t*>(payload), static_cast<uint8_t*>(payload) + size);
  }
  // An image around a packed buffer, as the cache writes it.
  static std::vector<uint8_t> imageOf(const std::vector<uint8_t>& packed) {
    if (qx::kCe5) return packed;
    return wrapChunk(256, 256, packed);
  }
  static std::vector<uint8_t> wrapChunk(uint32_t type, uint32_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> block = buildBlock(type, 0x10000, 4, {{id, std::string(payload.begin(), payload.end())}});
    EXPECT_FALSE(block.empty());
    return block;
  }

  static uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
  static PackedCache parse(const std::vector<uint8_t>& p) {
    PackedCache c;
    c.size = uint32_t(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
    c.capacity = u16(p, 4);
    c.count = u16(p, 6);
    size_t at = 8;
    for (uint16_t i = 0; i < c.count; ++i) {
      const size_t entry = at;
      const uint16_t n = u16(p, at + 2);
      at += 4;
      std::vector<std::string> items;
      for (uint16_t k = 0; k < n; ++k) {
        const uint16_t length = u16(p, at + 2);
        items.emplace_back(reinterpret_cast<const char*>(&p[at + 4]));
        at += 4 + ((length + 1u) & ~1u);
      }
      const uint16_t keyLength = u16(p, at + 2);
      std::u16string key;
      for (size_t k = 0; k + 2 < keyLength; k += 2) key.push_back(char16_t(u16(p, at + 4 + k)));
      at += 4 + ((keyLength + 1u) & ~1u);
      EXPECT_EQ(u16(p, entry), at - entry);
      c.keys.push_back(key);
      c.transcriptions.push_back(items);
    }
    for (uint16_t i = 0; i < c.count; ++i) c.ring.push_back(u16(p, at + 2 * i));
    EXPECT_EQ(u16(p, at + 2 * c.count), 0u);
    EXPECT_EQ(at + 2 * (c.count + 1u), c.size);
    return c;
  }
  // The words of a packed cache, oldest first.
  static std::vector<std::u16string> ageOrder(const PackedCache& c) {
    std::vector<std::u16string> out;
    for (uint16_t k : c.ring) out.push_back(c.keys.at(k));
    return out;
  }

  WordSource source;
  PtrQueue queue;
  std::list<LexCache*> caches;
};

}  // namespace qtest
