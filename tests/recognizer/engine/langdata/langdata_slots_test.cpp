/*
 * Reads opened language data through its slot table, LangDataSlots, and compares the answers with
 * the description the block was written from. The tests start from minimal(), which sets just the
 * language text, and add the chunks they need, so a slot is seen both with its default and with
 * stored data. Flat tables are checked by picking elements whose index depends on the layout:
 * bounds before members, rows one after another. The fixture keeps each block alive while its
 * object is open, since slots may point into it.
 */
#include <cstring>

#include "tests/recognizer/engine/langdata/langdata_fixture.h"

namespace {

using fixtures::LangDataDesc;

class LangDataSlotTest : public ldtest::LangDataTest {};

TEST_F(LangDataSlotTest, MissingChunksGiveTheDefaults) {
  LangData* ld = open(minimal());
  ASSERT_NE(ld, nullptr);
  const ::LangDataSlots& s = ld->slots;
  EXPECT_EQ(s.isLanguageData(ld), 1u);
  EXPECT_EQ(s.sampleRate(ld), 11000u);
  EXPECT_EQ(s.frameShift(ld), 110u);
  EXPECT_EQ(s.frontEndOption(ld), 0u);
  EXPECT_EQ(s.value220(ld), 0u);
  // Both values are unsigned, so a zero sum stands for two zeros.
  EXPECT_EQ(s.garbageSwitch(ld) + s.value270(ld), 0u);
  EXPECT_EQ(s.scorerOffset(ld), 134u);
  EXPECT_EQ(s.scorerShiftAddend(ld), 0u);
  EXPECT_EQ(s.stateCount(ld), 0u);
  EXPECT_EQ(s.inventoryHeader(ld), nullptr);
  EXPECT_EQ(s.groupLists(ld), nullptr);
  EXPECT_EQ(s.entryLists(ld), nullptr);
  EXPECT_EQ(s.mixtureTable[3](ld), nullptr);
  EXPECT_EQ(s.isBeyondEntries(ld, 5), 0u);
  EXPECT_EQ(s.unitInventory(ld), nullptr);
  EXPECT_EQ(s.statesPerUnit(ld), nullptr);
  const uint8_t units[] = {0, 1};
  // Null output and count pointers are accepted here, and without unit tables the expansion is 0
  // states long.
  EXPECT_EQ(s.expandBytes(ld, units, 2, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(s.nearestPhoneCount(ld), 0u);
  EXPECT_EQ(s.nearestTables(ld), nullptr);
  EXPECT_EQ(s.warpTables(ld)->defaultClass, 0u);
  EXPECT_EQ(s.priors(ld), nullptr);
  // Seeded with 7 to show that an absent table leaves the caller's variable alone. The chunk slot
  // below differs: it overwrites its size with 0.
  uint32_t form = 7;
  EXPECT_EQ(s.frontEndTable502(ld, &form), nullptr);
  EXPECT_EQ(form, 7u);
  uint16_t first = 0, last = 0;
  // Result 1 means that no name matched; both ends then become 0xFFFF, which the zero seeds make
  // visible.
  EXPECT_EQ(s.wordNameRun(ld, &first, &last), 1u);
  EXPECT_EQ(first, 0xFFFF);
  EXPECT_EQ(last, 0xFFFF);
  ASSERT_NE(s.languageBlock(ld), nullptr);
  EXPECT_EQ(std::memcmp(s.languageBlock(ld), "ENU test", 8), 0);
  uint32_t size = 9;
  EXPECT_EQ(s.chunk(ld, 0x999, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(s.chunkHead(ld, 0x999), nullptr);
}

TEST_F(LangDataSlotTest, ValuesOfPresentChunks) {
  LangDataDesc d = minimal();
  d.rate = {16000, 160};
  d.frontEndOption = 3;
  d.garbageSwitch = 2;
  d.scorerScale = {{120, 4}};
  d.chunks.push_back({0x220, {5, 0, 0, 0}, {}});
  d.chunks.push_back({0x500, {}, {{0x501, {1}, {}}, {0x502, std::vector<uint8_t>(12, 0), {}}}});
  LangData* ld = open(d);
  ASSERT_NE(ld, nullptr);
  const ::LangDataSlots& s = ld->slots;
  EXPECT_EQ(s.sampleRate(ld), 16000u);
  EXPECT_EQ(s.frameShift(ld), 160u);
  EXPECT_EQ(s.frontEndOption(ld), 3u);
  // The answer is one more than the stored word: bytes 5 0 0 0 give 6, whereas an absent chunk
  // gives 0.
  EXPECT_EQ(s.value220(ld), 6u);
  EXPECT_EQ(s.garbageSwitch(ld), 2u);
  EXPECT_EQ(s.scorerOffset(ld), 120u);
  EXPECT_EQ(s.scorerShiftAddend(ld), 4u);
  ASSERT_NE(s.frontEndTable501(ld), nullptr);
  EXPECT_EQ(*static_cast<const uint8_t*>(s.frontEndTable501(ld)), 1u);
  uint32_t form = 0;
  EXPECT_NE(s.frontEndTable502(ld, &form), nullptr);
  EXPECT_EQ(form, 2u);
  uint32_t size = 0;
  const void* rate = s.chunk(ld, 0x200, &size);
  EXPECT_EQ(size, 8u);
  const auto* head = static_cast<const uint8_t*>(s.chunkHead(ld, 0x200));
  // A chunk's head is 8 bytes long and begins with its id; the data follows directly. Sub-chunks
  // have the same shape, as the last check shows.
  EXPECT_EQ(head + 8, rate);
  uint32_t id = 0;
  std::memcpy(&id, head, 4);
  EXPECT_EQ(id, 0x200u);
  // This call also replaces size, which held 8 for chunk 0x200. The sub-chunk search below needs
  // the container's own data pointer and size.
  const void* container = s.chunk(ld, 0x500, &size);
  uint32_t subSize = 0;
  EXPECT_EQ(s.subChunk(ld, container, size, 0x502, &subSize), s.frontEndTable502(ld, &form));
  EXPECT_EQ(subSize, 12u);
  EXPECT_EQ(static_cast<const uint8_t*>(s.subChunkHead(ld, container, size, 0x501)) + 8, s.frontEndTable501(ld));
}

TEST_F(LangDataSlotTest, InventoryListsAndMixtures) {
  LangDataDesc d = minimal();
  fixtures::Acoustic a;
  a.words[0] = 77;
  a.words[6] = 1;
  a.words[11] = 256 | 16;
  a.activation[0] = -5;
  a.activation[1] = 9;
  a.modelKind = 2;
  a.featureLength = 2;
  a.groups = {{0, 1}, {2}};
  a.entries = {{0}, {1}, {0, 1}};
  a.entryFlags = {4, 5, 6};
  a.extraStates = 0;
  // Each component is a weight and a mean of featureLength values. The three states hold 2, 1 and
  // 0 components, so the last covers a state without a mixture.
  a.mixtures = {{{1, {10, 20}}, {2, {30, 40}}}, {{3, {50, 60}}}, {}};
  d.acoustic = a;
  LangData* ld = open(d);
  ASSERT_NE(ld, nullptr);
  const ::LangDataSlots& s = ld->slots;
  EXPECT_EQ(s.inventoryWord0(ld), 77u);
  EXPECT_EQ(s.stateCount(ld), 3u);
  EXPECT_EQ(s.inventoryWord[0](ld), 2u);  // groups
  EXPECT_EQ(s.inventoryWord[1](ld), 3u);  // group members
  EXPECT_EQ(s.inventoryWord[2](ld), 3u);  // entries
  EXPECT_EQ(s.inventoryWord[3](ld), 4u);  // entry members
  EXPECT_EQ(s.inventoryWord[5](ld), 1u);  // garbage entry
  EXPECT_EQ(s.activation[0](ld), -5);
  EXPECT_EQ(s.activation[1](ld), 9);
  EXPECT_EQ(s.featureLength(ld), 2u);
  // The argument is a mask: the stored word is 256 | 16, and asking for 256 gives back that bit
  // without the 16.
  EXPECT_EQ(s.featureFlags(ld, 256), 256u);
  EXPECT_EQ(s.isBeyondEntries(ld, 2), 0u);
  EXPECT_EQ(s.isBeyondEntries(ld, 3), 1u);
  // Group bounds 0, 2, 3 come first, then the members 0, 1, 2. Word 3 + 2 is therefore the third
  // member, state 2.
  const uint16_t* g = s.groupLists(ld);
  EXPECT_EQ(g[0] + g[1] + g[2], 0 + 2 + 3);
  EXPECT_EQ(g[3 + 2], 2u);
  const uint16_t* e = s.entryLists(ld);
  // The entry lists follow the group lists in the same array: 3 bounds and 3 members make 6 words.
  // Their own bounds are 0, 1, 2, 4, so e[3] is the total of 4 entry members.
  EXPECT_EQ(e - g, 6);
  EXPECT_EQ(e[3], 4u);
  EXPECT_EQ(s.entryFlagWords(ld)[2], 6u);
  EXPECT_EQ(static_cast<const uint8_t*>(s.mixtureTable[4](ld))[0], 2u);  // 0x703 component counts
  const auto* firsts = static_cast<const uint8_t*>(s.mixtureTable[2](ld));
  // The first-component indices are 32-bit, so byte 8 is the third one: 2 + 1 components precede
  // state 2. Copying avoids an unaligned read.
  uint32_t f2;
  std::memcpy(&f2, firsts + 8, 4);
  EXPECT_EQ(f2, 3u);
  EXPECT_EQ(static_cast<const uint8_t*>(s.mixtureTable[5](ld))[2], 3u);   // 0x704 weights
  // Means lie flat by component: component 2, feature 1 is at 2 * 2 + 1 = 5, which holds 60.
  EXPECT_EQ(static_cast<const uint8_t*>(s.mixtureTable[3](ld))[5], 60u);  // 0x705 means
  EXPECT_EQ(s.mixtureTable[0](ld), nullptr);
}

// The run covers neighbouring names that begin with "w_" and ends at the first other name. With
// w_a, y, w_b it is 0 to 0, so the later w_b is not joined on. Neither "wa" nor "_w" counts.
TEST_F(LangDataSlotTest, WordNameRun) {
  struct Case {
    std::vector<std::string> names;
    uint32_t result;
    uint16_t first, last;
  } cases[] = {
      {{"w_a", "w_b", "wa"}, 0, 0, 1},
      {{"x", "w_a", "w_b"}, 0, 1, 2},
      {{"w_a", "y", "w_b"}, 0, 0, 0},
      {{"wa", "_w"}, 1, 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    LangDataDesc d = minimal();
    d.phonemeNames = c.names;
    LangData* ld = open(d);
    ASSERT_NE(ld, nullptr);
    uint16_t first = 0, last = 0;
    EXPECT_EQ(ld->slots.wordNameRun(ld, &first, &last), c.result);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

// The result is an index over the entries of all phones, not one within the phone. Phone 0 owns
// entry 0, so phone 1 starts at 1 and its second vector is entry 2. The cost is the squared
// distance plus a charge for the weight: {10, 10} costs 49 + 49 = 98, while {3, 3} matches exactly
// but pays 80 for its weight of 1.
TEST_F(LangDataSlotTest, NearestEntryWeighsDistanceAndWeight) {
  LangDataDesc d = minimal();
  fixtures::Acoustic a;
  a.featureLength = 2;
  d.acoustic = a;
  d.nearest = {{{0, {0, 0}}}, {{0, {10, 10}}, {0, {3, 4}}, {1, {3, 3}}, {0, {4, 3}}}};
  LangData* ld = open(d);
  ASSERT_NE(ld, nullptr);
  const uint8_t x[] = {3, 3};
  // Costs: 98, 1, 80, 1: the first of the two smallest wins.
  EXPECT_EQ(ld->slots.nearestEntry(ld, x, 1), 2u);
  EXPECT_EQ(ld->slots.nearestEntry(ld, x, 0), 0u);
  // Phone 2 lies beyond the two phones, and the answer is all ones rather than an index.
  EXPECT_EQ(ld->slots.nearestEntry(ld, x, 2), 0xFFFFFFFFu);
  EXPECT_EQ(ld->slots.nearestPhoneCount(ld), 2u);
  EXPECT_EQ(ld->slots.nearestTables(ld)[1], 4u);
}

TEST_F(LangDataSlotTest, WarpTablesAreParsed) {
  LangDataDesc d = minimal();
  fixtures::Warp w;
  w.defaultClass = 2;
  w.indexOffset = 3;
  w.dimension = 2;
  w.fine = {{1, 2}, {3, 4}, {5, 6}};
  w.centroids = {{7, 8}, {9, 10}};
  // Each list names rows of the fine codebook for one centroid, so the numbers must stay below its
  // 3 rows.
  w.members = {{0, 2}, {1}};
  const std::vector<uint8_t> scores(5, 9);
  w.groups = {{1, {{2, scores}, {4, scores}}}, {2, {{1, scores}}}};
  d.warp = w;
  LangData* ld = open(d);
  ASSERT_NE(ld, nullptr);
  const LangDataWarpTables* t = ld->slots.warpTables(ld);
  EXPECT_EQ(t->defaultClass, 2u);
  EXPECT_EQ(t->indexOffset, 3u);
  EXPECT_EQ(t->centroidCount, 2u);
  EXPECT_EQ(t->dimension, 2u);
  // Both codebooks are stored row by row with 2 values a row: index 5 is row 2, column 1, and
  // centroid index 3 is row 1, column 1.
  EXPECT_EQ(t->fineCodebook[5], 6);
  EXPECT_EQ(t->centroids[3], 10);
  EXPECT_EQ(t->memberCounts[0], 2u);
  EXPECT_EQ(t->memberLists[0][1], 2u);
  EXPECT_EQ(t->memberLists[1][0], 1u);
  ASSERT_EQ(t->groupCount, 2u);
  EXPECT_EQ(t->groups[0].key, 1u);
  EXPECT_EQ(t->groups[0].entryCount, 2u);
  EXPECT_EQ(t->groups[0].entries[1].key, 4u);
  EXPECT_EQ(t->groups[0].entries[1].table[4], 9u);
  EXPECT_EQ(t->groups[1].entries[0].key, 1u);
}

// Surplus groups and entries are dropped without refusing the block. Group 1 has five entries and
// keeps keys 1 to 4.
TEST_F(LangDataSlotTest, WarpKeepsFourGroupsOfFourEntries) {
  LangDataDesc d = minimal();
  fixtures::Warp w;
  w.defaultClass = 1;
  w.dimension = 1;
  w.fine = {{0}};
  const std::vector<uint8_t> s(1, 0);
  // Key 4 comes back after the dropped fifth group: a new group, dropped too.
  w.groups = {{1, {{1, s}, {2, s}, {3, s}, {4, s}, {5, s}}}, {2, {{1, s}}}, {3, {{1, s}}},
              {4, {{1, s}}},                                  {5, {{1, s}}}, {4, {{2, s}}}};
  d.warp = w;
  LangData* ld = open(d);
  ASSERT_NE(ld, nullptr);
  const LangDataWarpTables* t = ld->slots.warpTables(ld);
  ASSERT_EQ(t->groupCount, 4u);
  EXPECT_EQ(t->groups[0].entryCount, 4u);
  EXPECT_EQ(t->groups[0].entries[3].key, 4u);
  EXPECT_EQ(t->groups[3].key, 4u);
  // A count of 1 shows that the second group with key 4 was not merged into the first.
  EXPECT_EQ(t->groups[3].entryCount, 1u);
}

TEST_F(LangDataSlotTest, ForeignOrderBlockIsRead) {
  LangDataDesc d = minimal();
  d.rate = {8000, 80};
  d.phonemeNames = {"w_a"};
  // Asks the writer for the other byte order. Read without swapping, the 32-bit rate 8000 (0x1F40)
  // would come out as 0x401F0000.
  d.foreign = true;
  LangData* ld = open(d);
  ASSERT_NE(ld, nullptr);
  EXPECT_EQ(ld->slots.isLanguageData(ld), 1u);
  EXPECT_EQ(ld->slots.sampleRate(ld), 8000u);
  uint16_t first, last;
  EXPECT_EQ(ld->slots.wordNameRun(ld, &first, &last), 0u);
}

}  // namespace
