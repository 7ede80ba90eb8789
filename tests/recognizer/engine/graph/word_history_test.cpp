// The word-history store: the sorted insert, the merge, the frame step and
// the expansion order.
#include "recognizer/engine/graph/word_history.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/plat_faults.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

struct H {
  uintptr_t handle;
  int16_t score;
  bool operator==(const H&) const = default;
};
using List = std::vector<H>;

List listOf(const WordHistory* l, uint16_t n) {
  List out;
  for (uint16_t i = 0; i < n; ++i) out.push_back({l[i].handle, l[i].score});
  return out;
}

class WordHistoryTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    qtest::TosTest::SetUp();
    ASSERT_EQ(wordhist_Create(heap, nullptr, &store), 0u);
  }
  void TearDown() override {
    wordhist_Destroy(store);
    qtest::TosTest::TearDown();
  }
  WordHistRecord* registered(GrammarNode* entry) {
    EXPECT_EQ(wordhist_Register(store, entry), 0u);
    return store->records[store->count - 1];
  }
  void fill(WordHistRecord* r, const List& a) {
    r->countA = 0;
    for (const H& h : a) wordhist_Insert(store, r, h.handle, h.score, 0);
  }
  WordHistoryStore* store = nullptr;
  GrammarNode entries[4] = {};
};

TEST_F(WordHistoryTest, SortedInsertKeepsOneHistoryPerHandle) {
  struct Case {
    const char* what;
    List before;
    H inserted;
    List after;
  };
  const List five = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}};
  const Case cases[] = {
      {"into an empty list", {}, {7, 5}, {{7, 5}}},
      {"the handle sits earlier with a lower score", {{1, 10}, {2, 20}}, {1, 15}, {{1, 10}, {2, 20}}},
      {"a better history for a handle further on", {{1, 10}, {2, 20}, {3, 30}}, {3, 15}, {{1, 10}, {3, 15}, {2, 20}}},
      {"full, worse than all", five, {9, 60}, five},
      {"full, in the middle: the last falls off", five, {9, 25}, {{1, 10}, {2, 20}, {9, 25}, {3, 30}, {4, 40}}},
      {"full, better for its own handle", five, {4, 15}, {{1, 10}, {4, 15}, {2, 20}, {3, 30}, {5, 50}}},
      {"equal scores: the new one first", {{1, 10}}, {2, 10}, {{2, 10}, {1, 10}}},
  };
  WordHistRecord* r = registered(&entries[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill(r, c.before);
    wordhist_Insert(store, r, c.inserted.handle, c.inserted.score, 0);
    EXPECT_EQ(listOf(r->a, r->countA), c.after);
  }
}

TEST_F(WordHistoryTest, FrameStepMergesCarriesAndCutsAtTheWindow) {
  entries[0].successors = reinterpret_cast<NodeSet*>(&entries[3]);  // any successor set
  WordHistRecord* r = registered(&entries[0]);
  EXPECT_EQ(r->hasSuccessors, 1u);
  EXPECT_TRUE(entries[0].word & kGrRegisteredBit);
  fill(r, {{1, 10}, {2, 20}, {3, 30}});
  wordhist_Update(store);
  EXPECT_EQ(listOf(r->b, r->countB), (List{{1, 10}, {2, 20}, {3, 30}}));
  // Carried with an offset of 5 and a window of 30: the third leaves.
  wordhist_Advance(store, 5, 30);
  EXPECT_EQ(listOf(r->c, r->countC), (List{{1, 15}, {2, 25}}));
  EXPECT_EQ(r->countB, 0u);
  WordHistStats stats{};
  wordhist_Stats(store, &stats);
  EXPECT_EQ(stats.total, 2u);
  // The same handle in A and C: the better one, on equal scores C's.
  fill(r, {{2, 12}, {1, 15}, {4, 16}});
  r->a[1].backPointer = 77;
  wordhist_Update(store);
  EXPECT_EQ(listOf(r->b, r->countB), (List{{2, 12}, {1, 15}, {4, 16}}));
  EXPECT_EQ(r->b[1].backPointer, 0u);  // the one carried in C
  wordhist_Stats(store, &stats);
  EXPECT_EQ(stats.best, 12);
  wordhist_Prune(store, 20);
  EXPECT_EQ(listOf(r->c, r->countC), (List{{1, 15}}));
}

