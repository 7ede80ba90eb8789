// Combining two lists of transcriptions: order by summed score with ties
// in the order formed, the best-N cut, the kind mask, an empty first list
// taking the second's records, and nothing lost when memory runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/api/transcription/trec_combine.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "platform/plat_faults.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/object_heap.h"

namespace {

// Text records (kind 8, UTF-16): combinations read "a b".
constexpr uint32_t kText = 8;

struct Item {
  const char* text;
  int32_t score;
  // Left out of most items, so a case names a kind only where the mask matters.
  uint32_t kind = kText;
};

class TrecCombineTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // Counted before the queues are built, so that TearDown's comparison covers their own storage
    // as well as the records.
    blocks_ = liveBlocks();
    ASSERT_EQ(PtrQueue_Con(&a_, 0, 8), 0u);
    ASSERT_EQ(PtrQueue_Con(&b_, 0, 8), 0u);
  }
  void TearDown() override {
    // Frees whatever a test left in either queue, so tests need not empty them. The record is
    // freed while it is still at the front, since Pop takes away the way to reach it.
    for (PtrQueue* q : {&a_, &b_}) {
      while (!PtrQueue_IsEmpty(q)) {
        trec_Free(static_cast<TranscriptionRecord*>(PtrQueue_Front(q)), qtest::objectHeap());
        PtrQueue_Pop(q);
      }
      PtrQueue_Term(q);
    }
    EXPECT_EQ(liveBlocks(), blocks_);
    FrameworkTest::TearDown();
  }
  // Each record is allocated on the object heap and then belongs to the queue. A failed ASSERT
  // returns from fill alone, not from the calling test.
  static void fill(PtrQueue* q, const std::vector<Item>& items) {
    for (const Item& i : items) {
      auto* r = static_cast<TranscriptionRecord*>(heap_Calloc(qtest::objectHeap(), 1, sizeof(TranscriptionRecord)));
      const std::u16string t(i.text, i.text + std::char_traits<char>::length(i.text));
      // The size is in bytes and includes the terminator: "x" gives 2 * (1 + 1) = 4.
      ASSERT_EQ(trec_Copy(r, qtest::objectHeap(), t.c_str(), uint32_t(2 * (t.size() + 1)), i.kind, 0), 0u);
      r->score = i.score;
      ASSERT_EQ(PtrQueue_Push(q, r), 0u);
    }
  }
  // The texts and scores of a queue, "text:score" each.
  static std::vector<std::string> contents(PtrQueue* q) {
    // Reads by index and pops nothing, so a queue can be inspected before and after a call. A
    // record without data shows as an empty text before the colon.
    std::vector<std::string> out;
    for (uint32_t i = 0; i < PtrQueue_GetCount(q); ++i) {
      const auto* r = static_cast<const TranscriptionRecord*>(PtrQueue_GetAt(q, i));
      std::string text;
      for (const char16_t* c = static_cast<const char16_t*>(r->data); c && *c; ++c) text.push_back(char(*c));
      out.push_back(text + ":" + std::to_string(r->score));
    }
    return out;
  }

  PtrQueue a_, b_;
  size_t blocks_ = 0;
};

TEST_F(TrecCombineTest, CombinationsAreOrderedByScoreAndCut) {
  struct Case {
    const char* what;
    std::vector<Item> a, b;
    uint32_t mask, maxN;
    std::vector<std::string> expected;
  };
  // A maxN of 0 means no cut: the tie case keeps all four. In the best two of six, y q is 0 + 1 =
  // 1 and x q is 3 + 1 = 4; the next, z q at 6 + 1 = 7, is dropped.
  const Case cases[] = {
      {"sums ascending", {{"x", 5}, {"y", 1}}, {{"p", 2}}, kTrecAllKinds, 0, {"y p:3", "x p:7"}},
      {"ties keep their order, B outer and A inner",
       {{"x", 1}, {"y", 1}},
       {{"p", 1}, {"q", 1}},
       kTrecAllKinds,
       0,
       {"x p:2", "y p:2", "x q:2", "y q:2"}},
      {"the best two of six",
       {{"x", 3}, {"y", 0}, {"z", 6}},
       {{"p", 10}, {"q", 1}},
       kTrecAllKinds,
       2,
       {"y q:1", "x q:4"}},
      {"the mask skips B's other kinds",
       {{"x", 0}},
       {{"p", 1, 16}, {"q", 2, kText}},
       kText,
       0,
       {"x q:2"}},
      {"no item of B qualifies", {{"x", 0}}, {{"p", 1, 16}}, 2, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill(&a_, c.a);
    fill(&b_, c.b);
    const std::vector<std::string> before = contents(&b_);
    ASSERT_EQ(trec_CombineLists(&a_, &b_, c.mask, c.maxN), 0u);
    EXPECT_EQ(contents(&a_), c.expected);
    EXPECT_EQ(contents(&b_), before);  // B is only read
    // Gives the next case empty queues and runs the block check for this one.
    TearDown();
    SetUp();
  }
}

TEST_F(TrecCombineTest, AnEmptyFirstListTakesTheSecondsBest) {
  fill(&b_, {{"p", 3}, {"q", 2}, {"r", 1}});
  ASSERT_EQ(trec_CombineLists(&a_, &b_, 4, 2), 0u);  // the mask plays no part here
  // The cut keeps the first two in B's order and does not sort: r has the lowest score, 1, yet is
  // the one dropped.
  EXPECT_EQ(contents(&a_), (std::vector<std::string>{"p:3", "q:2"}));
  EXPECT_TRUE(PtrQueue_IsEmpty(&b_));  // r was freed (the heap check sees it)

  // Either list empty otherwise leaves A as it is.
  ASSERT_EQ(trec_CombineLists(&a_, &b_, kTrecAllKinds, 0), 0u);
  EXPECT_EQ(contents(&a_).size(), 2u);
}

TEST_F(TrecCombineTest, RunningOutOfMemoryLosesNothing) {
  // Moves the failing allocation one further each round, until a call gets through and the loop
  // breaks.
  for (size_t failAt = 1; failAt < 100; ++failAt) {
    fill(&a_, {{"x", 2}, {"y", 1}});
    fill(&b_, {{"p", 1}, {"q", 0}});
    const size_t before = liveBlocks();
    // Armed after the fills and reset right after the call, so that only the combining runs under
    // the fault.
    plat::faults::failAllocation(int(failAt));
    const QxResult r = trec_CombineLists(&a_, &b_, kTrecAllKinds, 3);
    plat::faults::reset();
    if (r == 0) {
      // The sums are x p 3, y p 2, x q 2 and y q 1. The cut at 3 drops x p, and y p stays ahead of
      // x q because it was formed first.
      EXPECT_EQ(contents(&a_), (std::vector<std::string>{"y q:1", "y p:2", "x q:2"}));
      break;
    }
    EXPECT_EQ(r, qx::result(0x8760200A)) << failAt;
    EXPECT_EQ(contents(&a_), (std::vector<std::string>{"x:2", "y:1"})) << failAt;
    // The count was taken with both lists filled, so equality means that partial combinations were
    // freed and no input record was lost.
    EXPECT_EQ(liveBlocks(), before) << failAt;
    TearDown();
    SetUp();
  }
}

}  // namespace
