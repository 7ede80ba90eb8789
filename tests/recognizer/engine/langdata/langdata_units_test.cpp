/*
 * Expands strings of units into model states through the decision trees of the language data,
 * mostly over the sample units a (0), b (1), c (2, a stop node) and the neutral unit 3. A tree
 * chooses a state by asking about the neighbouring units and the word edges, so the same unit
 * gives different states in different places. The tests compare the ways in, by bytes, by range,
 * by key and by candidates, and also cover refused unit tables and failed allocations. The helpers
 * withUnits and expand carry most of the checks.
 */
#include <vector>

#include "platform/plat_faults.h"

#include "tests/recognizer/engine/langdata/langdata_fixture.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace {

using States = std::vector<uint16_t>;

class LangDataUnits : public ldtest::LangDataTest {
 protected:
  LangData* withUnits(const fixtures::UnitTables& u) {
    fixtures::LangDataDesc d = minimal();
    d.units = u;
    return open(d);
  }
  // Requires the returned length and the stored count to agree; the seed 99 exposes a count that
  // was not written. expandBytes takes no capacity, so the 32 words must be enough for the whole
  // expansion.
  static States expand(LangData* ld, std::vector<uint8_t> units, uint32_t flags) {
    States out(32);
    uint32_t count = 99;
    const uint32_t n = ld->slots.expandBytes(ld, units.data(), uint32_t(units.size()), flags, out.data(), &count);
    EXPECT_EQ(n, count);
    out.resize(n);
    return out;
  }
};

