// The word-network decoder's ordering of the records a search gave back: the
// records above the mark come to lie in address order, the list below the
// mark stays as it was, and no record is lost or taken twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "recognizer/engine/wordnet/wordnet_internal.h"

namespace {

// Record size in 64-bit words, which is also the index of the free list used here.
constexpr uint32_t kWords = wordnet::kSmallWords;

// The records lie one after another in a single vector, so a higher index means a higher address.
// The decoder points at the system member beside it, so a Pool must stay where it was built.
struct Pool {
  TosSystem system{};
  wordnet::Decoder decoder{};
  std::vector<uint64_t> memory;

  explicit Pool(size_t records) : memory(records * kWords) { decoder.module.context.system = &system; }
  void* record(size_t i) { return memory.data() + i * kWords; }
  void*& head() { return system.framePool.freeLists[kWords]; }
  void push(void* r) {
    *static_cast<void**>(r) = head();
    // The old head is already stored in the record's first word; moving the head earlier would
    // lose the rest of the list.
    head() = r;
  }
  std::vector<void*> list() {
    std::vector<void*> out;
    for (void* r = head(); r; r = *static_cast<void**>(r)) out.push_back(r);
    return out;
  }
};

TEST(WordNetFreeOrder, RecordsGivenBackSinceTheMarkComeInAddressOrder) {
  struct Row {
    const char* name;
    size_t below, above;
  };
  const Row rows[] = {{"nothing given back", 3, 0},
                      {"one record", 3, 1},
                      {"many records over an empty list", 0, 5000},
                      {"many records over older ones", 40, 3000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Pool pool(row.below + row.above);
    std::vector<size_t> order(row.below + row.above);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The fixed seed gives the same scrambled order on every run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (size_t i = 0; i < row.below; ++i) pool.push(pool.record(order[i]));
    const std::vector<void*> older = pool.list();
    // With no older records the mark is null, and the whole list counts as above it.
    void* const mark = pool.head();
    for (size_t i = row.below; i < order.size(); ++i) pool.push(pool.record(order[i]));

    wordnet::orderFreedRecords(&pool.decoder, kWords, mark);

    const std::vector<void*> after = pool.list();
    ASSERT_EQ(after.size(), order.size());
    // Pushing puts records at the front, so those given back after the mark are the first
    // row.above entries.
    const std::vector<void*> given(after.begin(), after.begin() + ptrdiff_t(row.above));
    EXPECT_TRUE(std::is_sorted(given.begin(), given.end(),
                               [](void* a, void* b) { return uintptr_t(a) < uintptr_t(b); }));
    EXPECT_EQ(std::vector<void*>(after.begin() + ptrdiff_t(row.above), after.end()), older);
    std::vector<void*> all = after;
    std::sort(all.begin(), all.end());
    // Sorting brings a record listed twice next to itself; together with the size check this shows
    // that none was dropped in favour of a repeat.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  }
}

TEST(WordNetFreeOrder, AMarkNoLongerOnTheListLeavesTheListAsItIs) {
  Pool pool(10);
  // Since 3 and 8 share no factor, the pushes go 0, 3, 6, 1, 4, 7, 2, 5: each record once, out of
  // address order. Record 9 is never pushed, so a walk from the head cannot meet it.
  for (size_t i = 0; i < 8; ++i) pool.push(pool.record((i * 3) % 8));
  const std::vector<void*> before = pool.list();
  wordnet::orderFreedRecords(&pool.decoder, kWords, pool.record(9));
  EXPECT_EQ(pool.list(), before);
}

}  // namespace
