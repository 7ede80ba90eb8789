/*
 * Checks a pool allocator that cuts pieces off fixed-size heap blocks and frees them together.
 * Requests are counted in 4-byte words but the block size in bytes, so a 1024-byte block holds 256
 * words. The tests read the pool's fields directly to follow its position, block count and free
 * lists.
 */
#include "recognizer/framework/fastallo.h"

#include "platform/plat_faults.h"
#include "recognizer/framework/ooc_object.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

class FastAllocTest : public qtest::FrameworkTest {
 protected:
  // The base goes first because it opens the heap that the pool is given.
  void SetUp() override {
    FrameworkTest::SetUp();
    fastallo_Init(&pool, qtest::objectHeap(), 1024);
  }
  // The pool's blocks must go back before the base closes their heap.
  void TearDown() override {
    fastallo_FreeAll(&pool);
    FrameworkTest::TearDown();
  }
  FastAllocPool pool;
};

TEST_F(FastAllocTest, InitAllocatesNothing) {
  EXPECT_EQ(pool.blockSize, 1024);
  EXPECT_EQ(pool.blockCount, 0u);
  EXPECT_EQ(pool.blocks, nullptr);
  fastallo_FreeAll(&pool);  // frees nothing
  EXPECT_EQ(pool.blockCount, 0u);
}

TEST_F(FastAllocTest, SixteenRequestsFillOneBlockThenASecondStarts) {
  auto* first = static_cast<unsigned char*>(fastallo_Alloc(&pool, 16));
  ASSERT_NE(first, nullptr);
  for (int i = 1; i < 16; ++i) {
    auto* p = static_cast<unsigned char*>(fastallo_Alloc(&pool, 16));
    // 16 words are 64 bytes and the pieces lie back to back, so sixteen of them use up the 1024
    // bytes exactly.
    EXPECT_EQ(p, first + 64 * i);
  }
  EXPECT_EQ(pool.blockCount, 1u);
  EXPECT_EQ(pool.wordsLeft, 0);
  EXPECT_NE(fastallo_Alloc(&pool, 16), nullptr);
  EXPECT_EQ(pool.blockCount, 2u);
  // The first block had no rest when the second started, so nothing was put on a free list.
  for (void* head : pool.freeLists) EXPECT_EQ(head, nullptr);
}

TEST_F(FastAllocTest, RestOfABlockGoesOnItsFreeList) {
  // Takes 15 * 16 = 240 of the 256 words; the request for 10 then leaves 6.
  for (int i = 0; i < 15; ++i) ASSERT_NE(fastallo_Alloc(&pool, 16), nullptr);
  auto* rest = static_cast<uint32_t*>(fastallo_Alloc(&pool, 10));
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(pool.wordsLeft, 6);
  void* retiredAt = rest + 10;  // 6 words left in the first block after this
  ASSERT_NE(fastallo_Alloc(&pool, 10), nullptr);
  EXPECT_EQ(pool.blockCount, 2u);
  // Ten words do not fit in the remaining 6, so that rest is listed under its size in words before
  // a new block starts.
  EXPECT_EQ(pool.freeLists[6], retiredAt);
  // A free piece holds the link to the next one in its own first bytes; null ends the list.
  EXPECT_EQ(*static_cast<void**>(retiredAt), nullptr);
}

TEST_F(FastAllocTest, OddRequestsAreRoundedToEvenWordsAndStayAligned) {
  auto* a = static_cast<unsigned char*>(fastallo_Alloc(&pool, 1));
  auto* b = static_cast<unsigned char*>(fastallo_Alloc(&pool, 3));
  auto* c = static_cast<unsigned char*>(fastallo_Alloc(&pool, 64));
  ASSERT_TRUE(a && b && c);
  // One word is rounded up to 2 (8 bytes) and three to 4 (16 bytes).
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(c - b, 16);
  for (auto* p : {a, b, c}) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
}

TEST_F(FastAllocTest, RefusedRequestsAllocateNothing) {
  EXPECT_EQ(fastallo_Alloc(&pool, 0), nullptr);
  // 64 words, as requested in the test above, is the largest size accepted.
  EXPECT_EQ(fastallo_Alloc(&pool, 65), nullptr);
  EXPECT_EQ(pool.blockCount, 0u);
  plat::faults::failAllocation(1);
  EXPECT_EQ(fastallo_Alloc(&pool, 4), nullptr);  // the block array
  plat::faults::failAllocation(2);
  EXPECT_EQ(fastallo_Alloc(&pool, 4), nullptr);  // the heap block
  EXPECT_EQ(pool.blockCount, 0u);
  EXPECT_NE(fastallo_Alloc(&pool, 4), nullptr);
}

TEST_F(FastAllocTest, BlockArrayGrowsPastSixtyFourBlocks) {
  // Nothing was allocated yet, so starting the pool over loses no block. With 256 bytes a block
  // holds 64 words, and each request below takes a whole one.
  fastallo_Init(&pool, qtest::objectHeap(), 256);
  for (int i = 0; i < 65; ++i) ASSERT_NE(fastallo_Alloc(&pool, 64), nullptr);
  EXPECT_EQ(pool.blockCount, 65u);
  EXPECT_EQ(pool.blockCapacity, 128u);
}

TEST_F(FastAllocTest, FreeAllLeavesNothingPointingIntoFreedBlocks) {
  for (int i = 0; i < 15; ++i) ASSERT_NE(fastallo_Alloc(&pool, 16), nullptr);
  ASSERT_NE(fastallo_Alloc(&pool, 10), nullptr);
  ASSERT_NE(fastallo_Alloc(&pool, 10), nullptr);
  // Makes sure there is a list head for FreeAll to clear.
  ASSERT_NE(pool.freeLists[6], nullptr);
  fastallo_FreeAll(&pool);
  for (void* head : pool.freeLists) EXPECT_EQ(head, nullptr);
  EXPECT_EQ(pool.position, nullptr);
  EXPECT_EQ(pool.wordsLeft, 0);
  EXPECT_EQ(pool.blockCount, 0u);
  // The settings given to Init survive FreeAll.
  EXPECT_EQ(pool.heap, qtest::objectHeap());
  EXPECT_EQ(pool.blockSize, 1024);
}

}  // namespace
