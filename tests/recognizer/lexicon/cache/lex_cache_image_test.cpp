/*
 * Packs lexicon caches into images, loads them back and compares words, age order and capacity,
 * for sound images as well as damaged ones. A test fills a cache by looking words up, takes its
 * image, unwraps the packed buffer to read or alter it, wraps it again and builds a second cache
 * from the result. Hits and misses are told apart by the call count of the word source that the
 * caches share, and since a lookup changes a cache's contents or age order, the order of the
 * checks matters.
 */
#include <functional>

#include "platform/plat_faults.h"
#include "tests/recognizer/lexicon/cache/cache_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

using qtest::PackedCache;
using Bytes = std::vector<uint8_t>;
using Words = std::vector<std::u16string>;

class LexCacheImageTest : public qtest::CacheTest {
 protected:
  // A full cache of capacity 3: "abcd" (a 10-byte key), "do2" (two
  // transcriptions) and "ab" (a 6-byte key), "ab" used last.
  LexCache* threeWords() {
    // The second lookup of "ab" makes it the newest although it came in first, so stored order and
    // age order can both be checked against the order of arrival.
    LexCache* c = make(3);
    lookup(c, u"ab");
    lookup(c, u"abcd");
    lookup(c, u"do2");
    lookup(c, u"ab");
    return c;
  }
  // Writes low byte first, as u16 reads, and keeps the buffer's length, so offsets taken from the
  // sound buffer still hold.
  static void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  }
};

TEST_F(LexCacheImageTest, AnEmptyCachePacksToTenBytes) {
  LexCache* c = make(5);
  const Bytes image = this->image(c);
  // Four bytes of size (10), two of capacity (5), two of count (0), then the two-byte zero that
  // ends the ring.
  EXPECT_EQ(packedOf(image), (Bytes{10, 0, 0, 0, 5, 0, 0, 0, 0, 0}));
  if (!qx::kCe5) {
    // In the block the 10 packed bytes take 12, rounded up to the alignment of 4.
    EXPECT_EQ(image.size(), 24u + 8u + 12u);
  }
  LexCache* loaded = nullptr;
  ASSERT_EQ(load(image, 0, &loaded), 0u);
  EXPECT_EQ(LexCache_GetCapacity(loaded), 5u);
  EXPECT_EQ(LexCache_GetNbrOfItems(loaded), 0u);
  // The first call misses and thereby stores the word, so the second one hits; swapped, the two
  // expectations would fail.
  EXPECT_FALSE(holds(loaded, u"ab"));
  EXPECT_TRUE(holds(loaded, u"ab"));
}

TEST_F(LexCacheImageTest, PacksInKeyOrderWithTheRingOldestFirst) {
  const PackedCache p = parse(packedOf(image(threeWords())));
  EXPECT_EQ(p.capacity, 3u);
  EXPECT_EQ(p.count, 3u);
  EXPECT_EQ(p.keys, (Words{u"abcd", u"do2", u"ab"}));  // longer keys first
  EXPECT_EQ(p.transcriptions[1], (std::vector<std::string>{"do2", "#do2"}));
  // The ring holds indexes into the stored keys, here 0, 1, 2, because key order and age order
  // happen to agree.
  EXPECT_EQ(ageOrder(p), (Words{u"abcd", u"do2", u"ab"}));
}

