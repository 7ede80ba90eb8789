/*
 * Checks a table that stores state sequences as records and gives equal records one id, counted up
 * from 0. A key names left neighbour, centre, right neighbour and position, and is expanded to
 * states through the language data; a literal brings its states along. Both end up as a record of
 * a length byte, a tag byte and 16-bit states. The fixture opens language data with the sample
 * units a (0) and b (1) before a table is created over it, and destroys the tables first at the
 * end. Further tests cover the key caches, growth, limits, both serialised forms and candidate
 * lists.
 */
#include "recognizer/engine/networks/seqtab.h"

#include <vector>

#include "platform/plat_faults.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/engine/langdata/langdata_fixture.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace {

using States = std::vector<uint16_t>;
// Stands for more than one refusal: a table out of ids, a sequence too long for a record, and an
// image that ends too early.
constexpr QxResult kOverflow = qx::result(0x80002009);

// Tables registered in tables_ are destroyed in TearDown, including those the tests read back from
// an image and push there themselves.
class SeqTabTest : public ldtest::LangDataTest {
 protected:
  void SetUp() override {
    ldtest::LangDataTest::SetUp();
    fixtures::LangDataDesc d = minimal();
    d.units = fixtures::sampleUnitTables();
    ld_ = open(d);
    ASSERT_NE(ld_, nullptr);
  }
  void TearDown() override {
    // The tables were created over ld_, so they go before the base class tears down its part.
    for (UnitSeqTable* t : tables_) seqtab_Destroy(t);
    ldtest::LangDataTest::TearDown();
  }
  UnitSeqTable* create(uint32_t flags, uint16_t sortedCapacity = 0) {
    UnitSeqTable* t = nullptr;
    // The 200 is the step by which the arrays grow. A failed creation is reported here, but the
    // test runs on, so a null table is not registered.
    EXPECT_EQ(seqtab_Create(qtest::objectHeap(), ld_, flags, sortedCapacity, 200, &t), 0u);
    if (t) tables_.push_back(t);
    return t;
  }
  static States states(const UnitSeqTable* t, uint16_t id) {
    uint32_t n = 0;
    const uint16_t* s = seqtab_States(t, id, &n);
    // Copies the states out, so the result stays valid whatever is interned, reset or destroyed
    // afterwards.
    return States(s, s + n);
  }
  LangData* ld_ = nullptr;
  std::vector<UnitSeqTable*> tables_;
};

TEST_F(SeqTabTest, KeysAndLiteralsAreInterned) {
  UnitSeqTable* t = create(kSeqKeyTagZero);
  uint16_t a = 99, b = 99, c = 99, lit = 99, again = 99;
  ASSERT_EQ(seqtab_InternKey(t, {3, 1, 3, 0}, &a), 0u);
  ASSERT_EQ(seqtab_InternKey(t, {3, 1, 3, 0}, &again), 0u);
  EXPECT_EQ(a, again);
  EXPECT_EQ(t->count, 1u);
  ASSERT_EQ(seqtab_InternKey(t, {0, 1, 3, 0}, &b), 0u);  // b ignores its left neighbour
  EXPECT_EQ(b, a);
  // Unit a does look at its neighbours: with a on its left the first state is 10, and with 3 on
  // its right the second is 13. The record is therefore new and takes id 1.
  ASSERT_EQ(seqtab_InternKey(t, {0, 0, 3, 0}, &c), 0u);
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(states(t, c), (States{10, 13}));
  const uint16_t s22[] = {22};
  ASSERT_EQ(seqtab_InternLiteral(t, s22, 1, &lit), 0u);  // tag 0xFF differs from a key's tag 0
  EXPECT_EQ(lit, 2u);
  EXPECT_EQ(states(t, lit), states(t, a));
  // Both records hold the single state 22, so only the tag is left to order them.
  EXPECT_GT(seqtab_CompareIds(lit, a, t), 0);
  uint16_t id = 0;
  // A lookup adds nothing: this key was not interned before, and the count below is still 3.
  EXPECT_EQ(seqtab_LookupKey(t, {3, 0, 0, 0}, &id), kSeqNotFound);
  EXPECT_EQ(seqtab_LookupKey(t, {0, 0, 3, 0}, &id), 0u);
  EXPECT_EQ(id, c);
  EXPECT_EQ(t->count, 3u);
  uint32_t notFound = 7;
  // With 0 as the fourth argument a missing record is only reported, through both the status and
  // the flag. With 1 it is added under the next id, 3, and the status is 0 although the flag still
  // reads 1.
  EXPECT_EQ(seqtab_Find(t, seqtab_ProbeFromKey(t, {3, 1, 3, 3}), &id, 0, &notFound), kSeqNotFound);
  EXPECT_EQ(notFound, 1u);
  EXPECT_EQ(seqtab_Find(t, seqtab_ProbeFromKey(t, {3, 1, 3, 3}), &id, 1, &notFound), 0u);
  EXPECT_EQ(notFound, 1u);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(states(t, id), States{20});
}