TEST_F(WordHistoryTest, EmptyRecordsLeaveAndEntriesCanReturn) {
  WordHistRecord* keep = registered(&entries[0]);
  WordHistRecord* middle = registered(&entries[1]);
  WordHistRecord* third = registered(&entries[2]);
  entries[2].successors = nullptr;
  fill(keep, {{1, 40}});
  fill(third, {{1, 30}});
  int calls = 0;
  // The collect step starts each record's A empty; here it adds nothing new.
  wordhist_Step(store, 0, 1000, [](WordHistoryStore*, WordHistRecord* r, void* n) {
    ++*static_cast<int*>(n);
    EXPECT_EQ(r->countA, 0u);
  }, &calls);
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(store->count, 2u);  // the middle record held nothing
  EXPECT_FALSE(entries[1].word & kGrRegisteredBit);
  EXPECT_TRUE(entries[0].word & kGrRegisteredBit);
  EXPECT_EQ(store->records[1], third);  // the last took its place
  EXPECT_EQ(registered(&entries[1]), middle);  // its record is recycled
  WordHistRecord** records = nullptr;
  uint32_t expandable = 0, total = 0;
  entries[1].successors = reinterpret_cast<NodeSet*>(&entries[3]);
  store->records[2]->hasSuccessors = 1;
  fill(store->records[2], {{5, 50}});
  wordhist_Update(store);
  keep->hasSuccessors = 1;
  wordhist_SortForExpansion(store, &records, &expandable, &total);
  EXPECT_EQ(expandable, 2u);
  EXPECT_EQ(records[0], keep);  // with successors, the lower best score first
  EXPECT_EQ(records[2], third);
  wordhist_Clear(store);
  EXPECT_FALSE(entries[0].word & kGrRegisteredBit);
}

TEST_F(WordHistoryTest, RegistrationOutOfMemoryRegistersNothing) {
  // Each allocation of a first registration fails in turn: the record
  // array, then the record (five histories of pointer-sized fields take
  // more than a pool block).
  const size_t before = blocks();
  int nth = 1;
  for (;; ++nth) {
    WordHistoryStore* fresh = nullptr;
    ASSERT_EQ(wordhist_Create(heap, nullptr, &fresh), 0u);
    plat::faults::failAllocation(nth);
    const QxResult r = wordhist_Register(fresh, &entries[1]);
    plat::faults::reset();
    if (r == 0) {
      wordhist_Destroy(fresh);
      break;
    }
    EXPECT_EQ(r, qx::result(0x8000200A));
    EXPECT_EQ(fresh->count, 0u);
    EXPECT_FALSE(entries[1].word & kGrRegisteredBit);
    wordhist_Destroy(fresh);
    EXPECT_EQ(blocks(), before);
  }
  EXPECT_EQ(nth, 3);
  wordhist_SetExtraSize(store, 12);
  WordHistRecord* r = registered(&entries[0]);
  void* extra = nullptr;
  plat::faults::failAllocation(1);
  EXPECT_EQ(wordhist_GetExtra(store, r, &extra), qx::result(0x8000200A));
  plat::faults::reset();
  ASSERT_EQ(wordhist_GetExtra(store, r, &extra), 0u);
  EXPECT_NE(extra, nullptr);
  wordhist_SetK(store, 12);  // records sized by K leave with the old K
  EXPECT_EQ(store->count, 0u);
  EXPECT_FALSE(entries[0].word & kGrRegisteredBit);
}

}  // namespace
