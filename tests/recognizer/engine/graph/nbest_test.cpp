// The N-best builder: its final queue, its interval-heap deviation queue and
// the paths it spells over a small backtrace ring.
#include "recognizer/engine/graph/nbest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/engine/graph/nbest_internal.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

using Elements = std::vector<uint32_t>;

// Holds a small backtrace ring and the path list of the last extraction. Tests append runs of
// alternatives with run(), hand the finals to extract(), and read the spelled paths with words()
// and key(). Paths are read after the builder is destroyed, so the list has to stand on its own.
class NBestTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    qtest::TosTest::SetUp();
    // Payloads are 6 bytes with alignment 4. The score sits at byte 4, the same offset that is
    // passed to nbest_Create.
    ASSERT_EQ(btring_Create(heap, &ring, 6, 4), 0);
    // The root gets index 0, which is why the tests name 0 as the predecessor of a first word. It
    // ends each walk back and does not show up among the words.
    add(0, kBtNoPredecessor);
  }
  void TearDown() override {
    pathlist_Destroy(paths);
    btring_Destroy(ring);
    qtest::TosTest::TearDown();
  }
  // Only the two score bytes are set. A failed append is reported but does not stop the test, and
  // index 0 is then returned.
  uint32_t add(uint16_t score, uint32_t predecessor) {
    uint8_t payload[6] = {};
    std::memcpy(payload + 4, &score, 2);
    uint32_t index = 0;
    EXPECT_EQ(btring_Append(ring, payload, predecessor, &index), 0);
    return index;
  }
  // One word end's alternatives as one run.
  Elements run(std::vector<std::pair<uint16_t, uint32_t>> alternatives) {
    // The flip separates this run from the elements before it. Elements appended without a flip
    // between them count as alternatives of each other.
    btring_FlipHalf(ring);
    Elements out;
    for (auto [score, predecessor] : alternatives) out.push_back(add(score, predecessor));
    return out;
  }
  // Extracts n paths from the finals {element, key}.
  QxResult extract(uint16_t n, std::vector<std::pair<uint32_t, uint16_t>> finals) {
    // The order matters: finals and the path list have to be in place before Extract. The new list
    // overwrites paths, so a test that calls this twice must destroy the earlier list itself.
    NBestBuilder* b = nullptr;
    EXPECT_EQ(nbest_Create(heap, kNBestModeRuns, n, ring, 4, 0, 0, &b), 0u);
    for (auto [element, key] : finals) finalq_Push(nbest_FinalQueue(b), element, key, 0);
    EXPECT_EQ(pathlist_Create(heap, n, &paths), 0);
    nbest_SetPathList(b, paths);
    const QxResult r = nbest_Extract(b);
    nbest_Destroy(b);
    return r;
  }
  // References are ring indices here, or node slots when the paths come from history nodes. The
  // earliest word comes first.
  Elements words(uint32_t p) const {
    Elements out;
    for (uint32_t w = 0; w < paths->paths[p]->wordCount; ++w) out.push_back(uint32_t(paths->paths[p]->words[w].reference));
    return out;
  }
  int32_t key(uint32_t p) const { return paths->paths[p]->score; }
  BacktraceRing* ring = nullptr;
  NBestPathList* paths = nullptr;
};

TEST_F(NBestTest, ThreeAlternativesOfTheResultGiveThreePathsInKeyOrder) {
  ASSERT_EQ(btring_AddFrameMarker(ring), 0);  // frame 0
  const Elements a = run({{10, 0}});
  ASSERT_EQ(btring_AddFrameMarker(ring), 0);  // frame 1
  ASSERT_EQ(btring_AddFrameMarker(ring), 0);  // frame 2
  // Only b[0] is pushed as a final; the other two are found through its run. A deviation's key is
  // the path's key less the score it leaves plus the score it takes: 100 - 20 + 25 = 105 for b[2]
  // and 100 - 20 + 40 = 120 for b[1].
  const Elements b = run({{20, a[0]}, {40, a[0]}, {25, a[0]}});
  ASSERT_EQ(extract(3, {{b[0], 100}}), 0u);
  ASSERT_EQ(paths->count, 3u);
  EXPECT_EQ(words(0), (Elements{a[0], b[0]}));
  EXPECT_EQ(words(1), (Elements{a[0], b[2]}));
  EXPECT_EQ(words(2), (Elements{a[0], b[1]}));
  EXPECT_EQ(key(0), 100);
  EXPECT_EQ(key(1), 105);
  EXPECT_EQ(key(2), 120);
  const NBestPath* p = paths->paths[0];
  // A word ends at the last frame marker before it was appended and starts where the word before
  // it ended. The second word was appended after three markers, so it runs from frame 0 to frame
  // 2.
  EXPECT_EQ(p->words[0].startFrame, 0u);
  EXPECT_EQ(p->words[0].endFrame, 0u);
  EXPECT_EQ(p->words[1].startFrame, 0u);
  EXPECT_EQ(p->words[1].endFrame, 2u);
  EXPECT_EQ(p->words[1].score, 0u);
}

