#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "recognizer/api/recognizer/rec_object.h"
#include "recognizer/lexicon/cache/lex_cache.h"
#include "tests/recognizer/ce5/factory/factory_fixture.h"

namespace qtest {
namespace {

// The factory's method positions in this edition.
enum : size_t {
  kGetLanguageCode = 0,
  kGetResultFactory = 1,
  kCreateAudioSource = 2,
  kCreateLexCache = 10,
  kLoadLexCache = 11,
  kGetLexicon = 13,
  kStartLog = 14,
  kCreateRecognizer = 15,
  kGetFrameDuration = 16,
  kGetSampleRate = 17,
};
constexpr size_t kRecGetParams = 9;

TEST_F(Ce5FactoryTest, MethodsAnswerByTheirPositions) {
  const auto* code = callAt<const char16_t*>(iface, kGetLanguageCode);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(std::u16string(code), std::u16string(Sapi5Factory_GetLanguageCode(factory)));
  EXPECT_EQ(callAt<const void*>(iface, kGetResultFactory), &factory->resultsIface);
  uint32_t ms = 0, hz = 0;
  EXPECT_EQ(callAt<QxResult>(iface, kGetFrameDuration, &ms), 0u);
  EXPECT_EQ(callAt<QxResult>(iface, kGetSampleRate, &hz), 0u);
  EXPECT_EQ(ms, factory->language->frameShift / factory->language->rateCode);
  EXPECT_EQ(hz, factory->language->rateCode * 1000);
  // A plain factory's StartLog is the placeholder: its first argument.
  void* log = nullptr;
  EXPECT_EQ(callAt<QxResult>(iface, kStartLog, u"x.log", 0u, 10240u, &log),
            QxResult(reinterpret_cast<uintptr_t>(factory)));
  EXPECT_EQ(log, nullptr);
}

// Each object answers its own interfaces at their getter positions and
// nothing at the others; position 22 is filled by the lexicon alone and
// 20 and 21 by no class.
TEST_F(Ce5FactoryTest, ObjectsAnswerTheirGetterPositionsOnly) {
  const void* rec = nullptr;
  ASSERT_EQ(callAt<QxResult>(iface, kCreateRecognizer, &rec), 0u);
  const void* lex = nullptr;
  ASSERT_EQ(callAt<QxResult>(iface, kGetLexicon, &lex), 0u);
  void* source = nullptr;
  ASSERT_EQ(callAt<QxResult>(iface, kCreateAudioSource, &source), 0u);
  void* recognizer = objectOf(rec);
  void* lexicon = objectOf(lex);

  struct Case {
    void* object;
    std::vector<uint32_t> answered;
  };
  const Case cases[] = {{recognizer, {1, 8, 13, 30}}, {lexicon, {1, 22}}, {source, {1, 14, 25}}};
  for (const Case& c : cases) {
    for (uint32_t p = 1; p <= 34; ++p) {
      const bool answers = std::find(c.answered.begin(), c.answered.end(), p) != c.answered.end();
      EXPECT_EQ(getterAt(c.object, p) != nullptr, answers) << ooc5::classOf(c.object)->name << " position " << p;
    }
    EXPECT_FALSE(hasGetter(c.object, 20));
    EXPECT_FALSE(hasGetter(c.object, 21));
  }
  EXPECT_EQ(getterAt(recognizer, 8), rec);
  EXPECT_EQ(getterAt(lexicon, 22), lex);
  EXPECT_FALSE(hasGetter(recognizer, 22));
  // Every object lives on the factory's heap.
  for (void* o : {recognizer, lexicon, source}) EXPECT_EQ(static_cast<HeapObject*>(o)->heap, heap);
  for (void* o : {recognizer, lexicon, source}) EXPECT_EQ(HeapObject__Delete(o), 0u);
}

TEST_F(Ce5FactoryTest, GenericNumbersAreOneHigher) {
  const void* rec = nullptr;
  ASSERT_EQ(callAt<QxResult>(iface, kCreateRecognizer, &rec), 0u);
  // Parameter 11 does not exist in this edition; the pairs before it are filled.
  RecParam pairs[] = {{0, 0xDEAD}, {11, 0}};
  EXPECT_EQ(callAt<QxResult>(rec, kRecGetParams, pairs, 2u), 0x85F02013u);
  EXPECT_NE(pairs[0].value, 0xDEADu);
  EXPECT_EQ(HeapObject__Delete(objectOf(rec)), 0u);

  void* cache = nullptr;
  struct Case {
    const char* what;
    QxResult word, expected;
  };
  const Case cases[] = {
      {"sample rate without a place", callAt<QxResult>(iface, kGetSampleRate, static_cast<uint32_t*>(nullptr)),
       0x85F02007},
      {"cache of 65536 places", callAt<QxResult>(iface, kCreateLexCache, 0x10000u, &cache), 0x80202008},
      {"frame duration without a place",
       callAt<QxResult>(iface, kGetFrameDuration, static_cast<uint32_t*>(nullptr)), 0x85F02007},
  };
  for (const Case& c : cases) EXPECT_EQ(c.word, c.expected) << c.what;
}

// Where this edition's recognizer and audio source answer otherwise: the
// sink's frame format is the bytes per frame alone, and calls in the wrong
// state give the edition's wrong-state word.
TEST_F(Ce5FactoryTest, SinkAndSourceAnswerThisEditionsWords) {
  const void* rec = nullptr;
  ASSERT_EQ(callAt<QxResult>(iface, kCreateRecognizer, &rec), 0u);
  void* source = nullptr;
  ASSERT_EQ(callAt<QxResult>(iface, kCreateAudioSource, &source), 0u);
  const void* sink = getterAt(objectOf(rec), 13);
  const void* audio = getterAt(source, 25);
  ASSERT_NE(sink, nullptr);
  ASSERT_NE(audio, nullptr);
  uint32_t bytes = 0, samples = 0xDEAD;
  EXPECT_EQ(callAt<QxResult>(sink, 2, &bytes, &samples), 0u);
  EXPECT_NE(bytes, 0u);
  EXPECT_EQ(samples, 0xDEADu);
  struct Case {
    const char* what;
    QxResult word, expected;
  };
  const Case cases[] = {
      {"DetachSource without a source", callAt<QxResult>(sink, 4, static_cast<void*>(nullptr)), 0x85F02012},
      {"Break of a source that is not running", callAt<QxResult>(audio, 1), 0x85F02012},
  };
  for (const Case& c : cases) EXPECT_EQ(c.word, c.expected) << c.what;
  EXPECT_EQ(HeapObject__Delete(objectOf(rec)), 0u);
  EXPECT_EQ(HeapObject__Delete(source), 0u);
}

// The packing of an empty cache: total 10, the capacity, count 0, the
// closing 0.
TEST_F(Ce5FactoryTest, EmptyCachePacksToTenBytes) {
  void* cache = nullptr;
  ASSERT_EQ(callAt<QxResult>(iface, kCreateLexCache, 5u, &cache), 0u);
  void* buffer = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(LexCache_GetBinaryBuffer(cache, &buffer, &size), 0u);
  const uint8_t expected[] = {10, 0, 0, 0, 5, 0, 0, 0, 0, 0};
  ASSERT_EQ(size, sizeof expected);
  EXPECT_EQ(std::memcmp(buffer, expected, size), 0);
  EXPECT_EQ(LexCache_FreeBinaryBuffer(cache, buffer), 0u);
  EXPECT_EQ(LexCache_FreeBinaryBuffer(cache, nullptr), 0u);
  EXPECT_EQ(LexCache_Clear(cache), 0u);
  EXPECT_EQ(HeapObject__Delete(cache), 0u);
}

// Images the loader is handed, and the cache each gives: a capacity below
// the saved one, and records that do not hold together within the size the
// image declares, give an empty cache.
TEST_F(Ce5FactoryTest, LoadedImagesAndTheCachesTheyGive) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    uint32_t capacity;
    uint16_t expectedCapacity;
  };
  const Case cases[] = {
      {"empty image, same capacity", {10, 0, 0, 0, 5, 0, 0, 0, 0, 0}, 5, 5},
      {"empty image, larger capacity", {10, 0, 0, 0, 5, 0, 0, 0, 0, 0}, 9, 9},
      {"smaller capacity than saved", {10, 0, 0, 0, 5, 0, 0, 0, 0, 0}, 3, 3},
      // A count of one with no record inside the declared 10 bytes.
      {"record missing", {10, 0, 0, 0, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 5, 5},
      // A record whose size runs past the declared total.
      {"record past the total",
       {14, 0, 0, 0, 5, 0, 1, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       5,
       5},
  };
  for (const Case& c : cases) {
    void* cache = nullptr;
    ASSERT_EQ(callAt<QxResult>(iface, kLoadLexCache, static_cast<const void*>(c.image.data()), c.capacity, &cache),
              0u)
        << c.what;
    EXPECT_EQ(LexCache_GetCapacity(cache), c.expectedCapacity) << c.what;
    EXPECT_EQ(LexCache_GetNbrOfItems(cache), 0u) << c.what;
    EXPECT_EQ(HeapObject__Delete(cache), 0u);
  }
}

// An image of one entry loads with its entry and packs back to the same
// bytes: the record, then the ring of its slot, then the closing 0.
TEST_F(Ce5FactoryTest, OneEntryImageLoadsAndPacksBack) {
  const std::vector<uint8_t> image = {28, 0, 0, 0, 4, 0, 1, 0,                   // total, capacity, count
                                      16, 0, 1, 0, 1, 0, 2, 0, 'a', 'b',         // record: one transcription
                                      0, 0, 2, 0, 'x', 0,                        // key item: slot 0, "x"
                                      0, 0, 0, 0};                               // ring, closing 0
  void* cache = nullptr;
  ASSERT_EQ(callAt<QxResult>(iface, kLoadLexCache, static_cast<const void*>(image.data()), 4u, &cache), 0u);
  EXPECT_EQ(LexCache_GetNbrOfItems(cache), 1u);
  void* buffer = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(LexCache_GetBinaryBuffer(cache, &buffer, &size), 0u);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size), image);
  EXPECT_EQ(LexCache_FreeBinaryBuffer(cache, buffer), 0u);
  // Cleared, it packs as an empty cache of its capacity.
  EXPECT_EQ(LexCache_Clear(cache), 0u);
  ASSERT_EQ(LexCache_GetBinaryBuffer(cache, &buffer, &size), 0u);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(LexCache_FreeBinaryBuffer(cache, buffer), 0u);
  EXPECT_EQ(HeapObject__Delete(cache), 0u);
}

// A cache whose construction fails is still handed out; it is the caller's
// to delete.
TEST_F(Ce5FactoryTest, FailedCacheIsStillHandedOut) {
  void* cache = nullptr;
  EXPECT_EQ(callAt<QxResult>(iface, kCreateLexCache, 0u, &cache), 0x80202008u);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(HeapObject__Delete(cache), 0u);
}

}  // namespace
}  // namespace qtest
