/*
 * Checks the search, sort, swap, tokenizing and multiply-divide helpers against the standard
 * library or small tables of expected values. The comparators build on one three-way integer
 * comparison: the keyed one reads a record's leading integer, and the descending one swaps its
 * arguments and counts its calls through the context pointer. The context forms of search and sort
 * do not all take that pointer in the same position, so the order of arguments matters at each
 * call.
 */
#include "recognizer/framework/ooc_algorithms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

int compareInt(const void* a, const void* b) {
  // Comparing instead of subtracting keeps the sign right for values far apart, where x - y would
  // overflow.
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// The key must stay the first member, because compareKey hands the record's address to compareInt,
// which reads an int there.
struct Keyed {
  int key;
  int tag;
};
int compareKey(const void* a, const void* b) { return compareInt(a, b); }
int compareDescending(const void* a, const void* b, void* calls) {
  ++*static_cast<int*>(calls);
  return compareInt(b, a);
}

// On a miss the index is where the key would have to be inserted: 4 belongs at 2 in {1, 3, 5, 7},
// and 8 at 4, one past the end.
TEST(BSearchTest, FoundOrInsertionIndex) {
  const int values[] = {1, 3, 5, 7};
  struct Case {
    int key;
    int found;  // index, or -1
    uint32_t index;
  } cases[] = {{4, -1, 2}, {7, 3, 3}, {0, -1, 0}, {1, 0, 0}, {3, 1, 1}, {5, 2, 2}, {8, -1, 4}, {6, -1, 3}};
  for (const Case& c : cases) {
    // A value no case expects, so an index left unwritten shows up.
    uint32_t index = 99;
    void* r = ooc_BSearch(&c.key, values, 4, sizeof(int), compareInt, &index);
    EXPECT_EQ(r, c.found < 0 ? nullptr : (void*)&values[c.found]) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
  uint32_t index = 99;
  int key = 3;
  EXPECT_EQ(ooc_BSearch(&key, values, 0, sizeof(int), compareInt, &index), nullptr);
  EXPECT_EQ(index, 0u);
}

TEST(BSearchTest, EveryKeyOfALongerTableAndTheContextForm) {
  std::vector<int> values;
  for (int i = 0; i < 37; ++i) values.push_back(2 * i);
  // The table holds the even numbers 0 to 72, so these keys meet every element, every gap and both
  // outsides.
  for (int key = -1; key < 75; ++key) {
    uint32_t index = 0;
    int calls = 0;
    auto cmp = [](const void* k, const void* e, void* n) {
      ++*static_cast<int*>(n);
      return compareInt(k, e);
    };
    void* r = ooc_BSearchCtx(&key, values.data(), 37, sizeof(int), &calls, cmp, &index);
    const auto lower = uint32_t(std::lower_bound(values.begin(), values.end(), key) - values.begin());
    EXPECT_EQ(index, lower);
    EXPECT_EQ(r != nullptr, key >= 0 && key <= 72 && key % 2 == 0);
    EXPECT_GT(calls, 0);
  }
}

TEST(QSortTest, SortsSmallAndLargeRandomArrays) {
  std::mt19937 rng(7);
  for (uint32_t n : {0u, 1u, 2u, 8u, 9u, 17u, 1000u}) {
    std::vector<int> v(n);
    // Only 50 different values, so the longer arrays are full of duplicates.
    for (int& x : v) x = int(rng() % 50);
    std::vector<int> expected = v;
    std::sort(expected.begin(), expected.end());
    ooc_QSort(v.data(), n, sizeof(int), compareInt);
    EXPECT_EQ(v, expected) << n;
  }
}

TEST(QSortTest, NineEqualKeysStaySorted) {
  std::vector<Keyed> v;
  for (int i = 0; i < 9; ++i) v.push_back({4, i});
  ooc_QSort(v.data(), 9, sizeof(Keyed), compareKey);
  std::vector<int> tags;
  for (const Keyed& k : v) {
    EXPECT_EQ(k.key, 4);
    tags.push_back(k.tag);
  }
  // The order among equal keys is not fixed, so the tags are sorted first; finding 0 to 8 then
  // shows that whole records moved and none was lost or doubled.
  std::sort(tags.begin(), tags.end());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(tags[i], i);
}

TEST(QSortTest, LongDescendingArrayWithContext) {
  std::vector<int> v(30000);
  for (int i = 0; i < 30000; ++i) v[i] = i;  // ascending: sorted descending by the context form
  int calls = 0;
  ooc_QSortCtx(v.data(), 30000, sizeof(int), compareDescending, &calls);
  // Reading backwards in ascending order means the array itself is descending.
  EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend()));
  EXPECT_GT(calls, 0);
  std::vector<int> w(30000);
  for (int i = 0; i < 30000; ++i) w[i] = 30000 - i;
  ooc_QSort(w.data(), 30000, sizeof(int), compareInt);
  EXPECT_TRUE(std::is_sorted(w.begin(), w.end()));
  calls = 0;
  // This form takes the context before the comparator, the reverse of ooc_QSortCtx. Its input is
  // the ascending result of the sort above, so the whole order has to turn round.
  ooc_QSortCtx2(w.data(), 30000, sizeof(int), &calls, compareDescending);
  EXPECT_TRUE(std::is_sorted(w.rbegin(), w.rend()));
}

