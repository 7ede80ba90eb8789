// Parameter lookup, first-error and first-warning recording, named data.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/plat_faults.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"

namespace {

using qtest::ToyOwner;

// Exercises the system services that need no module graph. Each test calls start with the rows it
// needs; where a module id matters, it acts as that module through a context made by as, with no
// real module behind it. TearDown must end the system before the base class closes the heap it
// lives on.
class TosSystemOnlyTest : public qtest::TosTest {
 protected:
  // Calls tos_SystemInit directly because ToyOwner::init has no way to pass pointer rows.
  void start(const TosParamRow* rows, const TosPtrParamRow* ptrRows = nullptr) {
    static const TosTableSet kNone{0, nullptr};
    static const TosStateTables kRoot{1, &kNone};
    ASSERT_EQ(tos_SystemInit(&o.system, heap, &o.callbacks, rows, ptrRows, nullptr, nullptr, nullptr,
                             [](HeapHandle) { return &kRoot; }, nullptr, nullptr, 0, 0),
              0);
  }
  void TearDown() override {
    tos_SystemTerm(&o.system);
    TosTest::TearDown();
  }
  TosContext as(uint8_t id) { return {&o.system, id}; }
  ToyOwner o;
};

// Grouped by module in rising order and ended by 0xFF. The gaps matter: module 2 has no rows and
// module 1 lacks id 2, so both kinds of miss can be tried.
const TosParamRow kRows[] = {{1, 0, 1, 10}, {1, 0, 3, 30}, {3, 0, 1, 7}, {3, 0, 2, -8}, {0xFF, 0, 0, 0}};

TEST_F(TosSystemOnlyTest, ParameterLookupFindsRowsAndFallsBackToTheDefault) {
  start(kRows);
  // The cases share one system and must keep their order, since each lookup starts from the cache
  // the previous ones left. The last one would match the end row and give its 0 if that row were
  // taken for data.
  struct Case {
    uint8_t module;
    uint16_t id;
    int32_t expected;
  } cases[] = {
      {3, 1, 7},    // caches module 3's rows
      {3, 2, -8},   // from the cache
      {2, 1, -1},   // no rows although the cache points at module 3
      {1, 3, 30},   // below the cached module: from the start
      {1, 2, -1},   // the module has rows, not this one
      {4, 1, -1},   // past every module
      {0xFF, 0, -1},
  };
  for (const Case& c : cases) {
    TosContext ctx = as(c.module);
    EXPECT_EQ(tos_GetParam(&ctx, c.id, -1), c.expected) << int(c.module) << ":" << c.id;
  }
}

TEST_F(TosSystemOnlyTest, PointerParametersComeFromTheSecondaryTable) {
  static const int16_t kWindow[3] = {1, 2, 3};
  const TosPtrParamRow pointers[] = {{2, 0, 4, kWindow}, {0xFF, 0, 0, nullptr}};
  start(nullptr, pointers);
  TosContext two = as(2), one = as(1);
  EXPECT_EQ(tos_GetParamPtr(&two, 4, nullptr), kWindow);
  EXPECT_EQ(tos_GetParamPtr(&one, 4, nullptr), nullptr);
  EXPECT_EQ(tos_GetParam(&two, 4, 99), 99);  // no primary table
}

TEST_F(TosSystemOnlyTest, TheFirstErrorStaysUntilItIsRead) {
  static std::vector<uint32_t> seen;
  seen.clear();
  o.callbacks.error = [](TosSystem*, uint32_t word) { seen.push_back(word); };
  start(nullptr);
  TosContext scorer = as(1), decoder = as(2), owner = as(0);
  EXPECT_EQ(tos_SetError(&scorer, 0x1D5), 0xD5u);  // the low byte, to report and return
  // 113 is returned but not stored, as the first error is still unread; the callback runs again
  // with the kept word, 1 << 16 | 0x1D5.
  EXPECT_EQ(tos_SetError(&decoder, 113), 113u);
  EXPECT_EQ(o.system.lastError, 0x000101D5u);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x000101D5u, 0x000101D5u}));
  // Reading gives the low 16 bits, without the module id, and makes room, so the next 113 is
  // stored as 2 << 16 | 0x71.
  EXPECT_EQ(tos_GetError(&owner), 0x01D5u);
  EXPECT_EQ(tos_SetError(&decoder, 113), 113u);
  EXPECT_EQ(o.system.lastError, 0x00020071u);
  EXPECT_EQ(tos_GetError(&owner), 0x0071u);
}

TEST_F(TosSystemOnlyTest, OnlyTheFirstWarningIsEverKept) {
  static std::vector<std::pair<uint32_t, uint8_t>> seen;
  seen.clear();
  o.callbacks.warning = [](TosSystem*, uint32_t word, const TosContext* from) { seen.emplace_back(word, from->id); };
  start(nullptr);
  TosContext a = as(4), b = as(5);
  EXPECT_EQ(tos_SetWarning(&a, 0x203), 3u);
  EXPECT_EQ(tos_SetWarning(&b, 9), 9u);
  EXPECT_EQ(o.system.firstWarning, 0x00040203u);
  // The second call repeats module 4's word but passes module 5's context, so only the context
  // tells who sent it.
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint8_t>>{{0x00040203u, 4}, {0x00040203u, 5}}));
}

TEST_F(TosSystemOnlyTest, NamedDataKeepsCopiesUnderExactNames) {
  start(nullptr);
  TosSystem* s = &o.system;
  const void* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(tos_GetNamedData(s, "table", &data, &size), 1);
  char bytes[] = "abc";
  ASSERT_EQ(tos_SetNamedData(s, "table", bytes, 3), 0);
  bytes[0] = 'x';  // a copy was kept
  ASSERT_EQ(tos_GetNamedData(s, "table", &data, &size), 0);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(data, "abc", 3), 0);
  EXPECT_EQ(tos_GetNamedData(s, "Table", &data, &size), 1);
  ASSERT_EQ(tos_SetNamedData(s, "table", "long text", 9), 0);
  tos_GetNamedData(s, "table", &data, &size);
  EXPECT_EQ(size, 9u);
  // Null data overrides the size of 5 but keeps the entry: lookup answers 0 with null and size 0,
  // whereas an unknown name answers 1.
  ASSERT_EQ(tos_SetNamedData(s, "table", nullptr, 5), 0);
  ASSERT_EQ(tos_GetNamedData(s, "table", &data, &size), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  plat::faults::failAllocation(1);
  EXPECT_EQ(tos_SetNamedData(s, "other", "x", 1), 1);
  EXPECT_EQ(o.system.outOfMemory, 1);
  // A failed store must not leave a name behind without its data.
  EXPECT_EQ(tos_GetNamedData(s, "other", &data, &size), 1);
}

}  // namespace
