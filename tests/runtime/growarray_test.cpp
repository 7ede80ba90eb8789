/*
 * Checks the growable array of fixed-size elements, here ints, through its srvspi_Array calls.
 * SetUp opens the empty array `a` on the base fixture's resource handle and TearDown closes it, so
 * a test may change it freely but must leave it in a state that Deinit accepts. fill appends
 * through the public call, while contents, like many of the checks, reads the struct directly, so
 * storage is compared and not only result codes. Capacity is checked next to count, because the
 * exact growth and trimming steps are part of the tested behaviour.
 */
#include "runtime/qx_growarray.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/runtime/resource_fixture.h"

namespace {

const QxResult kNull = qx::result(0x80108004);
const QxResult kRange = qx::result(0x80108006);
const QxResult kMemory = qx::result(0x8010A00A);

class GrowArrayTest : public qtest::ResourceTest {
 protected:
  // The base SetUp has to come first: it provides the rsrc that the array is opened on.
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_EQ(srvspi_ArrayInit(rsrc, sizeof(int), &a), 0u);
  }
  void TearDown() override {
    // Closed before the base TearDown, in the reverse order of SetUp, so the array goes while its
    // resource handle is still there.
    EXPECT_EQ(srvspi_ArrayDeinit(&a), 0u);
    ResourceTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the calling test, which goes on with fewer
  // elements.
  void fill(std::initializer_list<int> values) {
    for (int v : values) ASSERT_EQ(srvspi_ArrayAdd(&a, &v), 0u);
  }
  std::vector<int> contents() {
    // The two pointers select the range constructor. With null data and count 0 both are null and
    // the result is empty.
    return {static_cast<int*>(a.data), static_cast<int*>(a.data) + a.count};
  }
  GrowArray a{};
};

TEST_F(GrowArrayTest, InitRefusesBadArguments) {
  GrowArray b;
  EXPECT_EQ(srvspi_ArrayInit(rsrc, 4, nullptr), kNull);
  EXPECT_EQ(srvspi_ArrayInit(rsrc, 0, &b), kNull);
  // The pointer is good and the second member is not, so the refusal is about the handle; its code
  // is not one of the array's own three.
  ResourceHandle bad{&b, 1234};
  EXPECT_EQ(srvspi_ArrayInit(bad, 4, &b), qx::result(0x81606008));
  GrowArray never{};
  EXPECT_EQ(srvspi_ArrayDeinit(&never), kNull);
}

TEST_F(GrowArrayTest, AddGrowsOneElementAtATime) {
  fill({1, 2, 3});
  // Growth is by exactly one element: three adds give capacity 3, where doubling would give 4.
  EXPECT_EQ(a.capacity, 3u);
  EXPECT_EQ(contents(), (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(srvspi_ArrayPush(&a, nullptr), 0u);  // counted, not written
  uint32_t n = 0;
  ASSERT_EQ(srvspi_ArrayCount(&a, &n), 0u);
  EXPECT_EQ(n, 4u);
}

TEST_F(GrowArrayTest, FailedGrowthLeavesTheArrayUnchanged) {
  fill({1, 2});
  failNextAllocation();
  int v = 9;
  // Count and capacity are both 2, so this add must allocate. It has to fail before count or data
  // change.
  EXPECT_EQ(srvspi_ArrayAdd(&a, &v), kMemory);
  EXPECT_EQ(contents(), (std::vector<int>{1, 2}));
  EXPECT_EQ(a.capacity, 2u);
}

TEST_F(GrowArrayTest, RemoveMovesLaterElementsDown) {
  fill({1, 2, 3, 4});
  EXPECT_EQ(srvspi_ArrayRemove(&a, 1), 0u);
  EXPECT_EQ(contents(), (std::vector<int>{1, 3, 4}));
  // Index 2 is now the last element, so nothing has to move; only the count drops.
  EXPECT_EQ(srvspi_ArrayRemove(&a, 2), 0u);
  EXPECT_EQ(contents(), (std::vector<int>{1, 3}));
  // Two elements are left, so index 2 is one past the end.
  EXPECT_EQ(srvspi_ArrayRemove(&a, 2), kRange);
}

TEST_F(GrowArrayTest, AccessAndStackOperations) {
  void* p = nullptr;
  // An empty array has its own code for Begin, unlike Top and Pop, which report it as a range
  // error.
  EXPECT_EQ(srvspi_ArrayBegin(&a, &p), qx::result(0x80108001));
  EXPECT_EQ(srvspi_ArrayTop(&a, &p), kRange);
  EXPECT_EQ(srvspi_ArrayPop(&a, &p), kRange);
  fill({5, 6, 7});
  ASSERT_EQ(srvspi_ArrayAt(&a, 1, &p), 0u);
  EXPECT_EQ(*static_cast<int*>(p), 6);
  EXPECT_EQ(srvspi_ArrayAt(&a, 3, &p), kRange);
  ASSERT_EQ(srvspi_ArrayTop(&a, &p), 0u);
  EXPECT_EQ(*static_cast<int*>(p), 7);
  ASSERT_EQ(srvspi_ArrayPop(&a, &p), 0u);
  // The popped element is read after the count has dropped, so Pop must leave the storage in
  // place.
  EXPECT_EQ(*static_cast<int*>(p), 7);
  EXPECT_EQ(a.count, 2u);
}

TEST_F(GrowArrayTest, IterationEndsWithNoMoreElements) {
  fill({5, 6});
  void* p = nullptr;
  ASSERT_EQ(srvspi_ArrayBegin(&a, &p), 0u);
  EXPECT_EQ(*static_cast<int*>(p), 5);
  // The element pointer is itself the cursor: Next reads p and replaces it with the following
  // element.
  ASSERT_EQ(srvspi_ArrayNext(&a, &p), 0u);
  EXPECT_EQ(*static_cast<int*>(p), 6);
  EXPECT_EQ(srvspi_ArrayNext(&a, &p), qx::kNoMoreElements);
  EXPECT_EQ(p, nullptr);
  int outside = 0;
  // A pointer that is not into the array's storage is refused as a cursor.
  p = &outside;
  EXPECT_EQ(srvspi_ArrayNext(&a, &p), kRange);
}

// Find's callback answers 0 for a match and 1 to go on; a value with the top bit set ends the
// search as a failure.
QxResult equalsKey(const void* key, void* element, void*) {
  return *static_cast<const int*>(key) == *static_cast<int*>(element) ? 0 : 1;
}

TEST_F(GrowArrayTest, FindStopsAtTheMatch) {
  uint32_t visited = 99;
  int key = 6;
  EXPECT_EQ(srvspi_ArrayFind(&a, &key, equalsKey, nullptr, &visited), qx::kNoMoreElements);
  fill({5, 6, 7});
  EXPECT_EQ(srvspi_ArrayFind(&a, &key, equalsKey, nullptr, &visited), 0u);
  // The count excludes the match, so it equals the index of 6. Without a match, as with key 8
  // below, it is the full 3.
  EXPECT_EQ(visited, 1u);
  key = 8;
  EXPECT_EQ(srvspi_ArrayFind(&a, &key, equalsKey, nullptr, &visited), 1u);
  EXPECT_EQ(visited, 3u);
  auto failing = [](const void*, void*, void*) -> QxResult { return 0x80000123; };
  EXPECT_EQ(srvspi_ArrayFind(&a, &key, failing, nullptr, &visited), 0x80000123u);
  EXPECT_EQ(visited, 0u);
  EXPECT_EQ(srvspi_ArrayFind(&a, &key, nullptr, nullptr, &visited), kNull);
}

TEST_F(GrowArrayTest, ForEachStopsAtTheFirstFailure) {
  // The callback would fail, but an empty array never calls it, so the result is 0.
  EXPECT_EQ(srvspi_ArrayForEach(&a, [](void*, void*) -> QxResult { return 0x80000001; }, nullptr), 0u);
  fill({1, 2, 3});
  std::vector<int> seen;
  auto visit = [](void* e, void* user) -> QxResult {
    static_cast<std::vector<int>*>(user)->push_back(*static_cast<int*>(e));
    return *static_cast<int*>(e) == 2 ? 0x80000042 : 0;
  };
  EXPECT_EQ(srvspi_ArrayForEach(&a, visit, &seen), 0x80000042u);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(srvspi_ArrayForEach(&a, nullptr, nullptr), kNull);
}

TEST_F(GrowArrayTest, Resize) {
  fill({1, 2});
  EXPECT_EQ(srvspi_ArrayResize(&a, 1), kRange);
  // Among negative sizes -1 is special and trims capacity to count, as shown below; -2 is refused.
  EXPECT_EQ(srvspi_ArrayResize(&a, -2), kNull);
  ASSERT_EQ(srvspi_ArrayResize(&a, 10), 0u);
  EXPECT_EQ(a.capacity, 10u);
  EXPECT_EQ(contents(), (std::vector<int>{1, 2}));
  ASSERT_EQ(srvspi_ArrayResize(&a, -1), 0u);
  EXPECT_EQ(a.capacity, 2u);
  EXPECT_EQ(contents(), (std::vector<int>{1, 2}));

  // Size 0 is accepted only after the clear, since a size below the count is refused. It gives up
  // the storage, and the next add must allocate anew.
  ASSERT_EQ(srvspi_ArrayClear(&a), 0u);
  ASSERT_EQ(srvspi_ArrayResize(&a, 0), 0u);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity, 0u);
  fill({3});
  EXPECT_NE(a.data, nullptr);
  EXPECT_EQ(contents(), (std::vector<int>{3}));
}

TEST_F(GrowArrayTest, CloneCopiesTheElements) {
  GrowArray b;
  ASSERT_EQ(srvspi_ArrayClone(&a, &b), 0u);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.elementSize, sizeof(int));
  fill({1, 2, 3});
  ASSERT_EQ(srvspi_ArrayResize(&a, 8), 0u);
  ASSERT_EQ(srvspi_ArrayClone(&a, &b), 0u);
  EXPECT_EQ(b.count, 3u);
  // The clone is sized by count, not by the source's capacity of 8.
  EXPECT_EQ(b.capacity, 3u);
  EXPECT_NE(b.data, a.data);
  EXPECT_EQ(std::vector<int>(static_cast<int*>(b.data), static_cast<int*>(b.data) + 3), contents());
  EXPECT_EQ(srvspi_ArrayDeinit(&b), 0u);
}

TEST_F(GrowArrayTest, CloneOutOfMemory) {
  fill({1});
  failNextAllocation();
  GrowArray b{};
  EXPECT_EQ(srvspi_ArrayClone(&a, &b), kMemory);
  EXPECT_EQ(b.data, nullptr);
}

}  // namespace
