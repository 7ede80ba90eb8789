// The backtrace ring (links, holders, halves, markers) and the history node store.
#include "recognizer/engine/graph/backtrace_ring.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/plat_faults.h"
#include "recognizer/engine/graph/history_node_store.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

// Gives each test a ring of 6-byte payloads with a root already at index 0, so the first element a
// test appends has a predecessor to name.
class BacktraceRingTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    qtest::TosTest::SetUp();
    ASSERT_EQ(btring_Create(heap, &ring, 6, 4), 0);
    ASSERT_EQ(append(7, kBtNoPredecessor), 0u);  // the root
  }
  void TearDown() override {
    // The ring comes from the fixture's heap, so it is destroyed before the base class tears down.
    btring_Destroy(ring);
    qtest::TosTest::TearDown();
  }
  uint32_t append(uint16_t score, uint32_t predecessor) {
    uint8_t payload[6] = {};
    std::memcpy(payload + 4, &score, 2);
    uint32_t index = 0;
    EXPECT_EQ(btring_Append(ring, payload, predecessor, &index), 0);
    return index;
  }
  // Reads the raw 16-bit link through the paged array, because btring_Get gives null for holders
  // and markers. The top bit is no part of the distance, so callers mask with 0x7FFF where it may
  // be set.
  uint16_t link(uint32_t index) {
    void* e = nullptr;
    EXPECT_EQ(pagedarray_Get(ring->elements, index, &e), 0);
    uint16_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(e) + ring->linkOffset, 2);
    return v;
  }
  uint32_t predecessor(uint32_t index) {
    uint32_t p = 0xDEAD;
    EXPECT_EQ(btring_Predecessor(ring, index, &p), 0);
    return p;
  }
  BacktraceRing* ring = nullptr;
};

TEST_F(BacktraceRingTest, ElementsOfSixBytesTakeEightWithTheLinkAtSix) {
  EXPECT_EQ(ring->linkOffset, 6u);
  EXPECT_EQ(pagedarray_ElementSize(ring->elements), 8u);
  EXPECT_EQ(link(0), 1u);  // the root, linked from index -1
  BacktraceRing* wide = nullptr;
  ASSERT_EQ(btring_Create(heap, &wide, kBtWordEndPayload, kBtWordEndAlignment), 0);
  EXPECT_EQ(pagedarray_ElementSize(wide->elements) % alignof(void*), 0u);
  EXPECT_GE(wide->linkOffset, sizeof(void*) + 2);  // the entry pointer and the score fit before the link
  btring_Destroy(wide);
  EXPECT_EQ(btring_Create(heap, &wide, 6, 3), 1);
}

TEST_F(BacktraceRingTest, FarPredecessorTakesAHolderAndAFarLink) {
  const uint32_t target = append(1, 0);
  // The target is index 1 and the markers fill 2 to 40000, so the append puts a holder at 40001
  // and the word end at 40002, a distance of 40001. The 15 bits of a link stop at 32767, which is
  // why the holder carries the distance in 32 bits.
  for (uint32_t i = 0; i < 39999; ++i) btring_AddFrameMarker(ring);
  const uint32_t before = btring_Count(ring);
  const uint32_t far = append(2, target);
  EXPECT_EQ(btring_Count(ring), before + 2);
  EXPECT_EQ(far, before + 1);
  EXPECT_EQ(far - target, 40001u);
  EXPECT_EQ(link(far) & 0x7FFF, kBtFarLink);
  EXPECT_EQ(link(far - 1) & 0x7FFF, kBtNotWordEnd);
  void* holder = nullptr;
  ASSERT_EQ(pagedarray_Get(ring->elements, far - 1, &holder), 0);
  uint32_t distance = 0;
  std::memcpy(&distance, holder, 4);
  EXPECT_EQ(distance, 40001u);  // counted from the word end
  EXPECT_EQ(predecessor(far), target);
  void* e = nullptr;
  EXPECT_EQ(btring_Get(ring, far - 1, &e), 0);
  EXPECT_EQ(e, nullptr);  // a holder is no word end
  EXPECT_EQ(btring_Get(ring, far - 2, &e), 0);
  EXPECT_EQ(e, nullptr);  // nor is a marker
  EXPECT_EQ(btring_Get(ring, far, &e), 0);
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(btring_GetHalf(ring, far + 1, &e), int(kBtBadIndex));
  EXPECT_EQ(e, nullptr);
  uint32_t p = 0;
  EXPECT_EQ(btring_Predecessor(ring, far - 1, &p), 1);  // a holder has no predecessor
  // Links only lead back, so every walk ends at the root.
  EXPECT_EQ(btring_AppendLink(ring, &e, btring_Count(ring), &p), 1);
}

