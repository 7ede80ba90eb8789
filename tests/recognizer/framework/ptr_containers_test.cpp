/*
 * Checks the framework's pointer containers: a list, a queue that is bounded or grows, a stack and
 * a reference-counted array. Each is built on the objects' heap by make() and filled with pointers
 * into the fixture's array v, which the containers do not own. The tests look at order, capacity
 * steps, the result words for bad positions and full or empty containers, and the state left after
 * a failure.
 */
#include "recognizer/framework/ptr_containers.h"

#include <vector>

#include "platform/plat_faults.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

class PtrContainersTest : public qtest::FrameworkTest {
 protected:
  // The argument types are spelled out by the callers because they must match the constructor's
  // signature exactly; a plain 0 would not deduce as uint32_t.
  template <class T, class... Args>
  T* make(QxResult (*con)(void*, Args...), Args... args) {
    void* block = HeapObject__Alloc(qtest::objectHeap(), sizeof(T));
    if (!block) return nullptr;
    if (con(block, args...) != 0) {
      // Needs the failed constructor to have set the class already, since the slots are read
      // through it. Term's result is ignored and the block is freed either way.
      ooc::slots(block).Term(block);
      HeapObject_Free(block, block);
      return nullptr;
    }
    return static_cast<T*>(block);
  }
  // Each value equals its index, so an expected &v[3] also means the value 3.
  int v[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

std::vector<void*> entries(PtrList* l) {
  std::vector<void*> out;
  for (uint32_t i = 0; i < PtrList_GetCount(l); ++i) out.push_back(PtrList_GetAt(l, i));
  return out;
}

// Sorting passes the addresses of the list's slots, so two dereferences lead to the value. The two
// match functions below get the entries themselves.
int compareValues(const void* a, const void* b) {
  return **static_cast<int* const*>(a) - **static_cast<int* const*>(b);
}
int compareDescending(const void* a, const void* b, void*) { return compareValues(b, a); }
// As in a comparison, 0 means a match.
int isValue(void* item, void* wanted) { return *static_cast<int*>(item) == *static_cast<int*>(wanted) ? 0 : 1; }
int sameValue(const void* entry, const void* key) {
  return *static_cast<const int*>(entry) == *static_cast<const int*>(key) ? 0 : 1;
}

TEST_F(PtrContainersTest, ListInsertRemoveAndAccess) {
  // Starts with no room and grows by 2, so five entries take the capacity through 2 and 4 to 6.
  PtrList* l = make<PtrList, uint32_t, uint32_t>(PtrList_Con, 0u, 2u);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(PtrList_Append(l, &v[1]), 0u);
  EXPECT_EQ(PtrList_Append(l, &v[3]), 0u);
  EXPECT_EQ(PtrList_InsertAt(l, 1, &v[2]), 0u);
  EXPECT_EQ(PtrList_Prepend(l, &v[0]), 0u);
  EXPECT_EQ(PtrList_InsertAt(l, 4, &v[4]), 0u);  // at the count: appends
  EXPECT_EQ(entries(l), (std::vector<void*>{&v[0], &v[1], &v[2], &v[3], &v[4]}));
  EXPECT_EQ(l->capacity, 6u);
  // With five entries, position 5 would still append but 6 would leave a gap. SetAt and GetAt need
  // an existing entry, so 5 is already too far for them.
  EXPECT_EQ(PtrList_InsertAt(l, 6, &v[5]), qx::result(0x87602007));
  EXPECT_EQ(PtrList_SetAt(l, 5, &v[5]), qx::result(0x87602007));
  EXPECT_EQ(PtrList_GetAt(l, 5), nullptr);
  EXPECT_EQ(PtrList_SetAt(l, 4, &v[5]), 0u);
  EXPECT_EQ(PtrList_Append(l, &v[1]), 0u);
  EXPECT_EQ(PtrList_Remove(l, &v[1]), 0u);  // only the first of two
  EXPECT_EQ(entries(l), (std::vector<void*>{&v[0], &v[2], &v[3], &v[5], &v[1]}));
  // Removing a pointer that is not in the list succeeds and changes nothing.
  EXPECT_EQ(PtrList_Remove(l, &v[7]), 0u);
  EXPECT_EQ(PtrList_GetCount(l), 5u);
  int three = 3;
  // The key is a separate int; Find returns the stored entry, not the key.
  EXPECT_EQ(PtrList_Find(l, isValue, &three), &v[3]);
  EXPECT_EQ(PtrList_Find(l, isValue, &v[7]), nullptr);
  PtrList_Sort(l, compareValues);
  EXPECT_EQ(entries(l), (std::vector<void*>{&v[0], &v[1], &v[2], &v[3], &v[5]}));
  PtrList_SortCtx(l, compareDescending, nullptr);
  EXPECT_EQ(entries(l), (std::vector<void*>{&v[5], &v[3], &v[2], &v[1], &v[0]}));
  PtrList_Clear(l);
  EXPECT_EQ(PtrList_GetCount(l), 0u);
  // Clear drops the entries but keeps the room.
  EXPECT_EQ(l->capacity, 6u);
  EXPECT_EQ(HeapObject__Delete(l), 0u);
}

TEST_F(PtrContainersTest, FailedGrowthLeavesTheListUnchanged) {
  PtrList* l = make<PtrList, uint32_t, uint32_t>(PtrList_Con, 1u, 0u);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(PtrList_Append(l, &v[0]), 0u);
  plat::faults::failAllocation(1);
  // The first entry filled the only slot, so this one needs more room; the failure must lose
  // neither the old entry nor the capacity.
  EXPECT_EQ(PtrList_Append(l, &v[1]), qx::result(0x8760200A));
  EXPECT_EQ(entries(l), (std::vector<void*>{&v[0]}));
  EXPECT_EQ(l->capacity, 1u);
  EXPECT_EQ(HeapObject__Delete(l), 0u);
}

TEST_F(PtrContainersTest, BoundedQueue) {
  // Growth 0 makes the limit of 2 fixed. Pushing to a full queue and popping an empty one give the
  // same word.
  PtrQueue* q = make<PtrQueue, uint32_t, uint32_t>(PtrQueue_Con, 2u, 0u);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(PtrQueue_IsEmpty(q), 1);
  EXPECT_EQ(PtrQueue_Front(q), nullptr);
  EXPECT_EQ(PtrQueue_Pop(q), qx::result(0x87602011));
  EXPECT_EQ(PtrQueue_Push(q, &v[1]), 0u);
  EXPECT_EQ(PtrQueue_Push(q, &v[2]), 0u);
  EXPECT_EQ(PtrQueue_IsFull(q), 1);
  EXPECT_EQ(PtrQueue_Push(q, &v[3]), qx::result(0x87602011));
  EXPECT_EQ(PtrQueue_Pop(q), 0u);
  EXPECT_EQ(PtrQueue_Front(q), &v[2]);
  EXPECT_EQ(PtrQueue_Push(q, &v[3]), 0u);
  EXPECT_EQ(PtrQueue_GetCount(q), 2u);
  // Positions count from the front: after the pop and the push the queue holds v[2], v[3].
  EXPECT_EQ(PtrQueue_GetAt(q, 1), &v[3]);
  EXPECT_EQ(PtrQueue_IndexOf(q, &v[3], nullptr), 1u);
  int two = 2;
  // Without a compare function the pointers themselves are compared; the separate int two is found
  // by value only.
  EXPECT_EQ(PtrQueue_IndexOf(q, &two, sameValue), 0u);
  // An absent item gives the entry count, here 2, which is one past the last position.
  EXPECT_EQ(PtrQueue_IndexOf(q, &v[7], sameValue), 2u);
  EXPECT_EQ(PtrQueue_Contains(q, &v[7], nullptr), 0);
  EXPECT_EQ(PtrQueue_SetAt(q, 0, &v[5]), 0u);
  // The queue holds v[5], v[3] before sorting and v[3], v[5] after it.
  PtrQueue_Sort(q, compareValues);
  EXPECT_EQ(PtrQueue_Front(q), &v[3]);
  EXPECT_EQ(HeapObject__Delete(q), 0u);
}

TEST_F(PtrContainersTest, GrowingQueueAndBadArguments) {
  PtrQueue* q = make<PtrQueue, uint32_t, uint32_t>(PtrQueue_Con, 0u, 4u);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(PtrQueue_Push(q, &v[0]), 0u);
  EXPECT_EQ(q->list->capacity, 4u);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(PtrQueue_Push(q, &v[i]), 0u);
  // A queue that can grow does not report full, even with eight entries.
  EXPECT_EQ(PtrQueue_IsFull(q), 0);
  EXPECT_EQ(HeapObject__Delete(q), 0u);
  PtrQueue bad;
  // No room and no growth could never hold an entry, so the constructor refuses the pair.
  EXPECT_EQ(PtrQueue_Con(&bad, 0, 0), qx::result(0x87602007));
}

TEST_F(PtrContainersTest, Stack) {
  PtrStack* s = make<PtrStack, uint32_t>(PtrStack_Con, 10u);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PtrStack_Pop(s), qx::result(0x80002014));
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(PtrStack_Push(s, &v[i]), 0u);
  }
  EXPECT_EQ(s->count, 24u);
  // Grows in steps of 10, so 24 entries need a capacity of 30.
  EXPECT_EQ(s->capacity, 30u);
  EXPECT_EQ(s->items[s->count - 1], &v[7]);
  EXPECT_EQ(PtrStack_Pop(s), 0u);
  // Each value was pushed three times, so v[2] fills positions 6 to 8 and the first is reported.
  EXPECT_EQ(PtrStack_IndexOf(s, &v[2], nullptr), 6u);
  EXPECT_EQ(PtrStack_Contains(s, &v[7], nullptr), 1);
  EXPECT_EQ(HeapObject__Delete(s), 0u);
  PtrStack never;
  EXPECT_EQ(PtrStack_Con(&never, 0), qx::result(0x80002012));
  // The refused constructor still leaves fields that make Push fail cleanly.
  EXPECT_EQ(PtrStack_Push(&never, &v[0]), qx::result(0x8000200A));  // and nothing written
  EXPECT_EQ(never.count, 0u);
}

#if !QX_EDITION_CE5  // the reference-counted array is the CE 6 framework's
TEST_F(PtrContainersTest, ArrayIsReferenceCounted) {
  PtrArray* a = make<PtrArray, uint32_t, uint32_t>(PtrArray_Con, 4u, 12u);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->refCounted.refCount, 1);
  ASSERT_NE(a->data, nullptr);
  // 4 elements of 12 bytes make 48, so index 47 is the last byte that may be written.
  static_cast<char*>(a->data)[47] = 1;
  EXPECT_EQ(OOC_IsInstanceOf(a, "RefCounted"), 1);
  RefCounted_AddRef(a);
  EXPECT_EQ(RefCounted_Release(a), 0u);
  EXPECT_EQ(RefCounted_Release(a), 0u);  // deleted with its data
  PtrArray* empty = make<PtrArray, uint32_t, uint32_t>(PtrArray_Con, 0u, 12u);
  ASSERT_NE(empty, nullptr);
  // An array of no elements is valid and has no data block.
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_EQ(HeapObject__Delete(empty), 0u);
}
#endif

}  // namespace