TEST_F(NBestTest, DeviationsEarlierOnThePathKeepTheWordsAfterThem) {
  // Replacing a[0] by a[1] costs 3, so the deviation from the path with key 100 gets 100 - 10 + 13
  // = 103, the same key as the final c[0]. This sets up the tie.
  const Elements a = run({{10, 0}, {13, 0}});
  const Elements b = run({{30, a[0]}});
  const Elements c = run({{50, a[1]}});
  // A final and a deviation with equal keys: the final is spelled first.
  ASSERT_EQ(extract(3, {{b[0], 100}, {c[0], 103}}), 0u);
  ASSERT_EQ(paths->count, 3u);
  EXPECT_EQ(words(0), (Elements{a[0], b[0]}));
  EXPECT_EQ(words(1), (Elements{a[0], c[0]}));  // a run is entered at its best member
  EXPECT_EQ(words(2), (Elements{a[1], b[0]}));  // b kept, a replaced by its alternative
  EXPECT_EQ(key(1), 103);
  EXPECT_EQ(key(2), 103);
  // No frame marker was added, so each end frame stays 0.
  for (uint32_t p = 0; p < 3; ++p)
    for (uint32_t w = 0; w < paths->paths[p]->wordCount; ++w) EXPECT_EQ(paths->paths[p]->words[w].endFrame, 0u);
}

TEST_F(NBestTest, OnePathWantedAndKeysThatWrap) {
  const Elements a = run({{10, 0}, {30, 0}});
  ASSERT_EQ(extract(1, {{a[0], 65530}}), 0u);
  ASSERT_EQ(paths->count, 1u);
  // The list must go before extract() puts a new one in its place.
  pathlist_Destroy(paths);
  ASSERT_EQ(extract(2, {{a[0], 65530}}), 0u);
  // The sum is 65550, which leaves 14 after 65536 is taken off. The wrapped key is smaller than
  // the best one, yet its path still comes second.
  ASSERT_EQ(paths->count, 2u);
  EXPECT_EQ(key(0), 65530);
  EXPECT_EQ(key(1), 14);  // 65530 - 10 + 30, kept in 16 bits
  pathlist_Destroy(paths);
  ASSERT_EQ(extract(4, {}), 0u);  // nothing to spell
  EXPECT_EQ(paths->count, 0u);
}

TEST_F(NBestTest, TheDecodersPayloadWithItsEntryPointer) {
  BacktraceRing* wide = nullptr;
  ASSERT_EQ(btring_Create(heap, &wide, kBtWordEndPayload, kBtWordEndAlignment), 0);
  // The address is made up and is only compared, never read. It needs more than 32 bits, so a
  // pointer cut to half its width would show.
  GrammarNode* entry = reinterpret_cast<GrammarNode*>(uintptr_t(0x1234567890));
  uint32_t index[4] = {};
  const BtWordEnd root{nullptr, 0}, best{entry, 10}, other{entry, 30};
  ASSERT_EQ(btring_Append(wide, &root, kBtNoPredecessor, &index[0]), 0);
  // Without the flip the root would belong to the same run as the two alternatives.
  btring_FlipHalf(wide);
  ASSERT_EQ(btring_Append(wide, &best, 0, &index[1]), 0);
  ASSERT_EQ(btring_Append(wide, &other, 0, &index[2]), 0);
  NBestBuilder* b = nullptr;
  // The score lies at a different place in this payload than in the fixture's ring, so the builder
  // is given its offset.
  ASSERT_EQ(nbest_Create(heap, kNBestModeRuns, 2, wide, kBtWordEndScoreOffset, 0, 0, &b), 0u);
  finalq_Push(nbest_FinalQueue(b), index[1], 50, 0);
  ASSERT_EQ(pathlist_Create(heap, 2, &paths), 0);
  nbest_SetPathList(b, paths);
  ASSERT_EQ(nbest_Extract(b), 0u);
  nbest_Destroy(b);
  ASSERT_EQ(paths->count, 2u);
  // 50 - 10 + 30 = 70.
  EXPECT_EQ(key(1), 70);
  void* e = nullptr;
  ASSERT_EQ(btring_Get(wide, uint32_t(paths->paths[1]->words[0].reference), &e), 0);
  EXPECT_EQ(static_cast<BtWordEnd*>(e)->entry, entry);
  btring_Destroy(wide);
}