// The root is 0, a1 to a3 are 1 to 3, b1 is 4, the markers are 5 and 6, and c1 is 7. A run ends
// where the half changes, so a2 gives 1 to 3; a marker span ignores halves and ends at markers, so
// the same a2 gives 0 to 4.
TEST_F(BacktraceRingTest, HalvesMakeRunsAndMarkersGiveFrames) {
  uint32_t frame = 99;
  btring_MarkerFrame(ring, 0, &frame);
  EXPECT_EQ(frame, 0u);
  btring_FlipHalf(ring);
  const uint32_t a1 = append(3, 0), a2 = append(5, 0), a3 = append(9, 0);
  btring_FlipHalf(ring);
  btring_FlipHalf(ring);  // no append in between: one change only
  const uint32_t b1 = append(4, a2);
  btring_MarkerFrame(ring, b1, &frame);
  EXPECT_EQ(frame, 0u);  // no marker before it
  ASSERT_EQ(btring_AddFrameMarker(ring), 0);  // frame 0
  ASSERT_EQ(btring_AddFrameMarker(ring), 0);  // frame 1
  btring_FlipHalf(ring);
  const uint32_t c1 = append(6, b1);
  void* e = nullptr;
  EXPECT_EQ(btring_GetHalf(ring, a1, &e), 2);
  EXPECT_EQ(btring_GetHalf(ring, b1, &e), 1);
  uint32_t first = 0, last = 0;
  ASSERT_EQ(btring_Run(ring, a2, &first, &last), 0);
  EXPECT_EQ(first, a1);
  EXPECT_EQ(last, a3);
  ASSERT_EQ(btring_Run(ring, b1, &first, &last), 0);
  EXPECT_EQ(first, b1);
  EXPECT_EQ(last, b1);
  ASSERT_EQ(btring_Run(ring, 0, &first, &last), 0);
  EXPECT_EQ(first, 0u);
  btring_MarkerFrame(ring, c1, &frame);
  EXPECT_EQ(frame, 1u);
  btring_MarkerSpan(ring, c1, &first, &last);
  EXPECT_EQ(first, c1);
  EXPECT_EQ(last, c1);
  btring_MarkerSpan(ring, a2, &first, &last);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, b1);
  EXPECT_EQ(predecessor(c1), b1);
  EXPECT_EQ(predecessor(b1), a2);
  btring_Reset(ring);
  EXPECT_EQ(btring_Count(ring), 0u);
  EXPECT_EQ(ring->frameCounter, -1);
}

TEST_F(BacktraceRingTest, CreationAndAppendsOutOfMemory) {
  const size_t before = blocks();
  // Creation makes at least two allocations, and failing either must give status 10, a null ring
  // and no block left behind.
  for (int nth = 1; nth <= 2; ++nth) {
    BacktraceRing* r = nullptr;
    plat::faults::failAllocation(nth);
    EXPECT_EQ(btring_Create(heap, &r, 6, 4), 10);
    EXPECT_EQ(r, nullptr);
    plat::faults::reset();
    EXPECT_EQ(blocks(), before);
  }
  while (btring_Count(ring) % kBtElementsPerPage) append(1, 0);
  // The count is now a multiple of the page size, so the next element needs a new page. If that
  // allocation fails, the append must leave the count alone.
  const uint32_t count = btring_Count(ring);
  plat::faults::failAllocation(1);
  uint32_t index = 0;
  void* e = nullptr;
  EXPECT_EQ(btring_AppendLink(ring, &e, 0, &index), 10);
  EXPECT_EQ(btring_Count(ring), count);
}

