// The ordered index: balance, key order, value chains, finds and deletions.
#include "recognizer/lexicon/dictionary/edct_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "recognizer/lexicon/dictionary/edct_results.h"
#include "tests/runtime/resource_fixture.h"

namespace {

// Drives the ordered index directly, below the dictionary entry points, and checks its answers
// together with its inner state: node balance, record offsets, pool capacities and the free list.
// The fixture gives each test a fresh index with a node step of 64 and a record step of 256. Tests
// fill it through insert, read it back through walk, and compare with literals or with a std::map
// that takes the same operations.
class IndexTest : public qtest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_EQ(edct::indexCreate(&index, static_cast<ResourceRecord*>(rsrc.ptr), 64, 256), 0u);
  }
  void TearDown() override {
    // The index was created on the base fixture's resource record, so it is destroyed before the
    // base tears down.
    edct::indexDestroy(&index);
    ResourceTest::TearDown();
  }

  // Answers 0 for a new key and kKeyExisted when the value joined an existing chain, so a nonzero
  // result can still mean the value was stored. The size counts no terminator.
  QxResult insert(const std::u16string& key, const std::string& value) {
    return edct::indexInsert(&index, key.c_str(), value.data(), uint32_t(value.size()));
  }

  // Keys in walk order, each with its chain of values.
  std::vector<std::pair<std::u16string, std::vector<std::string>>> walk() {
    std::vector<std::pair<std::u16string, std::vector<std::string>>> out;
    edct::Walk w;
    for (edct::walkStart(&w, &index); !edct::walkAtEnd(&w); edct::walkNextKey(&w)) {
      edct::RecordView v;
      out.emplace_back();
      // Each walkRecord call yields the next value of the current key, and `more` tells whether
      // another follows. walkNextKey then moves on to the next key.
      do {
        EXPECT_EQ(edct::walkRecord(&w, &v), 0u);
        out.back().first = v.key;
        out.back().second.emplace_back(reinterpret_cast<const char*>(v.value), v.size);
      } while (v.more);
    }
    return out;
  }

  // The subtree's height, checking every node's balance on the way.
  int checkedHeight(uint32_t n) {
    if (n == 0) return 0;
    const edct::Node& node = index.nodes.slots[n];
    const int l = checkedHeight(node.left), r = checkedHeight(node.right);
    // Balance is the left height minus the right: a node whose only child is a left leaf stores 1
    // - 0 = 1. Slot 0 means no child and has height 0.
    EXPECT_EQ(node.balance, l - r);
    EXPECT_LE(std::abs(l - r), 1);
    return 1 + std::max(l, r);
  }

  edct::Index index{};
};

// Spells the low 16 bits of i as four letters, 'a' for 0 up to 'p' for 15, highest nibble first,
// so string order follows number order: key(18) is "aabc". Numbers 65536 apart give the same key.
std::u16string key(int i) {
  std::u16string k;
  for (int d = 0; d < 4; ++d) k += char16_t('a' + (i >> (4 * (3 - d)) & 15));
  return k;
}

// 1023 is 2^10 - 1, the most nodes a tree of height 10 can hold, so the result has to be full.
// Without rebalancing, ascending keys would form a list of height 1023.
TEST_F(IndexTest, AscendingKeysStayBalanced) {
  for (int i = 0; i < 1023; ++i) ASSERT_EQ(insert(key(i), "v"), 0u);
  EXPECT_EQ(edct::indexHeight(&index), 10u);
  EXPECT_EQ(checkedHeight(index.nodes.root), 10);
}

TEST_F(IndexTest, ChainsKeepInsertionOrderAndFindWalksThem) {
  EXPECT_EQ(insert(u"b", "1"), 0u);
  EXPECT_EQ(insert(u"a", "2"), 0u);
  EXPECT_EQ(insert(u"c", "3"), 0u);
  EXPECT_EQ(insert(u"a", "4"), edct::kKeyExisted);
  const auto keys = walk();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].first, u"a");
  EXPECT_EQ(keys[0].second, (std::vector<std::string>{"2", "4"}));
  EXPECT_EQ(keys[1].first, u"b");
  EXPECT_EQ(keys[2].first, u"c");

  // Repeated finds of one key step along its chain, so the cursor is reset before the chain is
  // read again. The second round shows that the reset leads back to "2".
  for (int round = 0; round < 2; ++round) {
    edct::indexResetCursor(&index);
    edct::RecordView v;
    ASSERT_EQ(edct::indexFind(&index, u"a", &v), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.value), v.size), "2");
    EXPECT_EQ(v.more, 1u);
    ASSERT_EQ(edct::indexFind(&index, u"a", &v), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.value), v.size), "4");
    EXPECT_EQ(v.more, 0u);
  }
  edct::RecordView v;
  EXPECT_EQ(edct::indexFind(&index, u"d", &v), edct::kNotFound);
}