TEST_F(SeqTabTest, ArraysGrowByTheStep) {
  UnitSeqTable* t = create(kSeqKeyTagZero);
  uint16_t id = 0;
  for (uint16_t i = 0; i < 201; ++i) {
    ASSERT_EQ(seqtab_InternLiteral(t, &i, 1, &id), 0u);
    EXPECT_EQ(id, i);
    // Ids 0 to 199 fit the first 200 places; the 201st literal makes the table grow by one step to
    // 400.
    EXPECT_EQ(t->capacity, i < 200 ? 200u : 400u);
  }
  seqtab_Reset(t);
  EXPECT_EQ(t->count, 0u);
  // A reset drops the records but keeps the grown arrays, and ids start at 0 again.
  EXPECT_EQ(t->capacity, 400u);
  const uint16_t s = 5;
  ASSERT_EQ(seqtab_InternLiteral(t, &s, 1, &id), 0u);
  EXPECT_EQ(id, 0u);
}

TEST_F(SeqTabTest, DirectCacheAnswersWithoutExpanding) {
  UnitSeqTable* t = create(kSeqKeyTagZero | kSeqKeyCache | kSeqDirectCache);
  uint16_t id = 0;
  EXPECT_EQ(seqtab_LookupKey(t, {3, 1, 3, 1}, &id), kSeqNotFound);
  ASSERT_EQ(seqtab_InternKey(t, {3, 1, 3, 1}, &id), 0u);
  // The cell index is centre + 256 x position, here 1 + 256 x 1 = 257.
  EXPECT_EQ(t->directCache[1 + 256], id);
  // The direct cache keys on centre and position only.
  uint16_t same = 99;
  ASSERT_EQ(seqtab_InternKey(t, {0, 1, 0, 1}, &same), 0u);
  EXPECT_EQ(same, id);
  // Position 4 is refused as an invalid argument, while positions 0, 1 and 3 are accepted in these
  // tests.
  EXPECT_EQ(seqtab_InternKey(t, {0, 1, 0, 4}, &same), qx::result(0x80002007));
  seqtab_Reset(t);
  // A reset must also clear the cache to 0xFFFF, or a cell would go on naming an id whose record
  // is gone.
  EXPECT_EQ(t->directCache[1 + 256], 0xFFFF);
}

TEST_F(SeqTabTest, SortedCacheGrows) {
  UnitSeqTable* t = create(kSeqKeyTagZero | kSeqKeyCache, 1);
  uint16_t a = 0, b = 0, c = 0;
  ASSERT_EQ(seqtab_InternKey(t, {0, 0, 3, 0}, &a), 0u);
  ASSERT_EQ(seqtab_InternKey(t, {3, 0, 3, 0}, &b), 0u);
  EXPECT_EQ(t->sortedCount, 2u);
  // The second key no longer fits the capacity of 1, which grows by the step: 1 + 200 = 201.
  EXPECT_EQ(t->sortedCapacity, 201u);
  ASSERT_EQ(seqtab_LookupKey(t, {0, 0, 3, 0}, &c), 0u);
  EXPECT_EQ(c, a);
  EXPECT_EQ(seqtab_LookupKey(t, {3, 1, 3, 0}, &c), kSeqNotFound);
  EXPECT_NE(a, b);
}