class HistoryStoreTest : public qtest::TosTest {};

TEST_F(HistoryStoreTest, ReleaseFollowsPredecessorsAndSharedOnesSurvive) {
  HistoryNodeStore* s = nullptr;
  ASSERT_EQ(histstore_Create(heap, &s), 0);
  const size_t empty = blocks();
  HistoryNode *shared = nullptr, *a = nullptr, *b = nullptr;
  ASSERT_EQ(histstore_NewNode(s, 2, 1, 10, &shared), 0);
  ASSERT_EQ(histstore_NewNode(s, 3, 2, 20, &a), 0);
  ASSERT_EQ(histstore_NewNode(s, 1, 3, 30, &b), 0);
  EXPECT_EQ(shared->refs, 0u);
  EXPECT_EQ(a->slot, 1u);
  uint16_t score = 0;
  HistoryNode* p = nullptr;
  ASSERT_EQ(histstore_GetPredecessor(a, 2, &score, &p), 0);
  EXPECT_EQ(p, nullptr);  // an unset predecessor is empty, never followed
  EXPECT_EQ(score, 0xFFFF);
  ASSERT_EQ(histstore_SetPredecessor(s, a, 0, 40, shared), 0);
  ASSERT_EQ(histstore_SetPredecessor(s, b, 0, 50, shared), 0);
  // b was made with room for one predecessor, so index 1 is refused and adds no reference: shared
  // stays at 2.
  EXPECT_EQ(histstore_SetPredecessor(s, b, 1, 50, shared), 1);
  EXPECT_EQ(shared->refs, 2u);
  histstore_AddRef(s, a);
  histstore_AddRef(s, b);
  histstore_Release(s, a);
  EXPECT_EQ(shared->refs, 1u);  // survives the first release
  EXPECT_EQ(s->freeHead, 1u);
  // Slot 2 of b is freed first, then slot 0 of the shared node; the slot freed last heads the list
  // and is handed out next.
  histstore_Release(s, b);  // takes the shared one with it
  EXPECT_EQ(s->freeHead, 0u);
  HistoryNode* again = nullptr;
  ASSERT_EQ(histstore_NewNode(s, 1, 0, 0, &again), 0);
  EXPECT_EQ(again->slot, 0u);  // the free list is reused first
  // A long chain is released without recursion.
  HistoryNode* last = again;
  histstore_AddRef(s, last);
  // n takes its reference on last before the test drops its own, so last goes from 1 to 2 and back
  // to 1. In the other order it would reach 0 and be freed before n could point to it. Afterwards
  // the test holds one reference, on the newest of 60001 nodes.
  for (int i = 0; i < 60000; ++i) {
    HistoryNode* n = nullptr;
    ASSERT_EQ(histstore_NewNode(s, 1, 0, 0, &n), 0);
    ASSERT_EQ(histstore_SetPredecessor(s, n, 0, 0, last), 0);
    histstore_Release(s, last);
    histstore_AddRef(s, n);
    last = n;
  }
  // These nodes never get a reference; they use up the slots the chain left over and stay until
  // the store is cleared.
  HistoryNode* extra = nullptr;
  int status = 0;
  while ((status = histstore_NewNode(s, 0, 0, 0, &extra)) == 0) {
  }
  EXPECT_EQ(status, 270);  // slot numbers are 16-bit
  histstore_Release(s, last);
  EXPECT_NE(s->freeHead, kHistNoFreeSlot);
  histstore_Clear(s);
  if (qtest::kHeapIsTracked) {
    EXPECT_LE(blocks(), empty);
  }
  // The store must still work after being cleared, and a failed allocation gives 10, distinct from
  // the 270 for running out of slots.
  ASSERT_EQ(histstore_NewNode(s, 1, 0, 0, &a), 0);
  plat::faults::failAllocation(1);
  EXPECT_EQ(histstore_NewNode(s, 1, 0, 0, &b), 10);
  histstore_Destroy(s);
}

}  // namespace