TEST_F(NBestTest, FinalQueueKeepsTheBestKeysAndAppliesThePenalty) {
  NBestBuilder* b = nullptr;
  ASSERT_EQ(nbest_Create(heap, kNBestModeRuns, 3, ring, 4, 1, 7, &b), 0u);
  FinalQueue* q = nbest_FinalQueue(b);
  // The first three keys fill the queue. Then 10 pushes out 50, the second 40 only ties with the
  // largest key, and 60 is worse than everything kept, which leaves 10, 20 and 40.
  for (uint16_t k : {50, 20, 40, 10, 40, 60}) finalq_Push(q, k, k, 0);
  ASSERT_EQ(q->count, 3u);
  std::vector<uint16_t> keys;
  for (uint32_t i = 0; i < q->count; ++i) keys.push_back(q->entries[i].key);
  EXPECT_EQ(keys[0], 40u);  // the worst on top
  // Only the top entry has a fixed place, so the copied keys are sorted before they are compared.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<uint16_t>{10, 20, 40}));
  ASSERT_EQ(pathlist_Create(heap, 3, &paths), 0);
  nbest_SetPathList(b, paths);
  ASSERT_EQ(nbest_Extract(b), 0u);
  nbest_Destroy(b);
  // Sorted largest first, the penalty on all but the kept best one.
  ASSERT_EQ(paths->count, 3u);
  // The arguments 1 and 7 spare one best final and add 7 to the others: 10 stays, 20 becomes 27
  // and 40 becomes 47.
  EXPECT_EQ(key(0), 10);
  EXPECT_EQ(key(1), 27);
  EXPECT_EQ(key(2), 47);
}

TEST_F(NBestTest, OutOfMemory) {
  const Elements a = run({{10, 0}, {12, 0}});
  // Counted after the ring has its elements, so a difference can only come from the builder.
  const size_t before = blocks();
  for (int nth = 1; nth <= 2; ++nth) {
    NBestBuilder* b = nullptr;
    plat::faults::failAllocation(nth);
    EXPECT_EQ(nbest_Create(heap, kNBestModeRuns, 2, ring, 4, 0, 0, &b), qx::result(0x8000200A));
    plat::faults::reset();
    EXPECT_EQ(blocks(), before);
  }
  NBestBuilder* b = nullptr;
  ASSERT_EQ(nbest_Create(heap, kNBestModeRuns, 2, ring, 4, 0, 0, &b), 0u);
  finalq_Push(nbest_FinalQueue(b), a[0], 5, 0);
  ASSERT_EQ(pathlist_Create(heap, 2, &paths), 0);
  nbest_SetPathList(b, paths);
  plat::faults::failAllocation(1);  // the deviation queue
  EXPECT_EQ(nbest_Extract(b), qx::result(0x8000200A));
  // The same builder is used again after the first failure. This time the deviation queue is
  // allocated and the allocation after it fails.
  plat::faults::failAllocation(2);  // the work array
  EXPECT_EQ(nbest_Extract(b), qx::result(0x8000200A));
  nbest_Destroy(b);
}

// The interval heap against a sorted multiset, with its invariants checked
// after every operation.
void checkShape(const nbest::DeviationQueue& q) {
  for (uint32_t i = 0; i < q.pairCount; ++i) {
    // With an odd number of records the last pair holds just one, in low. Its high is not read;
    // low stands for both ends.
    const bool single = q.lastSingle && i + 1 == q.pairCount;
    const uint16_t low = q.pairs[i].low.key, high = single ? low : q.pairs[i].high.key;
    ASSERT_LE(low, high) << "pair " << i;
    if (i == 0) continue;
    const nbest::Pair& parent = q.pairs[(i - 1) / 2];
    ASSERT_GE(low, parent.low.key) << "pair " << i;
    ASSERT_LE(high, parent.high.key) << "pair " << i;
  }
}