TEST_F(SeqTabTest, ImageFormRoundTrips) {
  UnitSeqTable* t = create(kSeqKeyTagZero);
  uint16_t id = 0;
  const uint16_t lit[] = {7, 8, 9};
  ASSERT_EQ(seqtab_InternKey(t, {0, 0, 3, 0}, &id), 0u);
  ASSERT_EQ(seqtab_InternLiteral(t, lit, 3, &id), 0u);
  ASSERT_EQ(seqtab_InternKey(t, {3, 1, 3, 3}, &id), 0u);
  uint32_t size = 0;
  // A null buffer asks for the size only. A record takes its states plus two more 16-bit words, so
  // 2, 3 and 1 states give 4 + 5 + 3 words, 24 bytes.
  ASSERT_EQ(seqtab_WriteImage(t, nullptr, &size), 0u);
  EXPECT_EQ(size, (4u + 5u + 3u) * 2u);
  std::vector<uint8_t> image(size);
  ASSERT_EQ(seqtab_WriteImage(t, image.data(), &size), 0u);
  UnitSeqTable* back = nullptr;
  ASSERT_EQ(seqtab_ReadImage(qtest::objectHeap(), kSeqKeyTagZero, image.data(), image.size(), 3, ld_, 200, &back), 0u);
  tables_.push_back(back);
  // The capacity is the record count passed in, not the step of 200.
  EXPECT_EQ(back->capacity, 3u);
  for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(states(back, i), states(t, i));
  EXPECT_EQ(back->entries[1][1], 0u);  // the literal comes back with tag 0
  // Finding the records by content shows that the sorted index was rebuilt along with them.
  for (uint16_t i = 0; i < 3; ++i) {
    uint16_t found = 99;
    ASSERT_EQ(seqtab_Find(back, back->entries[i], &found, 0, nullptr), 0u);
    EXPECT_EQ(found, i);
  }
  UnitSeqTable* cut = nullptr;
  EXPECT_EQ(seqtab_ReadImage(qtest::objectHeap(), kSeqKeyTagZero, image.data(), image.size() - 2, 3, ld_, 200, &cut),
            kOverflow);
  EXPECT_EQ(cut, nullptr);
}

TEST_F(SeqTabTest, OverflowIsRefusedWithoutAnId) {
  UnitSeqTable* t = create(kSeqKeyTagZero);
  uint16_t id = 0;
  for (uint32_t i = 0; i <= kSeqMaxId; ++i) {
    const uint16_t s[2] = {uint16_t(i >> 8), uint16_t(i & 0xFF)};  // ascending, so every insertion appends
    ASSERT_EQ(seqtab_InternLiteral(t, s, 2, &id), 0u);
  }
  EXPECT_EQ(id, kSeqMaxId);
  id = 1234;
  const uint16_t fresh[2] = {0xFFFF, 0};
  // The pair {0xFFFF, 0} cannot be among the literals above, whose first state is at most 0xFF.
  // The refusal leaves the caller's id untouched.
  EXPECT_EQ(seqtab_InternLiteral(t, fresh, 2, &id), kOverflow);
  EXPECT_EQ(id, 1234u);
  EXPECT_EQ(t->count, kSeqMaxId + 1);
  const uint16_t known[2] = {1, 2};
  ASSERT_EQ(seqtab_InternLiteral(t, known, 2, &id), 0u);
  // A full table still answers for known records: {1, 2} was added at i = 1 x 256 + 2 = 258.
  EXPECT_EQ(id, 258u);
}

TEST_F(SeqTabTest, ProbeHoldsAtMostItsBuffer) {
  UnitSeqTable* t = create(kSeqKeyTagZero);
  // 127 states fill a 64-word pool record exactly.
  const std::vector<uint16_t> longest(127, 7), tooLong(128, 1);
  uint16_t id = 0;
  EXPECT_EQ(seqtab_InternLiteral(t, longest.data(), uint32_t(longest.size()), &id), 0u);
  uint32_t length = 0;
  EXPECT_EQ(seqtab_States(t, id, &length)[126], 7u);
  EXPECT_EQ(length, 127u);
  // 127 states take 2 + 127 x 2 = 256 bytes, which is 64 words of four bytes; one state more would
  // need 258.
  EXPECT_EQ(seqtab_InternLiteral(t, tooLong.data(), uint32_t(tooLong.size()), &id), kOverflow);
}