// A requested capacity of 0 takes the saved one, and a larger one leaves free places. With 2, the
// three saved words do not fit and none is kept, not even the newest two, yet loading still
// succeeds.
TEST_F(LexCacheImageTest, RoundTripWithEachCapacity) {
  const Bytes saved = image(threeWords());
  const struct {
    uint16_t capacity;
    uint16_t expectedCapacity, expectedCount;
    uint32_t pooled;
  } cases[] = {{0, 3, 3, 0}, {3, 3, 3, 0}, {12, 12, 3, 0}, {13, 13, 3, 1}, {2, 2, 0, 1}};
  for (const auto& k : cases) {
    LexCache* c = nullptr;
    ASSERT_EQ(load(saved, k.capacity, &c), 0u) << k.capacity;
    EXPECT_EQ(LexCache_GetCapacity(c), k.expectedCapacity) << k.capacity;
    EXPECT_EQ(LexCache_GetNbrOfItems(c), k.expectedCount) << k.capacity;
    EXPECT_EQ(c->poolInUse, k.pooled) << k.capacity;
    EXPECT_EQ(c->kindMask, uint8_t(kTrecText));
    EXPECT_EQ(c->updatePosition, 1u);
    // The ring's free places.
    for (uint16_t i = k.expectedCount; i < k.expectedCapacity; ++i) EXPECT_EQ(c->ring[i], 0xFFFF) << i;
    if (k.expectedCount == 0) {
      drop(c);
      continue;
    }
    if (k.capacity == 0) {
      // This has to come before the lookups below, which change the age order and with it the ring
      // in the image.
      EXPECT_EQ(image(c), saved);
    }
    const int asked = source.calls;
    EXPECT_EQ(lookup(c, u"do2"), (std::vector<std::string>{"do2", "#do2"}));
    EXPECT_TRUE(holds(c, u"abcd"));
    EXPECT_TRUE(holds(c, u"ab"));
    EXPECT_EQ(source.calls, asked) << k.capacity;
    // The saved order goes on: do2, abcd and ab were used in that order, so
    // a full cache replaces do2 first.
    lookup(c, u"new");
    // With capacity 3 "new" has pushed do2 out; with 12 or 13 it took a free place. On a miss this
    // check stores do2 again, so it comes last.
    EXPECT_EQ(holds(c, u"do2"), k.expectedCapacity > 3) << k.capacity;
    drop(c);
  }
}