// Each random operation is done on the queue and on a sorted model, and then sizes and shape are
// compared. The fixed seed makes a failing run repeatable.
TEST(DeviationQueueTest, BehavesAsABoundedDoubleEndedQueue) {
  HeapHandle heap = nullptr;
  ASSERT_EQ(heap_Open2(&heap), 0u);
  std::mt19937 random(7);
  for (uint16_t n : {1, 2, 5, 8, 21}) {
    SCOPED_TRACE(n);
    nbest::DeviationQueue q{};
    ASSERT_TRUE(nbest::create(q, heap, n));
    std::multiset<uint16_t> model;
    // Counted in records, two to a pair.
    const uint32_t room = 2u * q.pairCapacity;
    for (int step = 0; step < 2000; ++step) {
      const auto key = uint16_t(random() % 40);  // many equal keys
      // Three draws in five insert, so the queue tends to fill up and eviction gets exercised.
      switch (random() % 5) {
        case 0:
        case 1:
        case 2:
          // The model evicts before it looks at the new key, as the queue does. In a full queue
          // whose largest key is 30, inserting 35 drops the 30 and keeps the 35.
          if (model.size() == room) model.erase(std::prev(model.end()));  // the worst makes room
          nbest::insertEvicting(q, nbest::Deviation{key, 0, key, 0});
          model.insert(key);
          break;
        case 3:
          if (!model.empty()) {
            EXPECT_EQ(nbest::minimum(q).key, *model.begin());
            model.erase(model.begin());
          }
          // Also called when the queue is empty, where it must change nothing; the size check
          // below would catch it. The same goes for removeMaximum.
          nbest::removeMinimum(q);
          break;
        case 4:
          if (!model.empty()) model.erase(std::prev(model.end()));
          nbest::removeMaximum(q);
          break;
      }
      ASSERT_EQ(nbest::size(q), model.size());
      checkShape(q);
      ASSERT_LE(q.pairCount, q.pairCapacity);
    }
    nbest::destroy(q, heap);
  }
  EXPECT_EQ(heap_Close(heap), 0u);
}

TEST(DeviationQueueTest, ShrinksOnePairEverySecondPath) {
  HeapHandle heap = nullptr;
  ASSERT_EQ(heap_Open2(&heap), 0u);
  nbest::DeviationQueue q{};
  ASSERT_TRUE(nbest::create(q, heap, 5));  // 3 pairs, odd
  for (uint16_t k : {9, 3, 7, 1, 5, 8}) nbest::insert(q, nbest::Deviation{k, 0, k, 0});
  ASSERT_EQ(nbest::size(q), 6u);
  nbest::insertEvicting(q, nbest::Deviation{4, 0, 4, 0});  // full: the 9 goes, even before a worse record
  EXPECT_EQ(nbest::size(q), 6u);
  // The queue now holds 1, 3, 4, 5, 7 and 8.
  EXPECT_EQ(q.pairs[0].high.key, 8u);
  nbest::shrink(q);  // full: the 8 goes; odd: one pair less
  EXPECT_EQ(q.pairCapacity, 2u);
  EXPECT_EQ(nbest::size(q), 5u);
  nbest::shrink(q);  // the last pair has room: only the parity changes
  EXPECT_EQ(q.pairCapacity, 2u);
  EXPECT_EQ(nbest::size(q), 5u);
  // The 2 fills the half-empty last pair, so the keys are 1, 2, 3, 4, 5 and 7 and the next shrink
  // has to drop one again.
  nbest::insert(q, nbest::Deviation{2, 0, 2, 0});
  nbest::shrink(q);  // full again: the 7 goes, and one pair less
  EXPECT_EQ(q.pairCapacity, 1u);
  EXPECT_EQ(nbest::size(q), 5u);
  checkShape(q);
  nbest::destroy(q, heap);
  EXPECT_EQ(heap_Close(heap), 0u);
}

}  // namespace

