// The paged array: growth by pages and page-table steps, stable addresses.
#include "recognizer/engine/tos/paged_array.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/plat_faults.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

// Adds nothing of its own to the base fixture, so both tests allocate from the same kind of `heap`
// and must destroy their arrays themselves.
class PagedArrayTest : public qtest::TosTest {};

TEST_F(PagedArrayTest, GrowsByPagesAndByTenPageTableEntries) {
  PagedArray* a = nullptr;
  ASSERT_EQ(pagedarray_Create(heap, 12, 16, &a), kPagedArrayOk);
  EXPECT_EQ(pagedarray_ElementSize(a), 12u);
  uint32_t last = 0;
  EXPECT_EQ(pagedarray_LastIndex(a, &last), kPagedArrayNoIndex);
  std::vector<void*> addresses;
  // Ten pages of 16 hold indices 0 to 159, so index 160 needs both an eleventh page and a larger
  // page table.
  for (uint32_t i = 0; i < 161; ++i) {
    void* e = nullptr;
    uint32_t index = 0;
    ASSERT_EQ(pagedarray_Append(a, &e, &index), kPagedArrayOk);
    EXPECT_EQ(index, i);
    // Each element carries its own index, so the later loop would notice overlapping slots or
    // contents lost when the table grows.
    std::memcpy(e, &i, sizeof i);
    addresses.push_back(e);
    if (i == 0) {
      EXPECT_EQ(a->tableCapacity, 10u);
      EXPECT_EQ(a->pageCount, 1u);
    }
    if (i == 159) {
      EXPECT_EQ(a->tableCapacity, 10u);
    }
  }
  EXPECT_EQ(a->tableCapacity, 20u);  // the 161st element
  EXPECT_EQ(a->pageCount, 11u);
  // Capacity counts whole pages: 11 x 16 = 176, though only 161 elements are used.
  EXPECT_EQ(a->capacity, 176u);
  for (uint32_t i = 0; i < 161; ++i) {
    void* e = nullptr;
    ASSERT_EQ(pagedarray_Get(a, i, &e), kPagedArrayOk);
    EXPECT_EQ(e, addresses[i]);  // elements never move
    uint32_t v = 0;
    std::memcpy(&v, e, sizeof v);
    EXPECT_EQ(v, i);
  }
  void* e = nullptr;
  EXPECT_EQ(pagedarray_Get(a, 161, &e), kPagedArrayNoIndex);
  EXPECT_EQ(pagedarray_LastIndex(a, &last), kPagedArrayOk);
  EXPECT_EQ(last, 160u);
  pagedarray_Clear(a);
  EXPECT_EQ(a->used, 0u);
  EXPECT_EQ(a->capacity, 0u);
  // Clearing dropped the capacity to 0, so this append has to allocate again; a cleared array
  // stays usable until it is destroyed.
  EXPECT_EQ(pagedarray_Append(a, &e, nullptr), kPagedArrayOk);
  pagedarray_Destroy(a);
}

TEST_F(PagedArrayTest, OutOfMemoryAndEmptyShapes) {
  PagedArray* a = nullptr;
  EXPECT_EQ(pagedarray_Create(heap, 0, 16, &a), kPagedArrayNoIndex);
  EXPECT_EQ(pagedarray_Create(heap, 4, 0, &a), kPagedArrayNoIndex);
  EXPECT_EQ(a, nullptr);
  plat::faults::failAllocation(1);
  EXPECT_EQ(pagedarray_Create(heap, 4, 2, &a), kPagedArrayOutOfMemory);
  ASSERT_EQ(pagedarray_Create(heap, 4, 2, &a), kPagedArrayOk);
  void* e = nullptr;
  plat::faults::failAllocation(2);  // the page after the page table
  EXPECT_EQ(pagedarray_Append(a, &e, nullptr), kPagedArrayOutOfMemory);
  // The failed append must not count its element, so that the retry starts again from index 0.
  EXPECT_EQ(a->used, 0u);
  EXPECT_EQ(pagedarray_Append(a, &e, nullptr), kPagedArrayOk);
  pagedarray_Destroy(a);
}

}  // namespace