TEST_F(IndexTest, RecordLayoutAndEmptyKey) {
  ASSERT_EQ(insert(u"k", "xyz"), 0u);
  ASSERT_EQ(insert(u"", "e"), 0u);
  // The first record starts at 2: the zero byte at 0, one pad byte.
  EXPECT_EQ(index.nodes.slots[index.nodes.root].first, 2u);
  const auto keys = walk();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, u"");  // the empty key sorts first
  EXPECT_EQ(keys[1].first, u"k");
}

TEST_F(IndexTest, DeletionKeepsOrder) {
  insert(u"b", "1");
  insert(u"a", "2");
  insert(u"c", "3");
  insert(u"b", "4");
  uint32_t values = 0;
  // Both neighbours hang below b, so this removes a node with two children, along with the two
  // values of its chain.
  EXPECT_EQ(edct::indexDelete(&index, u"b", &values), 0u);  // the root
  EXPECT_EQ(values, 2u);
  const auto keys = walk();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, u"a");
  EXPECT_EQ(keys[1].first, u"c");
  EXPECT_EQ(edct::indexDelete(&index, u"b", &values), edct::kNotFound);
}

// std::map compares the keys unit by unit, so it models the walk order as well as the chains. With
// 300 possible keys over 4000 steps, repeated keys and keys inserted again after deletion are
// common. The fixed seed repeats the same steps on each run.
TEST_F(IndexTest, RandomInsertsAndDeletesMatchAnOrderedMap) {
  std::mt19937 rng(7);
  std::map<std::u16string, std::vector<std::string>> model;
  for (int step = 0; step < 4000; ++step) {
    const std::u16string k = key(int(rng() % 300));
    if (rng() % 3 == 0) {
      uint32_t values = 0;
      const QxResult r = edct::indexDelete(&index, k.c_str(), &values);
      auto it = model.find(k);
      ASSERT_EQ(r, it == model.end() ? edct::kNotFound : 0u);
      if (it != model.end()) {
        EXPECT_EQ(values, it->second.size());
        model.erase(it);
      }
    } else {
      const std::string v = std::to_string(step);
      ASSERT_EQ(insert(k, v), model.count(k) ? edct::kKeyExisted : 0u);
      model[k].push_back(v);
    }
    if (step % 500 == 0) checkedHeight(index.nodes.root);
  }
  checkedHeight(index.nodes.root);
  const auto keys = walk();
  ASSERT_EQ(keys.size(), model.size());
  size_t i = 0;
  for (const auto& [k, v] : model) {
    EXPECT_EQ(keys[i].first, k);
    EXPECT_EQ(keys[i].second, v);
    ++i;
  }
}

// The node pool and the record pool start small and grow with the keys, by
// at most their steps at a time: an index that holds little costs little.
TEST_F(IndexTest, ThePoolsGrowWithTheKeysInStepsOfAtMostTheirSteps) {
  edct::Index big{};
  ASSERT_EQ(edct::indexCreate(&big, static_cast<ResourceRecord*>(rsrc.ptr), 10000, 50000), 0u);
  EXPECT_LE(big.nodes.capacity, 16u);
  EXPECT_LE(big.records.capacity, 16u);
  ASSERT_EQ(edct::indexInsert(&big, u"a", "v", 1), 0u);
  EXPECT_LE(big.records.capacity, 64u);
  uint32_t nodes = big.nodes.capacity, records = big.records.capacity, nodeGrowths = 0, recordGrowths = 0;
  for (int i = 0; i < 30000; ++i) {
    // The second half carries the bits above 16 and is "aaaa" for all numbers here. Eight-letter
    // keys differ from "a" and from each other, so each insert adds a node.
    const std::u16string k = key(i) + key(i >> 16);
    ASSERT_EQ(edct::indexInsert(&big, k.c_str(), "v", 1), 0u);
    if (big.nodes.capacity != nodes) {
      EXPECT_LE(big.nodes.capacity - nodes, 10000u);
      nodes = big.nodes.capacity;
      ++nodeGrowths;
    }
    if (big.records.capacity != records) {
      EXPECT_LE(big.records.capacity - records, 50000u);
      records = big.records.capacity;
      ++recordGrowths;
    }
  }
  // The 30001 keys are "a" and the 30000 of the loop. From 16384, one step gives 26384, which is
  // too few, and the second gives 36384, within both bounds.
  EXPECT_GE(nodes, 30001u);
  EXPECT_LT(nodes, 40001u);
  // Doubling up to the steps, then by the steps.
  EXPECT_LE(nodeGrowths, 12u);  // 16 doubled to 16384, then 10000 twice
  EXPECT_LE(recordGrowths, 30u);  // about 1 MB of records
  edct::indexDestroy(&big);
}