TEST(SwapTest, ExchangesBytes) {
  char a[] = "abc", b[] = "xyz";
  ooc_SwapElements(a, b, 3);
  EXPECT_STREQ(a, "xyz");
  EXPECT_STREQ(b, "abc");
  // Swapping an element with itself must keep it, which an exchange by exclusive-or would turn to
  // zeros; a size of 0 must move nothing.
  ooc_SwapElements(a, a, 3);
  ooc_SwapElements(a, b, 0);
  EXPECT_STREQ(a, "xyz");
}

TEST(StrTokTest, TokensSkipDelimitersAndEndWithNull) {
  char text[] = ",,one, two,,three,";
  char* ctx = nullptr;
  std::vector<std::string> tokens;
  // Only the first call passes the text; later ones pass null and go on from the position kept in
  // ctx.
  for (char* t = ooc_StrTok(text, ", ", &ctx); t; t = ooc_StrTok(nullptr, ", ", &ctx)) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two", "three"}));
  // Asking again after the end still gives null.
  EXPECT_EQ(ooc_StrTok(nullptr, ", ", &ctx), nullptr);
  char empty[] = ",,,";
  EXPECT_EQ(ooc_StrTok(empty, ",", &ctx), nullptr);
  // Two tokenizations side by side keep their own positions.
  char x[] = "a b", y[] = "c d";
  char *cx = nullptr, *cy = nullptr;
  EXPECT_STREQ(ooc_StrTok(x, " ", &cx), "a");
  EXPECT_STREQ(ooc_StrTok(y, " ", &cy), "c");
  EXPECT_STREQ(ooc_StrTok(nullptr, " ", &cx), "b");
  EXPECT_STREQ(ooc_StrTok(nullptr, " ", &cy), "d");
}

// The result is a x c / b, cut toward zero, with the divisor in second place: 7 x 3 / 2 gives 10.
// All ones stands for a failed division but is also the true quotient in the fourth row, so the
// value alone does not tell a caller which it was.
TEST(MulDivTest, Table) {
  struct Case {
    uint32_t a, b, c, expected;
  } cases[] = {
      {4000000000u, 1000000u, 3u, 12000u},
      {10u, 3u, 3u, 10u},
      {7u, 2u, 3u, 10u},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {3000000000u, 4000000000u, 3000000000u, 2250000000u},  // r × c would wrap in 32 bits
      {5u, 0u, 7u, 0xFFFFFFFFu},                             // divisor 0
      {0x80000000u, 1u, 2u, 0xFFFFFFFFu},                    // quotient beyond 32 bits
      {0u, 9u, 9u, 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(ooc_MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

}  // namespace
