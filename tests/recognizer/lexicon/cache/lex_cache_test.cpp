/*
 * Drives a small fixed-capacity cache placed in front of a source that counts its calls, so a hit
 * shows as a lookup that leaves the count alone. Contents are judged in two ways: by asking again
 * for a word, and by parsing the cache's packed image into keys and age order. Asking is not
 * passive, since a miss stores the word and may push another out, so the order of checks within a
 * test matters. The last tests cover oversized answers, a refused capacity and allocations failing
 * one by one.
 */
#include <algorithm>
#include <deque>

#include "platform/plat_faults.h"
#include "tests/recognizer/lexicon/cache/cache_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

using qtest::PackedCache;
using Strings = std::vector<std::string>;

class LexCacheTest : public qtest::CacheTest {};

TEST_F(LexCacheTest, RepeatedWordsAreAnsweredFromMemory) {
  LexCache* c = make(4);
  EXPECT_EQ(LexCache_GetCapacity(c), 4u);
  EXPECT_EQ(lookup(c, u"cat"), Strings{"cat"});
  EXPECT_EQ(lookup(c, u"cat"), Strings{"cat"});
  EXPECT_EQ(lookup(c, u"do2"), (Strings{"do2", "#do2"}));
  EXPECT_EQ(lookup(c, u"do2"), (Strings{"do2", "#do2"}));
  // One call per distinct word: both records of "do2" come back from a single cached entry.
  EXPECT_EQ(source.calls, 2);
  EXPECT_EQ(LexCache_GetNbrOfItems(c), 2u);
  EXPECT_EQ(qtest::cacheOps(c).GetLink(c), c);

  EXPECT_EQ(qtest::cacheOps(c).Clear(c), 0u);
  EXPECT_EQ(LexCache_GetNbrOfItems(c), 0u);
  EXPECT_EQ(LexCache_GetCapacity(c), 4u);
  // The first probe misses and thereby stores the word again, which is why the same probe then
  // succeeds.
  EXPECT_FALSE(holds(c, u"cat"));
  EXPECT_TRUE(holds(c, u"cat"));
}

TEST_F(LexCacheTest, KindsOutsideTheMaskPassStraightToTheSource) {
  LexCache* c = make(4);
  // The requests are of the text kind, so this mask excludes them: both reach the source and
  // nothing is stored.
  LexCache_SetKindMask(c, kTrecPhonemes);
  EXPECT_EQ(lookup(c, u"cat"), Strings{"cat"});
  EXPECT_EQ(lookup(c, u"cat"), Strings{"cat"});
  EXPECT_EQ(source.calls, 2);
  EXPECT_EQ(LexCache_GetNbrOfItems(c), 0u);
  // Without a source a miss answers nothing.
  LexCache_SetKindMask(c, kTrecText);
  LexCache_SetSource(c, nullptr);
  EXPECT_EQ(lookup(c, u"cat"), Strings{});
}

TEST_F(LexCacheTest, CapacityTwoReplacesTheLeastRecentlyUsedWord) {
  const struct {
    uint32_t update;
    const char16_t* survivor;  // after A, B, a hit on A, then C
    const char16_t* replaced;
  } cases[] = {{1, u"A", u"B"}, {0, u"B", u"A"}};
  // With update 1 the hit turns A, B into B, A, so C replaces B; with update 0 the order stays A,
  // B and C replaces A.
  for (const auto& c : cases) {
    LexCache* cache = make(2);
    LexCache_SetUpdatePosition(cache, c.update);
    lookup(cache, u"A");
    lookup(cache, u"B");
    EXPECT_TRUE(holds(cache, u"A"));
    lookup(cache, u"C");
    // Take the image before probing for the replaced word, because that miss would insert it and
    // disturb the order.
    const PackedCache packed = parse(packedOf(image(cache)));
    EXPECT_EQ(ageOrder(packed), (std::vector<std::u16string>{c.survivor, u"C"})) << c.update;
    EXPECT_FALSE(holds(cache, c.replaced)) << c.update;
    drop(cache);
  }
}