// Damage is done to the packed buffer, which is then wrapped afresh, so the block around it stays
// well formed and only the cache's own content checks can object.
TEST_F(LexCacheImageTest, InconsistentContentGivesAnEmptyCache) {
  // Keys "ccc" (8 bytes), then "aa" and "bb" (6 bytes each) in byte order.
  LexCache* source3 = make(3);
  lookup(source3, u"aa");
  lookup(source3, u"bb");
  lookup(source3, u"ccc");
  const Bytes good = packedOf(image(source3));
  const PackedCache p = parse(good);
  ASSERT_EQ(p.keys, (Words{u"ccc", u"aa", u"bb"}));
  // Offsets of the entries and their key items.
  std::vector<size_t> entry, key;
  // An entry is a 4-byte head (size, item count), the transcription items and last the key item,
  // which has a 4-byte head of slot and length. The key item is therefore found from the entry's
  // end: for "ccc", 4 + 8 bytes before it.
  for (size_t at = 8, i = 0; i < 3; ++i) {
    entry.push_back(at);
    const size_t size = u16(good, at);
    const uint16_t keyBytes = p.keys[i].size() * 2 + 2;
    key.push_back(at + size - 4 - keyBytes);
    at += size;
  }
  // The last 8 bytes are three ring positions and the closing zero, two bytes each.
  const size_t ring = good.size() - 8;
  // Within an item the length is at +2 and the text at +4, so entry + 6 is the first
  // transcription's length. In a key, +4 and +6 are the low bytes of its first two characters:
  // changing "aa" to "ca" breaks the order before "bb", and changing it to "bb" makes a duplicate.
  const struct {
    const char* what;
    std::function<void(Bytes&)> spoil;
  } cases[] = {
      {"packed size beyond the chunk", [](Bytes& b) { b[0] = uint8_t(b.size() + 2); }},
      {"packed size short of the content", [](Bytes& b) { b[0] = uint8_t(b.size() - 2); }},
      {"count beyond the capacity", [](Bytes& b) { put16(b, 6, 4); }},
      {"entry size beyond the buffer", [&](Bytes& b) { put16(b, entry[0], 0xFFF0); }},
      {"entry size below its heads", [&](Bytes& b) { put16(b, entry[0], 2); }},
      {"entry size beyond its content", [&](Bytes& b) { put16(b, entry[1], uint16_t(u16(b, entry[1]) + 2)); }},
      {"item count beyond the entry", [&](Bytes& b) { put16(b, entry[0] + 2, 40); }},
      {"item length beyond the entry", [&](Bytes& b) { put16(b, entry[0] + 6, 0x7FFF); }},
      {"key length beyond the entry", [&](Bytes& b) { put16(b, key[0] + 2, 0x100); }},
      {"slot beyond the count", [&](Bytes& b) { put16(b, key[0], 3); }},
      {"one slot twice", [&](Bytes& b) { put16(b, key[1], u16(b, key[2])); }},
      {"keys out of order", [&](Bytes& b) { b[key[1] + 4] = 'c'; }},
      {"one key twice", [&](Bytes& b) { b[key[1] + 4] = 'b'; b[key[1] + 6] = 'b'; }},
      {"ring position beyond the count", [&](Bytes& b) { put16(b, ring, 3); }},
      {"one ring position twice", [&](Bytes& b) { put16(b, ring, u16(b, ring + 2)); }},
  };
  for (const auto& c : cases) {
    Bytes spoilt = good;
    c.spoil(spoilt);
    LexCache* cache = nullptr;
    ASSERT_EQ(load(imageOf(spoilt), 0, &cache), 0u) << c.what;
    EXPECT_EQ(LexCache_GetCapacity(cache), 3u) << c.what;
    EXPECT_EQ(LexCache_GetNbrOfItems(cache), 0u) << c.what;
    EXPECT_FALSE(holds(cache, u"aa")) << c.what;
    EXPECT_TRUE(holds(cache, u"aa")) << c.what;
    drop(cache);
  }
  // Every truncation: an empty cache of the saved capacity once it can be
  // read, else no capacity at all.
  for (size_t n = 1; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + n);
    LexCache* cache = nullptr;
    const QxResult r = load(imageOf(cut), 0, &cache);
    // Size, capacity and count fill the first 8 bytes. A cut at 6 or 7 is refused too, although
    // the capacity itself is still there.
    if (n < 8) {
      EXPECT_EQ(r, qx::result(0x80202007)) << n;
      continue;
    }
    ASSERT_EQ(r, 0u) << n;
    EXPECT_EQ(LexCache_GetNbrOfItems(cache), 0u) << n;
    drop(cache);
  }
  // A saved capacity of 0 leaves no capacity to build with, unless one is asked for.
  Bytes none = good;
  put16(none, 4, 0);
  LexCache* cache = nullptr;
  EXPECT_EQ(load(imageOf(none), 0, &cache), qx::result(0x80202007));
  // Asking for 5 gives a capacity to build with, but the saved count of 3 exceeds the saved
  // capacity of 0, so the words are not taken over.
  ASSERT_EQ(load(imageOf(none), 5, &cache), 0u);
  EXPECT_EQ(LexCache_GetNbrOfItems(cache), 0u);
}