// Each allocation of an insert in turn fails: the insert answers the
// failure, and the index holds what it held, every record whole.
TEST_F(IndexTest, AFailedInsertLeavesNoRecordBehind) {
  edct::Index tight{};
  ASSERT_EQ(edct::indexCreate(&tight, static_cast<ResourceRecord*>(rsrc.ptr), 1, 1), 0u);
  std::map<std::u16string, std::vector<std::string>> model;
  int failures = 0;
  for (int i = 0; i < 40; ++i) {
    const std::u16string k = key(i % 13);
    const std::string v(size_t(i % 5), char('a' + i % 26));
    // Retries the same insert with its first allocation failing, then its second, and so on. Once
    // nth exceeds the number of allocations the insert makes, it succeeds and the loop ends.
    for (int nth = 1;; ++nth) {
      failNextAllocation(nth);
      const QxResult r = edct::indexInsert(&tight, k.c_str(), v.data(), uint32_t(v.size()));
      // Disarms a fault the insert did not reach, so that it cannot strike a later call.
      plat::faults::reset();
      // kKeyExisted is a success here: the 13 keys recur, so round 13 adds "nnn" to the key that
      // round 0 gave an empty value.
      if (r == 0 || r == edct::kKeyExisted) {
        model[k].push_back(v);
        break;
      }
      ++failures;
      EXPECT_TRUE(r == edct::kOutOfMemory || r == edct::kNodePoolExhausted) << r;
      edct::RecordView view;
      edct::indexResetCursor(&tight);
      // After a failure, a new key must not be found at all, while a known key must still show
      // exactly its earlier chain.
      if (!model.count(k)) {
        EXPECT_EQ(edct::indexFind(&tight, k.c_str(), &view), edct::kNotFound);
        continue;
      }
      std::vector<std::string> values;
      do {
        ASSERT_EQ(edct::indexFind(&tight, k.c_str(), &view), 0u);
        values.emplace_back(reinterpret_cast<const char*>(view.value), view.size);
      } while (view.more);
      EXPECT_EQ(values, model[k]);
    }
  }
  EXPECT_GT(failures, 40);
  edct::Walk w;
  size_t keys = 0;
  for (edct::walkStart(&w, &tight); !edct::walkAtEnd(&w); edct::walkNextKey(&w)) ++keys;
  EXPECT_EQ(keys, model.size());
  edct::indexDestroy(&tight);
}

TEST_F(IndexTest, ClearingTheTreeFreesEveryNode) {
  for (int i = 0; i < 100; ++i) ASSERT_EQ(insert(key(i), "v"), 0u);
  const uint32_t capacity = index.nodes.capacity;
  edct::treeClear(&index.nodes);
  EXPECT_EQ(index.nodes.root, 0u);
  EXPECT_TRUE(walk().empty());
  edct::RecordView v;
  EXPECT_EQ(edct::indexFind(&index, key(5).c_str(), &v), edct::kNotFound);
  uint32_t free = 0;
  // Free slots are linked through `left`, from freeHead to 0. Clearing has to return every slot to
  // this list; dropping the root alone would make the next fill grow the pool.
  for (uint32_t n = index.nodes.freeHead; n != 0; n = index.nodes.slots[n].left) ++free;
  EXPECT_EQ(free, capacity);
  // The slots serve again without growing the pool.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(insert(key(i), "w"), 0u);
  EXPECT_EQ(index.nodes.capacity, capacity);
  EXPECT_EQ(walk().size(), 100u);
  edct::treeClear(&index.nodes);  // twice, and on an empty tree
  edct::treeClear(&index.nodes);
  EXPECT_EQ(index.nodes.root, 0u);
}

TEST_F(IndexTest, ArrayRemoveAtMovesTheLaterElementsDown) {
  edct::Array a;
  edct::arrayInit(&a, static_cast<ResourceRecord*>(rsrc.ptr), 4, 2);
  for (uint32_t v : {10u, 11u, 12u, 13u}) {
    const int64_t at = edct::arrayAppend(&a, 1, 1);
    ASSERT_GE(at, 0);
    std::memcpy(a.data + 4 * at, &v, 4);
  }
  EXPECT_EQ(edct::arrayRemoveAt(&a, 1), 0);
  // Three elements remain, so 3 is the first index out of range. A refusal answers 1 and leaves
  // the count as it was.
  EXPECT_EQ(edct::arrayRemoveAt(&a, 3), 1);  // beyond the count: refused
  ASSERT_EQ(a.count, 3u);
  uint32_t left[3];
  std::memcpy(left, a.data, sizeof left);
  EXPECT_EQ(left[0], 10u);
  EXPECT_EQ(left[1], 12u);
  EXPECT_EQ(left[2], 13u);
  EXPECT_EQ(edct::arrayRemoveAt(&a, 2), 0);  // the last
  EXPECT_EQ(edct::arrayRemoveAt(&a, 0), 0);
  EXPECT_EQ(edct::arrayRemoveAt(&a, 0), 0);
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(edct::arrayRemoveAt(&a, 0), 1);
  edct::arrayFree(&a);
}

}  // namespace
