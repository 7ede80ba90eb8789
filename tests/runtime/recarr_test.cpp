/*
 * Tests a growable array of fixed-size records: how it grows, what a failed allocation leaves
 * behind, and how its copy and free callbacks take part. Each test makes its array on the
 * fixture's heap and destroys it before TearDown closes that heap. copyNamed and freeNamed form a
 * matched pair, and g_frees lets the last test count the free calls exactly.
 */
#include "runtime/qx_recarr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/plat_faults.h"
#include "runtime/qx_heap.h"
#include "tests/runtime/resource_fixture.h"

namespace {

class RecordArrayTest : public qtest::ResourceTest {};

struct Named {
  char* text;
  uint32_t value;
};

int g_frees = 0;

// Writes only text; the value read back later shows that the array copies the record's plain bytes
// itself. The text "refuse" answers 0 before anything is allocated, so a refusal leaves nothing to
// free.
int copyNamed(const void* source, HeapHandle heap, void* slot) {
  auto* to = static_cast<Named*>(slot);
  const char* from = static_cast<const Named*>(source)->text;
  if (std::strcmp(from, "refuse") == 0) return 0;
  to->text = static_cast<char*>(heap_Alloc(heap, std::strlen(from) + 1));
  std::strcpy(to->text, from);
  return 1;
}

void freeNamed(void* record, HeapHandle heap, uint16_t elementSize) {
  EXPECT_EQ(elementSize, sizeof(Named));
  heap_Free(heap, static_cast<Named*>(record)->text);
  ++g_frees;
}

TEST_F(RecordArrayTest, GrowsByItsStep) {
  RecordArray* a = nullptr;
  ASSERT_TRUE(recarr_Create(heap, sizeof(uint32_t), nullptr, nullptr, 5, &a));
  EXPECT_EQ(a->capacity, 0u);
  EXPECT_EQ(a->data, nullptr);
  for (uint32_t i = 0; i < 6; ++i) {
    ASSERT_TRUE(recarr_Add(a, &i));
    // The first add takes the capacity from 0 to 5; the sixth, with i at 5, finds it full and
    // takes it to 10.
    EXPECT_EQ(a->capacity, i < 5 ? 5u : 10u) << i;
  }
  EXPECT_EQ(recarr_Count(a), 6u);
  EXPECT_TRUE(recarr_Destroy(a));
}

TEST_F(RecordArrayTest, FailedGrowthLeavesTheArrayUnchanged) {
  RecordArray* a = nullptr;
  ASSERT_TRUE(recarr_Create(heap, sizeof(uint32_t), nullptr, nullptr, 2, &a));
  uint32_t v = 1;
  ASSERT_TRUE(recarr_Add(a, &v));
  ASSERT_TRUE(recarr_Add(a, &v));
  void* before = a->data;
  // The array is full at 2 of 2, so the next add has to allocate.
  plat::faults::failAllocation(1);
  EXPECT_FALSE(recarr_Add(a, &v));
  EXPECT_EQ(a->data, before);
  EXPECT_EQ(a->capacity, 2u);
  EXPECT_EQ(recarr_Count(a), 2u);
  recarr_Destroy(a);
}

TEST_F(RecordArrayTest, CallbacksGiveDeepCopiesAndRemovalShiftsDown) {
  RecordArray* a = nullptr;
  // The callbacks come as a pair or not at all; one alone is refused.
  EXPECT_FALSE(recarr_Create(heap, sizeof(Named), copyNamed, nullptr, 2, &a));
  EXPECT_FALSE(recarr_Create(heap, sizeof(Named), nullptr, freeNamed, 2, &a));
  EXPECT_FALSE(recarr_Create(heap, sizeof(Named), nullptr, nullptr, 2, nullptr));
  ASSERT_TRUE(recarr_Create(heap, sizeof(Named), copyNamed, freeNamed, 2, &a));
  char text[] = "abc";
  for (uint32_t i = 0; i < 3; ++i) {
    Named n{text, i};
    ASSERT_TRUE(recarr_Add(a, &n));
  }
  char refuse[] = "refuse";
  Named bad{refuse, 9};
  EXPECT_FALSE(recarr_Add(a, &bad));  // not counted when the copy callback fails
  EXPECT_EQ(recarr_Count(a), 3u);
  void* p = nullptr;
  ASSERT_TRUE(recarr_At(a, 0, &p));
  EXPECT_NE(static_cast<Named*>(p)->text, text);
  EXPECT_STREQ(static_cast<Named*>(p)->text, "abc");

  g_frees = 0;
  ASSERT_TRUE(recarr_RemoveAt(a, 0));
  ASSERT_TRUE(recarr_At(a, 0, &p));
  EXPECT_EQ(static_cast<Named*>(p)->value, 1u);
  EXPECT_FALSE(recarr_RemoveAt(a, 2));
  EXPECT_FALSE(recarr_Remove(a, static_cast<char*>(p) + 1));  // not a record boundary
  // p is slot 0, which holds value 1 by now, so value 2 moves down into it.
  ASSERT_TRUE(recarr_Remove(a, p));
  ASSERT_TRUE(recarr_At(a, 0, &p));
  EXPECT_EQ(static_cast<Named*>(p)->value, 2u);
  EXPECT_FALSE(recarr_At(a, 1, &p));
  // Only the two successful removals called freeNamed; Destroy does it for the one record left.
  EXPECT_EQ(g_frees, 2);
  recarr_Destroy(a);
  EXPECT_EQ(g_frees, 3);
}

}  // namespace