TEST_F(LexCacheImageTest, ImagesThatAreNoCacheImages) {
  const Bytes packed = packedOf(image(make(2)));
  if (qx::kCe5) {
    // The CE 5 image is the packed buffer alone, with no type, version or
    // size to check: an image of the CE 6 edition is read as a packed buffer,
    // whose capacity (the low half of the block's version word) is 0.
    const Bytes ce6 = wrapChunk(256, 256, packed);
    LexCache* c = nullptr;
    EXPECT_EQ(load(ce6, 0, &c), qx::result(0x80202007));
    ASSERT_EQ(load(ce6, 4, &c), 0u);
    EXPECT_EQ(LexCache_GetCapacity(c), 4u);
    EXPECT_EQ(LexCache_GetNbrOfItems(c), 0u);
    void* storage = this->storage();
    EXPECT_EQ(LexCache_ConFromBuffer(storage, qtest::objectHeap(), nullptr, 0, 0), qx::result(0x80202006));
    EXPECT_EQ(HeapObject__Delete(storage), 0u);
    return;
  }
  Bytes cut = imageOf(packed);
  // The whole image of an empty cache has 24 + 8 + 12 = 44 bytes, so 30 ends it before the packed
  // bytes.
  cut.resize(30);
  const struct {
    const char* what;
    Bytes image;
    QxResult expected;
  } cases[] = {
      {"another type", wrapChunk(16, 256, packed), qx::result(0x80202007)},
      {"no cache chunk", wrapChunk(256, 257, packed), 1},
      {"a block cut short", cut, qx::result(0x80002106)},
      {"no block", Bytes{}, qx::result(0x80002006)},
  };
  for (const auto& c : cases) {
    void* storage = this->storage();
    // The constructor is called directly because load frees the storage on failure, which would
    // leave nothing to delete below. An empty vector's data() need not be null, hence the explicit
    // null.
    EXPECT_EQ(LexCache_ConFromBuffer(storage, qtest::objectHeap(), c.image.empty() ? nullptr : c.image.data(),
                                     uint32_t(c.image.size()), 0),
              c.expected)
        << c.what;
    // Nothing was built: the storage can be deleted as it is.
    EXPECT_EQ(HeapObject__Delete(storage), 0u) << c.what;
  }
}

// Each round lets a later allocation fail until a call succeeds. The limit of 30 keeps a call that
// never succeeds from looping for ever, and the check of r after each loop reports that case.
TEST_F(LexCacheImageTest, PackingAndLoadingUnderAllocationFailureInTurn) {
  LexCache* c = threeWords();
  const Bytes saved = image(c);
  const size_t before = liveBlocks();
  QxResult r = 1;
  for (int n = 1; r != 0 && n < 30; ++n) {
    // Starting from a non-null pointer shows that a failed call sets the buffer to null itself.
    void* buffer = &r;
    uint32_t size = 7;
    plat::faults::failAllocation(n);
    r = qtest::cacheOps(c).GetBinaryBuffer(c, &buffer, &size);
    plat::faults::reset();
    if (r != 0) {
      EXPECT_EQ(r, qx::result(0x8020200A)) << n;
      EXPECT_EQ(buffer, nullptr);
      EXPECT_EQ(liveBlocks(), before) << n;
    } else {
      EXPECT_EQ(Bytes(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size), saved);
      // Without this the block count would stay above the value the loading rounds below compare
      // with.
      qtest::cacheOps(c).FreeBinaryBuffer(c, buffer);
    }
  }
  EXPECT_EQ(r, 0u);
  // 0 builds with the saved capacity of 3; 20 lies beyond 12, the largest capacity for which the
  // round trip expects poolInUse to be 0 with the words kept.
  for (uint16_t capacity : {0, 20}) {
    r = 1;
    for (int n = 1; r != 0 && n < 30; ++n) {
      void* storage = this->storage();
      // Set after the storage is allocated, so that the failure falls within the constructor.
      plat::faults::failAllocation(n);
      r = LexCache_ConFromBuffer(storage, qtest::objectHeap(), saved.data(), uint32_t(saved.size()), capacity);
      plat::faults::reset();
      if (r != 0) {
        EXPECT_EQ(r, qx::result(0x8020200A)) << n;
      } else {
        EXPECT_EQ(LexCache_GetNbrOfItems(storage), 3u);
      }
      // Deleting works after failure and success alike, and both must bring the block count back
      // to where it started.
      EXPECT_EQ(HeapObject__Delete(storage), 0u);
      EXPECT_EQ(liveBlocks(), before) << n;
    }
    EXPECT_EQ(r, 0u);
  }
}

}  // namespace