// Records a caller builds itself are bounded by the public entries too: one
// over 127 states would index past the pool's free lists or overrun the probe.
TEST_F(SeqTabTest, CallersRecordsOverTheLongestAreRefused) {
  UnitSeqTable* t = create(kSeqKeyTagZero);
  const QxResult invalid = qx::result(0x80002007);
  // Has room for the 255 states a length byte can claim, so the test itself stays within its
  // buffer.
  std::vector<uint8_t> record(2 + 2 * 255, 0);
  uint16_t id = 99;
  for (uint8_t length : {128, 255}) {
    record[0] = length;
    EXPECT_EQ(seqtab_Find(t, record.data(), &id, 1, nullptr), invalid) << int(length);
  }
  std::vector<uint16_t> states(255, 3);
  LangDataCandidate candidate{};
  candidate.states = states.data();
  uint32_t at = 0;
  for (uint8_t length : {128, 255}) {
    candidate.length = length;
    EXPECT_EQ(seqtab_InsertCandidate(t, &candidate, 0, t->count, &at), int32_t(invalid)) << int(length);
  }
  // None of the refused calls left a record behind; 127 states, the longest allowed, then go in.
  EXPECT_EQ(t->count, 0u);
  candidate.length = 127;
  EXPECT_EQ(seqtab_InsertCandidate(t, &candidate, 0, t->count, &at), 0);
  EXPECT_EQ(candidate.isNew, 1);
}

TEST_F(SeqTabTest, CreationOutOfMemory) {
  UnitSeqTable* t = nullptr;
  // Fails the first, second and third allocation in turn. Creation has to report out of memory and
  // leave the output pointer null in each case.
  for (int nth = 1; nth <= 3; ++nth) {
    plat::faults::failAllocation(nth);
    EXPECT_EQ(seqtab_Create(qtest::objectHeap(), ld_, kSeqKeyCache, 4, 200, &t), qx::result(0x8000200A));
    EXPECT_EQ(t, nullptr);
    plat::faults::reset();
  }
}

TEST_F(SeqTabTest, PackedFormKeepsTagsAndFlags) {
  UnitSeqTable* t = create(kSeqKeyTagZero);
  uint16_t id = 0;
  const uint16_t lit[] = {7, 8};
  ASSERT_EQ(seqtab_InternKey(t, {0, 0, 3, 0}, &id), 0u);
  ASSERT_EQ(seqtab_InternLiteral(t, lit, 2, &id), 0u);
  uint32_t size = 0;
  ASSERT_EQ(seqtab_WritePacked(t, nullptr, &size), 0u);
  // The two records take 2 + 2 x 2 = 6 bytes each; the other 6 bytes belong to the table as a
  // whole. The flags travel in this form, so the reader is not given them.
  EXPECT_EQ(size, 6u + 6u + 6u);
  std::vector<uint8_t> image(size);
  ASSERT_EQ(seqtab_WritePacked(t, image.data(), &size), 0u);
  UnitSeqTable* back = nullptr;
  ASSERT_EQ(seqtab_ReadPacked(qtest::objectHeap(), image.data(), image.size(), ld_, 200, &back), 0u);
  tables_.push_back(back);
  EXPECT_EQ(back->flags, uint32_t(kSeqKeyTagZero));
  EXPECT_EQ(back->entries[1][1], kSeqLiteralTag);
  EXPECT_EQ(states(back, 1), (States{7, 8}));
  // The table read before is already in tables_, so reusing its pointer here does not lose it.
  EXPECT_EQ(seqtab_ReadPacked(qtest::objectHeap(), image.data(), image.size() - 1, ld_, 200, &back), kOverflow);
}

TEST_F(SeqTabTest, KeyAgainstALabelList) {
  UnitSeqTable* t = create(kSeqKeyTagZero);
  uint16_t id = 0, position = 0;
  const uint16_t labels[] = {0x8005, 0x8000, 1};
  ASSERT_EQ(seqtab_FindKeyInList(t, {0, 0, 3, 0}, &id, labels, 3, &position), 0u);
  EXPECT_EQ(position, 0xFFFF);  // new: not looked for
  ASSERT_EQ(seqtab_FindKeyInList(t, {0, 0, 3, 0}, &id, labels, 3, &position), 0u);
  EXPECT_EQ(id, 0u);
  // Without bit 15 the labels read 5, 0 and 1, so id 0 is found at index 1.
  EXPECT_EQ(position, 1u);  // bit 15 of the labels is ignored
  UnitSeqTable* cached = create(kSeqKeyTagZero | kSeqKeyCache);
  // A table with the key cache does not support this search and returns 1.
  EXPECT_EQ(seqtab_FindKeyInList(cached, {0, 0, 3, 0}, &id, labels, 3, &position), 1u);
}