// Every lookup of a long mixed sequence keeps the cache in the order of a
// plain least-recently-used (or first-in, first-out) list, keys of
// different lengths interleaving in the key index.
TEST_F(LexCacheTest, ReplacementFollowsAReferenceList) {
  const std::vector<std::u16string> words = {u"a", u"bb", u"ccc", u"dd", u"e", u"ffff", u"gg", u"hhh", u"i"};
  for (uint32_t update : {1u, 0u}) {
    LexCache* c = make(4);
    LexCache_SetUpdatePosition(c, update);
    std::deque<std::u16string> model;  // oldest first
    uint32_t state = 7;
    for (int step = 0; step < 300; ++step) {
      // The fixed seed makes each run repeat the same words, with unsigned wraparound intended.
      // The first step gives 3429651764, whose upper half 52332 modulo 9 is 6, so "gg".
      state = state * 1103515245u + 12345u;
      const std::u16string& w = words[(state >> 16) % words.size()];
      const auto at = std::find(model.begin(), model.end(), w);
      const bool cached = at != model.end();
      // This probe is also the step's one lookup, so the model must be searched before it and
      // updated after it.
      ASSERT_EQ(holds(c, w), cached) << step;
      if (cached && update) {
        model.erase(at);
        model.push_back(w);
      } else if (!cached) {
        if (model.size() == 4) model.pop_front();
        model.push_back(w);
      }
      const PackedCache packed = parse(packedOf(image(c)));
      ASSERT_EQ(ageOrder(packed), std::vector<std::u16string>(model.begin(), model.end())) << step;
      // Longer keys first, equal lengths in ascending order.
      for (size_t k = 1; k < packed.keys.size(); ++k) {
        const auto& a = packed.keys[k - 1];
        const auto& b = packed.keys[k];
        // The strict comparison also rules out duplicate keys.
        ASSERT_TRUE(a.size() > b.size() || (a.size() == b.size() && a < b)) << step;
      }
    }
    drop(c);
  }
}

TEST_F(LexCacheTest, EntriesBeyondTheirSixteenBitSizesAreNotCached) {
  LexCache* c = make(4);
  // One more than the largest 16-bit value, 0xFFFF.
  source.answerBytes = 0x10000;
  const Strings answer = lookup(c, u"big");
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].size(), 0x10000u);  // the caller still gets it
  EXPECT_EQ(LexCache_GetNbrOfItems(c), 0u);
  source.answerBytes = 0xFFFF - 32;  // fits with its terminator, heads and key
  lookup(c, u"big");
  EXPECT_EQ(LexCache_GetNbrOfItems(c), 1u);
  EXPECT_TRUE(holds(c, u"big"));
}

TEST_F(LexCacheTest, ConstructionRefusesCapacityZero) {
  void* c = storage();
  EXPECT_EQ(LexCache_Con(c, qtest::objectHeap(), 0), qx::result(0x80202007));
  EXPECT_EQ(HeapObject__Delete(c), 0u);
}

TEST_F(LexCacheTest, AllocationFailureInTurn) {
  const size_t before = liveBlocks();
  QxResult r = 1;
  // Each round fails a later allocation until construction outruns the failing one and returns 0.
  // Storage is obtained before the fault is armed, so it is not counted.
  for (int n = 1; r != 0 && n < 20; ++n) {
    void* c = storage();
    plat::faults::failAllocation(n);
    r = LexCache_Con(c, qtest::objectHeap(), 3);
    plat::faults::reset();
    if (r != 0) {
      EXPECT_EQ(r, qx::result(0x8020200A)) << n;
    }
    EXPECT_EQ(HeapObject__Delete(c), 0u);
    EXPECT_EQ(liveBlocks(), before) << n;
  }
  ASSERT_EQ(r, 0u);

  // A failed insertion leaves the cache as it was; the caller's answers are gone.
  LexCache* c = make(2);
  lookup(c, u"A");
  lookup(c, u"B");
  // The cache is full here, so storing a third word must replace one; comparing whole images shows
  // that a failed attempt neither evicts nor reorders.
  const std::vector<uint8_t> full = image(c);
  r = 1;
  for (int n = 1; r != 0 && n < 30; ++n) {
    plat::faults::failAllocation(n);
    r = qtest::lookupWord(c, u"Cword", &queue);
    plat::faults::reset();
    if (r != 0) {
      EXPECT_EQ(qx::resultNumber(r), qx::generic(0x00A)) << n;
      EXPECT_EQ(image(c), full) << n;
    }
    // Empties the queue after success and failure alike, so no round inherits records from the one
    // before.
    lex::freeRecords(&queue);
  }
  EXPECT_EQ(r, 0u);
  EXPECT_TRUE(holds(c, u"Cword"));
}

}  // namespace