namespace {

// Paths over history nodes: start S, words A and B after it, the result C
// after A (or, 7 worse, after B) and the result D after A.
TEST_F(NBestTest, PathsOverHistoryNodesFollowTheirFirstPredecessors) {
  HistoryNodeStore* store = nullptr;
  ASSERT_EQ(histstore_Create(heap, &store), 0);
  // Each entry of before is a predecessor with its score, and its place in the list becomes its
  // predecessor index. That order matters: the node at index 0 is the one a path follows, the
  // later ones are deviations.
  auto node = [&](uint32_t k, uint32_t frame, std::vector<std::pair<HistoryNode*, uint16_t>> before) {
    HistoryNode* n = nullptr;
    EXPECT_EQ(histstore_NewNode(store, k, 0, frame, &n), 0);
    for (uint32_t i = 0; i < before.size(); ++i) histstore_SetPredecessor(store, n, i, before[i].second, before[i].first);
    return n;
  };
  HistoryNode* s = node(1, 2, {});
  HistoryNode* a = node(1, 5, {{s, 10}});
  HistoryNode* b = node(1, 6, {{s, 30}});
  HistoryNode* c = node(2, 9, {{a, 100}, {b, 107}});
  HistoryNode* d = node(1, 9, {{a, 50}});
  NBestBuilder* builder = nullptr;
  // No ring is given, since these paths are read from the node store. The finals are named by node
  // slot.
  ASSERT_EQ(nbest_Create(heap, kNBestModeRuns, 5, nullptr, 0, 0, 0, &builder), 0u);
  // The worse final is pushed first, so the path order checked below has to come from the keys.
  finalq_Push(nbest_FinalQueue(builder), d->slot, 120, 0);
  finalq_Push(nbest_FinalQueue(builder), c->slot, 100, 0);
  ASSERT_EQ(pathlist_Create(heap, 5, &paths), 0);
  nbest_SetPathList(builder, paths);
  // A null store is refused, and the refusal leaves the builder and its finals fit for the call
  // that follows.
  EXPECT_EQ(nbest_ExtractFromNodes(builder, nullptr), qx::result(0x80002007));
  ASSERT_EQ(nbest_ExtractFromNodes(builder, store), 0u);
  nbest_Destroy(builder);
  // Five paths were wanted but only three exist: two that end at C and one that ends at D.
  ASSERT_EQ(paths->count, 3u);
  EXPECT_EQ(words(0), (Elements{s->slot, a->slot, c->slot}));
  EXPECT_EQ(key(0), 100);
  EXPECT_EQ(words(1), (Elements{s->slot, b->slot, c->slot}));  // the deviation at C: 100 + 107 - 100
  EXPECT_EQ(key(1), 107);
  EXPECT_EQ(words(2), (Elements{s->slot, a->slot, d->slot}));
  EXPECT_EQ(key(2), 120);
  const NBestWord* w = paths->paths[1]->words;
  // B starts at the frame of S, its predecessor on this path.
  EXPECT_EQ(w[1].startFrame, 2u);
  EXPECT_EQ(w[1].endFrame, 6u);  // B's frame
  EXPECT_EQ(histstore_NodeAt(store, c->slot), c);
  EXPECT_EQ(histstore_NodeAt(store, 99), nullptr);

  // Predecessors that lead round in a circle end the walk.
  pathlist_Destroy(paths);
  paths = nullptr;
  HistoryNode* loop = node(1, 1, {});
  // The node is made its own predecessor, the shortest possible circle.
  histstore_SetPredecessor(store, loop, 0, 0, loop);
  ASSERT_EQ(nbest_Create(heap, kNBestModeRuns, 1, nullptr, 0, 0, 0, &builder), 0u);
  finalq_Push(nbest_FinalQueue(builder), loop->slot, 1, 0);
  ASSERT_EQ(pathlist_Create(heap, 1, &paths), 0);
  nbest_SetPathList(builder, paths);
  ASSERT_EQ(nbest_ExtractFromNodes(builder, store), 0u);
  nbest_Destroy(builder);
  EXPECT_LE(paths->paths[0]->wordCount, 6u);
  // The circle is undone before the store is destroyed, so Destroy meets no node that names
  // itself.
  histstore_SetPredecessor(store, loop, 0, 0, nullptr);
  histstore_Destroy(store);
}

}  // namespace
