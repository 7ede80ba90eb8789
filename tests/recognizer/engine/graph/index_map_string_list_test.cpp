// The index map and the stored string list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/engine/graph/index_map.h"
#include "recognizer/engine/graph/stored_string_list.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"
#include "tools/fixtures/graph_image_writers.h"

namespace {

// The index map and the stored string list are tested in turn on the heap that the fixture
// provides. Each is built, queried through its own functions and then released, with a full map,
// an empty list, cut-off input and failed allocations along the way. The string list also needs a
// pool, which its own fixture sets up on the same heap.
class IndexMapTest : public qtest::TosTest {};

TEST_F(IndexMapTest, NumbersKeysInOrderOfAdditionAndFindsThemOnceFull) {
  IndexMap* map = nullptr;
  ASSERT_EQ(indexmap_Create(heap, 3, &map), 0);
  EXPECT_EQ(indexmap_Add(map, 20), 0);
  EXPECT_EQ(indexmap_Add(map, 10), 0);
  EXPECT_EQ(indexmap_Find(map, 10), 1);  // before the map is full too
  EXPECT_EQ(indexmap_Add(map, 30), 0);
  // Sorting moves the entries but not the numbers handed out: 20, 10 and 30 were added in that
  // order and still answer 0, 1 and 2 below, although 30 now stands first.
  EXPECT_EQ(map->entries[0].key, 30u);  // sorted largest first
  EXPECT_EQ(indexmap_Find(map, 10), 1);
  EXPECT_EQ(indexmap_Find(map, 30), 2);
  EXPECT_EQ(indexmap_Find(map, 20), 0);
  EXPECT_EQ(indexmap_Find(map, 40), -1);
  EXPECT_EQ(indexmap_Add(map, 50), 1);  // full: refused, nothing written past the entries
  indexmap_Destroy(map);
  // The second allocation inside Create fails. Since map is reused from above, the null check also
  // covers what Create leaves in the out pointer on failure.
  plat::faults::failAllocation(2);
  EXPECT_EQ(indexmap_Create(heap, 3, &map), 10);
  EXPECT_EQ(map, nullptr);
}

// The pool draws its blocks from the base fixture's heap, so it is set up after the base and
// emptied before the base is torn down.
class StringListTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    qtest::TosTest::SetUp();
    fastallo_Init(&pool, heap, 1024);
  }
  void TearDown() override {
    fastallo_FreeAll(&pool);
    qtest::TosTest::TearDown();
  }
  // A stored string starts with its length in units and the text follows, so "one" is 3, o, n, e
  // and the text begins at offset 1.
  static std::u16string at(const StoredStringList& l, uint32_t i) {
    return std::u16string(reinterpret_cast<const char16_t*>(l.strings[i] + 1), l.strings[i][0]);
  }
  FastAllocPool pool{};
};

TEST_F(StringListTest, SavesWhatItLoads) {
  const std::vector<uint8_t> flat = fixtures::writeStringList({u"one", u"", u"three"});
  StoredStringList list{};
  ASSERT_EQ(strlist_Load(heap, &pool, flat.data(), flat.size(), &list), 0u);
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(at(list, 0), u"one");
  EXPECT_EQ(at(list, 1), u"");
  EXPECT_EQ(at(list, 2), u"three");
  uint32_t size = 0;
  // A null buffer only asks for the size; the second call does the writing.
  ASSERT_EQ(strlist_Save(&list, nullptr, &size), 0u);
  ASSERT_EQ(size, flat.size());
  std::vector<uint8_t> saved(size);
  ASSERT_EQ(strlist_Save(&list, saved.data(), &size), 0u);
  EXPECT_EQ(saved, flat);
  strlist_Free(&list);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.heap, nullptr);

  StoredStringList empty{};
  ASSERT_EQ(strlist_Init(heap, 0, &empty), 0u);
  ASSERT_EQ(strlist_Save(&empty, nullptr, &size), 0u);
  EXPECT_EQ(size, 4u);
  // The 99 shows that Save really writes the zero count.
  uint32_t word = 99;
  ASSERT_EQ(strlist_Save(&empty, &word, &size), 0u);
  EXPECT_EQ(word, 0u);
}

TEST_F(StringListTest, LoadingStopsAtTheBufferEnd) {
  const std::vector<uint8_t> two = fixtures::writeStringList({u"ab", u"cde"});
  struct Case {
    const char* what;
    std::vector<uint8_t> flat;
    uint32_t strings;
  };
  // Losing one byte leaves half a unit, and the whole string is dropped instead of being kept
  // shorter.
  std::vector<uint8_t> cut = two;
  cut.pop_back();  // the last unit of "cde" is missing
  const Case cases[] = {
      {"count promises more strings", fixtures::writeStringList({u"ab", u"cde"}, 5), 2},
      {"count of four billion", fixtures::writeStringList({u"ab"}, 0xFFFFFFFF), 1},
      {"last string cut short", cut, 1},
      {"count only", fixtures::writeStringList({}, 7), 0},
      {"length word cut short", [&] { auto b = fixtures::writeStringList({u"ab"}, 2); b.push_back(1); return b; }(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredStringList list{};
    ASSERT_EQ(strlist_Load(heap, &pool, c.flat.data(), c.flat.size(), &list), 0u);
    EXPECT_EQ(list.count, c.strings);
    if (c.strings) {
      EXPECT_EQ(at(list, 0), u"ab");
    }
    strlist_Free(&list);
  }
  StoredStringList list{};
  // Three bytes cannot hold the four-byte count, so this is an error and not a short list.
  const uint8_t three[3] = {};
  EXPECT_EQ(strlist_Load(heap, &pool, three, sizeof three, &list), qx::result(0x80002007));
  EXPECT_EQ(list.count, 0u);
}

TEST_F(StringListTest, OutOfMemoryFreesTheList) {
  const std::vector<uint8_t> flat = fixtures::writeStringList({u"ab", u"cd"});
  const size_t before = blocks();
  for (int nth = 1; nth <= 3; ++nth) {  // the pointer array, the pool's block array, its block
    SCOPED_TRACE(nth);
    plat::faults::failAllocation(nth);
    StoredStringList list{};
    EXPECT_EQ(strlist_Load(heap, &pool, flat.data(), flat.size(), &list), qx::result(0x8000200A));
    EXPECT_EQ(list.strings, nullptr);
    plat::faults::reset();
    // On the third pass the pool already holds its block array, so the pool must be emptied before
    // the block counts can match.
    fastallo_FreeAll(&pool);
    EXPECT_EQ(blocks(), before);
  }
  // A string too long for a pool block cannot be stored.
  const std::vector<uint8_t> longOne = fixtures::writeStringList({std::u16string(128, u'x')});
  StoredStringList list{};
  EXPECT_EQ(strlist_Load(heap, &pool, longOne.data(), longOne.size(), &list), qx::result(0x8000200A));
}

}  // namespace
