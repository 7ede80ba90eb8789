// The recognizer server's table of word values: indices handed out in
// order, once, and mapped back to the entries of their rules.
#include "recognizer/api/parser/sapi5_word_values.h"

#include <gtest/gtest.h>

#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

using sapi5::TransitionEntry;
using sapi5::WordValueTable;

class WordValueTableTest : public FrameworkTest {};

TEST_F(WordValueTableTest, ValuesAreGivenOnceAndMappedBack) {
  TransitionEntry first[3] = {{10, 1, 1, 0, 0}, {11, 2, 1, 0, 0}, {sapi5::kSpecialTransition, 3, 4, -5, 0}};
  TransitionEntry second[2] = {{12, 4, 1, 0, 0}, {sapi5::kSpecialTransition, 5, 3, 0, 0}};
  WordValueTable table(qtest::objectHeap());
  uint32_t a = 99, b = 99, none = 99;
  ASSERT_TRUE(table.add(first, 3, &a));
  ASSERT_TRUE(table.add(nullptr, 0, &none));  // a rule without entries holds no values
  ASSERT_TRUE(table.add(second, 2, &b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(none, 3u);
  EXPECT_EQ(b, 3u);
  EXPECT_EQ(table.entry(2), &first[2]);
  EXPECT_EQ(table.entry(3), &second[0]);
  EXPECT_EQ(table.entry(4), &second[1]);
  EXPECT_EQ(table.entry(5), nullptr);
  EXPECT_EQ(table.entry(sapi5::kNoWordValue), nullptr);

  // A removed rule's values name nothing and are not given again.
  table.remove(a);
  table.remove(77);  // no rule begins there: nothing happens
  EXPECT_EQ(table.entry(0), nullptr);
  EXPECT_EQ(table.entry(2), nullptr);
  EXPECT_EQ(table.entry(4), &second[1]);
  uint32_t c = 99;
  ASSERT_TRUE(table.add(first, 3, &c));
  EXPECT_EQ(c, 5u);
  EXPECT_EQ(table.entry(7), &first[2]);
}

TEST_F(WordValueTableTest, ManyRulesAndTheLastValue) {
  std::vector<TransitionEntry> entries(100, TransitionEntry{1, 0, 1, 0, 0});
  WordValueTable table(qtest::objectHeap());
  for (uint32_t i = 0; i < 50; ++i) {
    uint32_t first = 0;
    ASSERT_TRUE(table.add(&entries[2 * i], 2, &first));
    EXPECT_EQ(first, 2 * i);
  }
  for (uint32_t v = 0; v < 100; ++v) EXPECT_EQ(table.entry(v), &entries[v]);
  // Values stop short of 0xFFFFFFFF, which means "any value".
  WordValueTable full(qtest::objectHeap());
  uint32_t first = 99;
  ASSERT_TRUE(full.add(entries.data(), 0xFFFFFFFEu, &first));  // the entries are counted, not read
  ASSERT_TRUE(full.add(&entries[1], 1, &first));
  EXPECT_EQ(first, 0xFFFFFFFEu);
  EXPECT_EQ(full.entry(0xFFFFFFFEu), &entries[1]);
  EXPECT_FALSE(full.add(&entries[2], 1, &first));
  EXPECT_EQ(first, 0xFFFFFFFEu);
  EXPECT_EQ(full.next(), sapi5::kNoWordValue);
}

}  // namespace
}  // namespace qtest
