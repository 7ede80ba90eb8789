// The ordered index: balance, key order, value chains, finds and deletions.
#include "recognizer/lexicon/dictionary/edct_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/runtime/resource_fixture.h"

namespace {

class IndexTest : public qtest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_EQ(edct::indexCreate(&index, static_cast<ResourceRecord*>(rsrc.ptr), 64, 256), 0u);
  }
  void TearDown() override {
    edct::indexDestroy(&index);
    ResourceTest::TearDown();
  }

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
    EXPECT_EQ(node.balance, l - r);
    EXPECT_LE(std::abs(l - r), 1);
    return 1 + std::max(l, r);
  }

  edct::Index index{};
};

std::u16string key(int i) {
  std::u16string k;
  for (int d = 0; d < 4; ++d) k += char16_t('a' + (i >> (4 * (3 - d)) & 15));
  return k;
}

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
  EXPECT_EQ(edct::indexDelete(&index, u"b", &values), 0u);  // the root
  EXPECT_EQ(values, 2u);
  const auto keys = walk();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, u"a");
  EXPECT_EQ(keys[1].first, u"c");
  EXPECT_EQ(edct::indexDelete(&index, u"b", &values), edct::kNotFound);
}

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

}  // namespace