TEST_F(SeqTabTest, ListOfRecordsIsInternedInOrder) {
  UnitSeqTable* t = create(kSeqKeyTagZero | kSeqKeyCache);
  const uint8_t a[] = {1, 0xFF, 4, 0}, b[] = {2, 0xFF, 1, 0, 2, 0};
  const uint8_t* records[] = {a, b, a};
  uint16_t* ids = nullptr;
  ASSERT_EQ(seqtab_InternList(t, records, 3, &ids), 0u);
  // Interning a list clears the key flags the table was created with.
  EXPECT_EQ(t->flags, 0u);
  EXPECT_EQ(ids[0], 0u);
  // Ids follow first appearance, and the repeated record gets the id it already has. The id array
  // is allocated for the caller, who frees it.
  EXPECT_EQ(ids[1], 1u);
  EXPECT_EQ(ids[2], 0u);
  heap_Free(qtest::objectHeap(), ids);
}

TEST_F(SeqTabTest, CandidatesOfAnOpenContextAreInterned) {
  UnitSeqTable* t = create(kSeqKeyTagZero);
  const LangDataCandidateSet* list = nullptr;
  EXPECT_EQ(seqtab_InternCandidates(t, {0, 0, 3, 0}, 0, 7, 9, &list), 1);  // not prepared
  ASSERT_EQ(seqtab_PrepareCandidates(t, 4), 0u);
  uint16_t known = 0;
  // Taken state by state, {10, 14} lies between the two candidates of the key below, {10, 13} and
  // {11, 13}.
  const uint16_t between[] = {10, 14};
  ASSERT_EQ(seqtab_InternLiteral(t, between, 2, &known), 0u);
  ASSERT_EQ(seqtab_InternCandidates(t, {0, 0, 3, 0}, 0, 7, 9, &list), 0);
  ASSERT_EQ(list->count, 2u);
  EXPECT_EQ(States(list->records[0].states, list->records[0].states + 2), (States{10, 13}));
  EXPECT_EQ(list->records[0].first, 7u);
  EXPECT_EQ(list->records[1].second, 9u);
  // The flags tell the caller which sequences this call added; the same call again finds both and
  // sets neither.
  EXPECT_EQ(list->records[0].isNew + list->records[1].isNew, 2);
  EXPECT_EQ(states(t, list->records[1].id), (States{11, 13}));
  ASSERT_EQ(seqtab_InternCandidates(t, {0, 0, 3, 0}, 0, 7, 9, &list), 0);
  EXPECT_EQ(list->records[0].isNew + list->records[1].isNew, 0);
  EXPECT_EQ(t->count, 3u);
  for (uint16_t i = 0; i < 3; ++i) {  // the sorted index stays in order
    uint16_t found = 99;
    ASSERT_EQ(seqtab_Find(t, t->entries[i], &found, 0, nullptr), 0u);
    EXPECT_EQ(found, i);
  }
  // A key whose candidates all expand alike keeps one.
  ASSERT_EQ(seqtab_InternCandidates(t, {0, 1, 3, 0}, 0, 1, 2, &list), 0);
  // Unit b gives state 22 here whatever its left neighbour is, so the duplicates collapse into one
  // record.
  EXPECT_EQ(list->count, 1u);
  ASSERT_EQ(seqtab_PrepareCandidates(t, 1), 0u);
  EXPECT_EQ(seqtab_InternCandidates(t, {0, 0, 3, 0}, 0, 7, 9, &list), 1);  // two sequences, room for one
  UnitSeqTable* cached = create(kSeqKeyTagZero | kSeqKeyCache);
  ASSERT_EQ(seqtab_PrepareCandidates(cached, 4), 0u);
  // Preparing the list is not enough on a table with the key cache: the call still returns 1.
  EXPECT_EQ(seqtab_InternCandidates(cached, {0, 0, 3, 0}, 0, 7, 9, &list), 1);
}

}  // namespace