TEST_F(LangDataUnits, TreesFollowTheContextUnits) {
  LangData* ld = withUnits(fixtures::sampleUnitTables());
  ASSERT_NE(ld, nullptr);
  EXPECT_EQ(ld->slots.unitInventory(ld)[8], 3u);
  EXPECT_EQ(ld->slots.statesPerUnit(ld)[0], 2u);
  // Outside the string the context is the neutral unit.
  EXPECT_EQ(expand(ld, {0, 0}, 0), (States{11, 12, 12, 10, 13}));
  EXPECT_EQ(expand(ld, {0, 2}, 0), States{});  // a stop node ends the expansion with nothing
  States untouched(4, 7);
  const uint8_t stopped[] = {0, 2};
  EXPECT_EQ(ld->slots.expandBytes(ld, stopped, 2, 0, untouched.data(), nullptr), 0u);
  EXPECT_EQ(untouched, States(4, 7));  // and writes nothing, not even the states before the stop
  EXPECT_EQ(expand(ld, {0, 5}, 0), States{});  // no such unit
  // With a null output the call still returns the length, so a caller can measure before it
  // allocates.
  EXPECT_EQ(ld->slots.expandBytes(ld, std::vector<uint8_t>{0, 0}.data(), 2, 0, nullptr, nullptr), 5u);

  // Pads stand before and after a range; the capacity bounds the writing, not the count.
  const uint8_t bytes[] = {0, 0};
  const uint16_t wide[] = {0, 0};
  States out(8, 0);
  uint32_t count = 0;
  // With a as the pad on both sides, each a gives 10 12 12, six states in all. Capacity 3 stores
  // the first three, and the count still says 6.
  EXPECT_EQ(ld->slots.expandRange8(ld, bytes, bytes + 2, 0, 0, 0, out.data(), 3, &count), 6u);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(out, (States{10, 12, 12, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ld->slots.expandRange16(ld, wide, wide + 2, 9, 1, 0, out.data(), 8, &count), 5u);
  EXPECT_EQ(out, (States{11, 12, 12, 10, 13, 0, 0, 0}));  // 9 is clamped to the neutral unit

  const uint16_t string[] = {0, 1, 2, 7};
  // The count adds up statesPerUnit, 2 + 1 + 1, without walking the trees. So c counts although it
  // stops an expansion, and a repeated leaf such as 12 12 is not included.
  EXPECT_EQ(ld->slots.stringStateCount(ld, string, 3), 4u);
  EXPECT_EQ(ld->slots.stringStateCount(ld, string, 4), 0u);  // 7 lies beyond the tables
}

TEST_F(LangDataUnits, UnitsBeyondTheUnitCountExpandFromTheTablesWithoutTheEdgeRule) {
  // Unit 2 asks the word-start question of itself. With the unit count
  // lowered to 2 the tables still hold it, but the edge rule no longer
  // applies to it: the answer table answers (no) instead.
  fixtures::UnitTables u = fixtures::sampleUnitTables();
  // The first leaf is the yes branch: at a word start the unit gives 30, otherwise 31.
  u.trees[2] = {fixtures::ask(1, 0, fixtures::leaf(30), fixtures::leaf(31))};
  fixtures::LangDataDesc d = minimal();
  d.units = u;
  LangData* counted = open(d);
  ASSERT_NE(counted, nullptr);
  // With the count still at 3 the edge rule applies to unit 2, so flag 1 answers yes. This is the
  // contrast for the lowered count below.
  EXPECT_EQ(expand(counted, {2}, 1), States{30});

  std::vector<fixtures::RawChunk> chunks = fixtures::langDataChunks(d);
  for (fixtures::RawChunk& c : chunks) {
    for (fixtures::RawChunk& sub : c.subChunks) {
      // Patches the count byte alone; the trees, roots and answers stay as they were written for
      // three units.
      if (c.id == 0x800 && sub.id == 0x801) sub.bytes[0] = 2;  // the unit count
    }
  }
  const std::vector<uint8_t> block = fixtures::writeBlock(16, chunks);
  LangData* ld = openBytes(block);
  ASSERT_NE(ld, nullptr);
  EXPECT_EQ(expand(ld, {2}, 1), States{31});
  EXPECT_EQ(expand(ld, {1, 2}, 3), (States{20, 31}));  // unit 1 keeps the edge rule
  EXPECT_EQ(expand(ld, {2, 3}, 0), States{});  // unit 3 lies beyond the tables
  const uint8_t window[] = {3, 2, 3};
  States out(2);
  uint32_t count = 0;
  EXPECT_EQ(ld->slots.expandKey(ld, window, 1, out.data(), &count), 1u);
  EXPECT_EQ(out[0], 31u);
  const uint16_t wide[] = {2, 0};
  // Room for the three states of the range: 31 for unit 2, then 11 13 for a.
  out.resize(3);
  EXPECT_EQ(ld->slots.expandRange16(ld, wide, wide + 2, 3, 3, 1, out.data(), 3, &count), 3u);
  EXPECT_EQ(out, (States{31, 11, 13}));
  EXPECT_EQ(ld->slots.stringStateCount(ld, wide, 2), 3u);
}

// Makes the first allocation fail, then the second, and so on until an open succeeds because n has
// passed the last allocation it needs. It calls langdata_Open directly so that the fixture does
// not keep the object and the block count can return to its start.
TEST_F(LangDataUnits, OpenOutOfMemoryGivesNullAndLeaksNothing) {
  const std::vector<uint8_t> block = fixtures::writeLangData(fixtures::sampleLangData());
  HeapHandle heap = qtest::objectHeap();
  const size_t held = ldtest::heapBlocks(heap);
  for (int n = 1;; ++n) {
    plat::faults::failAllocation(n);
    LangData* ld = langdata_Open(heap, block.data(), block.size());
    // Cleared before anything else runs, so that a pending failure cannot hit the close or the
    // checks.
    plat::faults::reset();
    if (ld) {
      // Success at n = 1 would mean that no allocation had failed and the loop had tested nothing.
      EXPECT_GT(n, 1);
      langdata_Close(heap, ld);
      break;
    }
    EXPECT_EQ(ldtest::heapBlocks(heap), held) << n;
  }
  EXPECT_EQ(ldtest::heapBlocks(heap), held);
}

// Flag 1 marks the start of the word and flag 2 its end. Unit b gives 20 at a marked start, 21 at
// a marked end and 22 elsewhere, so in b b b the middle unit stays 22 whatever the flags.
TEST_F(LangDataUnits, WordEdgesAnswerTheLastTwoQuestions) {
  LangData* ld = withUnits(fixtures::sampleUnitTables());
  ASSERT_NE(ld, nullptr);
  EXPECT_EQ(expand(ld, {1, 1, 1}, 0), (States{22, 22, 22}));
  EXPECT_EQ(expand(ld, {1, 1, 1}, 1), (States{20, 22, 22}));
  EXPECT_EQ(expand(ld, {1, 1, 1}, 2), (States{22, 22, 21}));
  EXPECT_EQ(expand(ld, {1, 1, 1}, 3), (States{20, 22, 21}));
  // A key expands its centre unit, the edge flags applying to it.
  const struct {
    uint32_t flags;
    States states;
  } keys[] = {{0, {22}}, {1, {20}}, {2, {21}}, {3, {20}}};
  // Left neighbour, centre, right neighbour; 3 is the neutral unit.
  const uint8_t window[] = {3, 1, 3};
  for (const auto& k : keys) {
    States out(4);
    uint32_t count = 0;
    EXPECT_EQ(ld->slots.expandKey(ld, window, k.flags, out.data(), &count), 1u);
    EXPECT_EQ(out[0], k.states[0]);
  }
  const uint8_t aKey[] = {0, 0, 3};
  States out(4);
  uint32_t count = 0;
  EXPECT_EQ(ld->slots.expandKey(ld, aKey, 0, out.data(), &count), 2u);
  // The key's left neighbour is a, hence 10, and its right one is neutral, hence 13. The zeros
  // show that nothing is written past the count.
  EXPECT_EQ(out, (States{10, 13, 0, 0}));
}

TEST_F(LangDataUnits, QuestionCountStoredSwappedIsAccepted) {
  fixtures::UnitTables u = fixtures::sampleUnitTables();
  u.swapQuestionCount = true;
  LangData* ld = withUnits(u);
  ASSERT_NE(ld, nullptr);
  // The record holds the count in its usual order, and the expansion below shows that the
  // word-edge questions are still found from it.
  EXPECT_EQ(ld->record.questionCount, 3u);
  EXPECT_EQ(expand(ld, {1, 1, 1}, 3), (States{20, 22, 21}));
}

TEST_F(LangDataUnits, InconsistentUnitTablesAreRefused) {
  const struct {
    const char* what;
    void (*change)(fixtures::UnitTables&);
  } cases[] = {
      {"question count 0", [](fixtures::UnitTables& u) {
         // The answer rows are emptied too, so that the table's size agrees with zero questions
         // and the count itself is what gets refused.
         u.questions = 0;
         for (auto& row : u.answers) row.clear();
       }},
      {"answer table one row too long", [](fixtures::UnitTables& u) { u.answers.push_back({0, 0, 0}); }},
      {"more states than the longest", [](fixtures::UnitTables& u) { u.statesPerUnit[1] = 3; }},
      {"states table short", [](fixtures::UnitTables& u) { u.statesPerUnit.pop_back(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::UnitTables u = fixtures::sampleUnitTables();
    c.change(u);
    EXPECT_EQ(withUnits(u), nullptr);
  }
}

TEST_F(LangDataUnits, CandidatesOfAnOpenContext) {
  LangData* ld = withUnits(fixtures::sampleUnitTables());
  ASSERT_NE(ld, nullptr);
  LangDataCandidate records[4];
  uint16_t states[40];
  // The fields are the count, the room for records, the room for states and the two buffers. The
  // records point to their states rather than holding them.
  LangDataCandidateSet set{0, 4, 40, records, states};
  const uint8_t window[] = {0, 0, 3};
  ASSERT_EQ(ld->slots.candidates(ld, window, 0, 0, &set), 0u);
  ASSERT_EQ(set.count, 2u);
  EXPECT_EQ(States(records[0].states, records[0].states + records[0].length), (States{10, 13}));
  // One bit per unit that can stand in the open place. On the left, a alone leads to 10 (bit 0),
  // while b, c and neutral all lead to 11 (bits 1 to 3, 0x0E).
  EXPECT_EQ(records[0].contexts[0], 0x01);
  EXPECT_EQ(States(records[1].states, records[1].states + records[1].length), (States{11, 13}));
  EXPECT_EQ(records[1].contexts[0], 0x0E);
  // Two records are needed and there is room for one, so the call answers 1 instead of 0.
  LangDataCandidateSet small{0, 1, 40, records, states};
  EXPECT_EQ(ld->slots.candidates(ld, window, 0, 0, &small), 1u);
}

}  // namespace
