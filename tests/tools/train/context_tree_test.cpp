// Context trees grown from frames by context: the split that gains most
// first, leaves that keep their minimum of frames, no question about a
// neighbour beyond the word's edge, and the leaf every context reaches.
#include <gtest/gtest.h>

#include "tools/train/context_tree.h"

namespace {

using train::PhoneContext;

constexpr int32_t kOut = PhoneContext::kOutside;

// Frames of one value in every dimension.
train::FrameSums frames(double value, double count) {
  train::FrameSums s;
  s.frames = count;
  s.sum.assign(2, value * count);
  return s;
}

TEST(ContextTree, WordContextsSeeOnlyTheWordsOwnPhones) {
  const std::vector<PhoneContext> c = train::wordContexts(4, {2, 0, 3});
  ASSERT_EQ(c.size(), 3u);
  EXPECT_TRUE(c[0].left == kOut && c[0].right == 0 && c[0].wordStart && !c[0].wordEnd);
  EXPECT_TRUE(c[1].left == 2 && c[1].right == 3 && !c[1].wordStart && !c[1].wordEnd);
  EXPECT_TRUE(c[2].left == 0 && c[2].right == kOut && !c[2].wordStart && c[2].wordEnd);
  const std::vector<PhoneContext> alone = train::wordContexts(4, {1});
  EXPECT_TRUE(alone[0].wordStart && alone[0].wordEnd && alone[0].left == kOut && alone[0].right == kOut);
  EXPECT_THROW(train::wordContexts(4, {4}), std::invalid_argument);
}

TEST(ContextTree, QuestionsAreTheClassesTheSetHoldsThenEveryPhoneAlone) {
  const train::ContextQuestions q =
      train::contextQuestions({"a", "b", "c"}, {{"ab", {"a", "b"}}, {"xy", {"x", "y"}}, {"just a", {"a"}}});
  // "xy" holds none of the phones; "just a" is already the phone a on its own.
  EXPECT_EQ(q.names, (std::vector<std::string>{"ab", "just a", "b", "c"}));
  EXPECT_EQ(q.count(), 6u);
  EXPECT_EQ(q.wordStart(), 4);
  EXPECT_EQ(q.wordEnd(), 5);
  EXPECT_TRUE(q.holds(0, 1));
  EXPECT_FALSE(q.holds(0, 2));
  EXPECT_FALSE(q.holds(0, kOut));
}

TEST(ContextTree, SplitsByGainKeepingEveryLeafsFramesAndNeverAsksBeyondTheWordEdge) {
  const train::ContextQuestions q = train::contextQuestions({"a", "b", "c"}, {});
  // One phone state: after a, frames at 50; after b, at 150; at the start
  // of a word (nothing to its left), at 150 too.
  PhoneContext afterA, afterB, start;
  afterA.left = 0;
  afterB.left = 1;
  start.wordStart = true;
  train::ContextFrames state;
  state[afterA] = frames(50, 300);
  state[afterB] = frames(150, 300);
  state[start] = frames(150, 300);
  const std::vector<std::vector<train::ContextFrames>> in = {{state}};

  struct Case {
    size_t maxLeaves;
    double minFrames;
    uint32_t leaves;
  };
  for (const Case& c : {Case{3, 100, 3}, Case{2, 100, 2}, Case{3, 400, 1}, Case{1, 100, 1}}) {
    SCOPED_TRACE(testing::Message() << c.maxLeaves << " leaves at most, " << c.minFrames << " frames a leaf");
    train::ContextTreeOptions o;
    o.maxLeaves = c.maxLeaves;
    o.minFrames = c.minFrames;
    const train::ContextTrees t = train::growContextTrees(in, q, o, 7);
    EXPECT_EQ(t.leaves, c.leaves);
    const fixtures::Tree& root = *t.trees[0][0];
    const uint16_t a = train::leafOf(root, afterA, q), b = train::leafOf(root, afterB, q), s = train::leafOf(root, start, q);
    if (c.leaves == 1) {
      EXPECT_EQ(root.question, -1);
      EXPECT_EQ(a, 7);
      continue;
    }
    // The left neighbour cannot be asked of frames that start a word: the
    // first split is the word-edge question, which costs least.
    EXPECT_EQ(root.question, q.wordStart());
    EXPECT_EQ(root.offset, 0);
    EXPECT_NE(s, a);
    EXPECT_NE(s, b);
    EXPECT_EQ(a == b, c.leaves == 2);
    if (c.leaves == 3) {
      EXPECT_EQ(root.no->offset, -1);
      EXPECT_NE(a, b);
    }
    for (uint16_t leaf : {a, b, s}) EXPECT_TRUE(leaf >= 7 && leaf < 7 + c.leaves) << leaf;
  }
}

}  // namespace
