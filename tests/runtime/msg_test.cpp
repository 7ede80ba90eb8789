/*
 * Checks the message object, a set of data blocks that are found by tag. The first tests cover
 * adding, resizing, retagging and freeing blocks, and the limits set by the 16-bit capacity and
 * the 8-bit block count. The later ones work on marker records in block 18: deriving the
 * per-position counts of block 12 from them, and finding out whether a marker is still open. The
 * helpers hand out pointers to the live blocks, so tests set used counts and contents directly and
 * then call the function under test.
 */
#include "runtime/qx_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/runtime/resource_fixture.h"

namespace {

const QxResult kInconsistent = qx::result(0x81A02000);
const QxResult kInvalid = qx::result(0x81A02007);
const QxResult kMemory = qx::result(0x81A0200A);
const QxResult kAbsent = qx::result(0x81A02014);
const QxResult kPresent = qx::result(0x81A02018);
const QxResult kSizesDiffer = qx::result(0x81A02019);

class MessageTest : public qtest::ResourceTest {
 protected:
  // The heap comes from the base fixture, so the base SetUp runs first and the message is closed
  // before the base TearDown.
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_EQ(msg_ObjOpen(0, heap, &m), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(msg_ObjClose(m), 0u);
    ResourceTest::TearDown();
  }
  // Returns the live record, so writes through it change the message. It is null if the tag is
  // absent, after a recorded failure that does not stop the test.
  MessageBlock* block(uint32_t tag) {
    MessageBlock* b = nullptr;
    uint16_t capacity = 0;
    EXPECT_EQ(msg_GetpBlock(m, tag, &b, &capacity), 0u);
    if (b) {
      EXPECT_EQ(capacity, b->capacity);
    }
    return b;
  }
  // Tags come back in storage order, which the tests on freeing and retagging depend on.
  std::vector<uint32_t> tags() {
    uint8_t n = 0;
    EXPECT_EQ(msg_GetcBlock(m, &n), 0u);
    std::vector<uint32_t> t(n);
    if (n) {
      EXPECT_EQ(msg_GetTags(m, t.data()), 0u);
    }
    return t;
  }
  // Block 18 with the given records, used count set.
  void markers(const std::vector<MarkerRecord>& records) {
    ASSERT_EQ(msg_AllocBlock(m, qx::kMarkerTag, uint32_t(records.size())), 0u);
    MessageBlock* b = block(qx::kMarkerTag);
    std::memcpy(b->data, records.data(), records.size() * sizeof(MarkerRecord));
    // Allocation leaves used at 0, so without this line the records would count as absent.
    b->used = uint16_t(records.size());
  }
  static MarkerRecord record(uint32_t type, uint32_t position, uint32_t length = 0, uint16_t subtype = 0,
                             uint16_t value = 0) {
    return MarkerRecord{type, {0, 0}, position, length, subtype, value};
  }
  MessageObject* m = nullptr;
};

TEST_F(MessageTest, ElementSizesFollowTheTag) {
  // 0xFFFF is the answer for a tag without a known element size; the allocation calls refuse such
  // tags unless a size is passed.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {1, 1},  {16, 1}, {20, 1},  {42, 1},  {17, 2},      {23, 2},      {40, 2},      {28, 4},
      {32, 4}, {18, 24}, {0, 0xFFFF}, {19, 0xFFFF}, {24, 0xFFFF}, {41, 0xFFFF}, {43, 0xFFFF},
  };
  for (const auto& [tag, size] : cases) EXPECT_EQ(qx::messageElementSize(tag), size) << tag;
}

TEST_F(MessageTest, NewBlocksAndTheirFill) {
  ASSERT_EQ(msg_AllocBlock(m, 23, 1024), 0u);
  ASSERT_EQ(msg_AllocBlock(m, 14, 10), 0u);
  ASSERT_EQ(msg_AllocBlock(m, 12, 10), 0u);
  // Tag 99 gets its element size from the caller: 3 elements of 8 bytes.
  ASSERT_EQ(msg_AllocSizedBlock(m, 99, 3, 8), 0u);
  EXPECT_EQ(tags(), (std::vector<uint32_t>{23, 14, 12, 99}));

  EXPECT_EQ(block(23)->capacity, 1024);
  EXPECT_EQ(block(23)->elementSize, 2u);
  EXPECT_EQ(block(23)->used, 0);
  // New storage is filled by tag: block 14 starts with spaces, block 12 with zero bytes.
  EXPECT_EQ(std::string(static_cast<char*>(block(14)->data), 10), std::string(10, ' '));
  EXPECT_EQ(std::string(static_cast<char*>(block(12)->data), 10), std::string(10, '\0'));
  uint16_t capacity = 0;
  ASSERT_EQ(msg_GetcElem(m, 99, &capacity), 0u);
  EXPECT_EQ(capacity, 3);

  // An existing tag is refused whatever the size asked for; changing a block's size is the work of
  // the realloc calls.
  EXPECT_EQ(msg_AllocBlock(m, 14, 5), kPresent);
  EXPECT_EQ(msg_AllocSizedBlock(m, 99, 5, 1), kPresent);
  EXPECT_EQ(msg_GetcElem(m, 15, &capacity), kAbsent);
}

TEST_F(MessageTest, UnknownTagAndOversizedRequestsAreRefused) {
  for (uint32_t tag : {0u, 19u, 24u, 41u, 43u}) {
    EXPECT_EQ(msg_AllocBlock(m, tag, 4), kInvalid) << tag;
    EXPECT_EQ(msg_ReallocBlock(m, tag, 4), kInvalid) << tag;
  }
  // Capacity is held in 16 bits, so 0x10000 would be stored as 0. 0xFFFF is the largest count
  // accepted.
  EXPECT_EQ(msg_AllocBlock(m, 14, 0x10000), kInvalid);
  EXPECT_EQ(msg_AllocSizedBlock(m, 50, 0x10000, 1), kInvalid);
  EXPECT_TRUE(tags().empty());
  ASSERT_EQ(msg_AllocBlock(m, 14, 0xFFFF), 0u);
  // Cut to 16 bits this would be 1 and would shrink the block, so it is refused and the old
  // capacity stays.
  EXPECT_EQ(msg_ReallocBlock(m, 14, 0x10001), kInvalid);
  EXPECT_EQ(block(14)->capacity, 0xFFFF);
}

TEST_F(MessageTest, AtMost255Blocks) {
  // Tags 100 to 354 make 255 blocks, the most an 8-bit count can hold; one more would wrap it to
  // 0.
  for (uint32_t tag = 100; tag < 355; ++tag) ASSERT_EQ(msg_AllocSizedBlock(m, tag, 1, 1), 0u);
  EXPECT_EQ(msg_AllocSizedBlock(m, 355, 1, 1), kMemory);
  // Reallocating an absent tag adds a block, so it meets the same limit.
  EXPECT_EQ(msg_ReallocSizedBlock(m, 355, 1, 1), kMemory);
  EXPECT_EQ(tags().size(), 255u);
}

TEST_F(MessageTest, ReallocKeepsUsedAndAddsAbsentBlocks) {
  ASSERT_EQ(msg_AllocBlock(m, 23, 2), 0u);
  MessageBlock* b = block(23);
  static_cast<char16_t*>(b->data)[0] = u'a';
  static_cast<char16_t*>(b->data)[1] = u'b';
  b->used = 2;
  ASSERT_EQ(msg_ReallocBlock(m, 23, 100), 0u);
  // b was fetched before the resize and is still used: the block record stays where it is, even if
  // its data moves.
  EXPECT_EQ(b->capacity, 100);
  EXPECT_EQ(b->used, 2);
  EXPECT_EQ(std::u16string(static_cast<char16_t*>(b->data), 2), u"ab");

  ASSERT_EQ(msg_ReallocSizedBlock(m, 77, 4, 3), 0u);
  EXPECT_EQ(block(77)->elementSize, 3u);
  ASSERT_EQ(msg_ReallocBlock(m, 14, 4), 0u);
  EXPECT_EQ(tags(), (std::vector<uint32_t>{23, 77, 14}));
}

TEST_F(MessageTest, FailedAllocationLeavesTheMessageAsItWas) {
  ASSERT_EQ(msg_AllocBlock(m, 14, 4), 0u);
  // Data, block record and block array fail in turn.
  for (int nth = 1; nth <= 3; ++nth) {
    // A failure at a later step must undo the earlier ones, so that the message still lists only
    // block 14.
    failNextAllocation(nth);
    EXPECT_EQ(msg_AllocBlock(m, 15, 4), kMemory) << nth;
    EXPECT_EQ(tags(), (std::vector<uint32_t>{14})) << nth;
  }
  void* data = block(14)->data;
  failNextAllocation();
  // A failed resize keeps both the old storage and the old capacity, so the two still agree.
  EXPECT_EQ(msg_ReallocBlock(m, 14, 400), kMemory);
  EXPECT_EQ(block(14)->data, data);
  EXPECT_EQ(block(14)->capacity, 4);
}

TEST_F(MessageTest, FreeMovesTheLastBlockIntoTheGap) {
  ASSERT_EQ(msg_AllocBlock(m, 1, 1), 0u);
  ASSERT_EQ(msg_AllocBlock(m, 2, 1), 0u);
  ASSERT_EQ(msg_AllocBlock(m, 3, 1), 0u);
  ASSERT_EQ(msg_FreeBlock(m, 1), 0u);
  // The order is not kept: with 1, 2, 3 stored, freeing 1 puts 3 in its place.
  EXPECT_EQ(tags(), (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(msg_FreeBlock(m, 1), kAbsent);
  ASSERT_EQ(msg_FreeBlock(m, 2), 0u);
  ASSERT_EQ(msg_FreeBlock(m, 3), 0u);
  // Freeing the last block also gives up the block array, so the next allocation has to start a
  // new one.
  EXPECT_EQ(m->blocks, nullptr);
  ASSERT_EQ(msg_AllocBlock(m, 4, 1), 0u);
  EXPECT_EQ(tags(), (std::vector<uint32_t>{4}));
}

TEST_F(MessageTest, SetTag) {
  ASSERT_EQ(msg_AllocBlock(m, 14, 1), 0u);
  ASSERT_EQ(msg_AllocBlock(m, 16, 1), 0u);
  ASSERT_EQ(msg_AllocBlock(m, 23, 1), 0u);
  // Retagging does not convert data, so both tags need the same element size; here it is 1 byte
  // against 2.
  EXPECT_EQ(msg_SetTag(m, 14, 17), kSizesDiffer);
  EXPECT_EQ(msg_SetTag(m, 23, 15), kSizesDiffer);
  // The sizes match, but a tag may occur only once in a message.
  EXPECT_EQ(msg_SetTag(m, 14, 16), kPresent);
  EXPECT_EQ(msg_SetTag(m, 13, 15), kAbsent);
  EXPECT_EQ(msg_SetTag(m, 14, 15), 0u);
  // The block keeps its place; only its tag has changed.
  EXPECT_EQ(tags(), (std::vector<uint32_t>{15, 16, 23}));
}

TEST_F(MessageTest, NullArguments) {
  uint8_t n;
  uint32_t t;
  uint16_t c;
  MessageBlock* b;
  EXPECT_EQ(msg_ObjOpen(0, heap, nullptr), kInvalid);
  EXPECT_EQ(msg_ObjClose(nullptr), kInvalid);
  EXPECT_EQ(msg_GetcBlock(nullptr, &n), kInvalid);
  EXPECT_EQ(msg_GetTags(nullptr, &t), kInvalid);
  EXPECT_EQ(msg_GetcElem(nullptr, 1, &c), kInvalid);
  EXPECT_EQ(msg_GetpBlock(nullptr, 1, &b, &c), kInvalid);
  EXPECT_EQ(msg_AllocBlock(nullptr, 1, 1), kInvalid);
  EXPECT_EQ(msg_AllocSizedBlock(nullptr, 1, 1, 1), kInvalid);
  EXPECT_EQ(msg_ReallocBlock(nullptr, 1, 1), kInvalid);
  EXPECT_EQ(msg_ReallocSizedBlock(nullptr, 1, 1, 1), kInvalid);
  EXPECT_EQ(msg_FreeBlock(nullptr, 1), kInvalid);
  EXPECT_EQ(msg_SetTag(nullptr, 1, 2), kInvalid);
  EXPECT_EQ(msg_UpdateMarkerBlock(nullptr, 12), kInvalid);
}

TEST_F(MessageTest, MarkerCountsFromMarkerRecords) {
  // The span starts at 100 and has length 5, so it covers 100 to 104. The two records at 102 count
  // at index 2; 99 lies before the span and 105 just past it, so both are left out.
  markers({record(1, 100, 5), record(3, 102), record(3, 102), record(3, 99), record(3, 105)});
  ASSERT_EQ(msg_AllocBlock(m, 12, 8), 0u);
  // Filled with 7 so that the zeros expected below, also beyond the 5 used entries, prove that the
  // whole block was cleared.
  std::memset(block(12)->data, 7, 8);
  ASSERT_EQ(msg_UpdateMarkerBlock(m, 12), 0u);
  MessageBlock* counts = block(12);
  EXPECT_EQ(counts->used, 5);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(counts->data), static_cast<uint8_t*>(counts->data) + 8),
            (std::vector<uint8_t>{1, 0, 2, 0, 0, 0, 0, 0}));
  // Naming block 18 also succeeds while both blocks are present; a tag other than 12 and 18 is
  // invalid.
  EXPECT_EQ(msg_UpdateMarkerBlock(m, 18), 0u);
  EXPECT_EQ(msg_UpdateMarkerBlock(m, 14), kInvalid);
}

TEST_F(MessageTest, MarkerRebuildRefusesInconsistentData) {
  EXPECT_EQ(msg_UpdateMarkerBlock(m, 12), kAbsent);
  markers({record(2, 100, 5)});
  // Block 18 is there now but block 12 is not, and both are needed whichever of them is named.
  EXPECT_EQ(msg_UpdateMarkerBlock(m, 12), kAbsent);
  EXPECT_EQ(msg_UpdateMarkerBlock(m, 18), kAbsent);
  ASSERT_EQ(msg_AllocBlock(m, 12, 4), 0u);
  EXPECT_EQ(msg_UpdateMarkerBlock(m, 12), kInconsistent);  // first record is not a span
  static_cast<MarkerRecord*>(block(18)->data)->type = 1;
  // The span has length 5 and block 12 has room for 4, so the counts would run past its end.
  EXPECT_EQ(msg_UpdateMarkerBlock(m, 12), kInconsistent);  // span longer than block 12
  block(18)->used = 0;
  EXPECT_EQ(msg_UpdateMarkerBlock(m, 12), kInconsistent);  // no records at all
}

TEST_F(MessageTest, MarkerRebuildReadsOnlyTheRecordsBlock18Holds) {
  markers({record(1, 0, 3), record(3, 1)});
  block(18)->used = 500;  // a partner's count beyond the block's storage
  ASSERT_EQ(msg_AllocBlock(m, 12, 3), 0u);
  // Reading stops at the block's capacity of 2 records, not at the used count of 500.
  ASSERT_EQ(msg_UpdateMarkerBlock(m, 12), 0u);
  EXPECT_EQ(static_cast<uint8_t*>(block(12)->data)[1], 1);

  // A block 18 sized for other elements holds no marker records.
  ASSERT_EQ(msg_FreeBlock(m, 18), 0u);
  // Two elements of 1 byte cannot hold two records, so the element size must be checked before the
  // data is read as records.
  ASSERT_EQ(msg_AllocSizedBlock(m, 18, 2, 1), 0u);
  block(18)->used = 2;
  EXPECT_EQ(msg_UpdateMarkerBlock(m, 12), kInconsistent);
}

TEST_F(MessageTest, OpenMarkerTest) {
  int open = -1;
  // The answer is a plain flag, not a QxResult: 0 means there was no block 18 to look at, 1 means
  // that open was set.
  EXPECT_EQ(msg_CheckOpenMarker(m, heap, &open), 0);
  // After the span, a type 16 record of subtype 32 opens with value 1 and closes with value 0. The
  // closing one counts only at the same position, so 12 does not close 10.
  markers({record(1, 10, 4), record(16, 10, 0, 32, 1), record(16, 12, 0, 32, 0)});
  EXPECT_EQ(msg_CheckOpenMarker(m, heap, &open), 1);
  EXPECT_EQ(open, 1);  // the closing record lies at another position
  MarkerRecord* r = static_cast<MarkerRecord*>(block(18)->data);
  r[2].position = 10;
  EXPECT_EQ(msg_CheckOpenMarker(m, heap, &open), 1);
  EXPECT_EQ(open, 0);
  // Now neither record opens anything: the first has another subtype, and the second has value 1
  // but another type.
  r[1].subtype = 31;
  r[2].value = 1;
  r[2].type = 15;
  EXPECT_EQ(msg_CheckOpenMarker(m, heap, &open), 1);
  EXPECT_EQ(open, 0);
}

TEST_F(MessageTest, ContentHelpers) {
  ASSERT_EQ(msg_AllocBlock(m, 6, 4), 0u);
  ASSERT_EQ(msg_AllocBlock(m, 18, 1), 0u);
  ASSERT_EQ(msg_AllocBlock(m, 39, 4), 0u);
  block(18)->used = 1;
  block(39)->used = 2;
  int empty = -1;
  EXPECT_EQ(msg_CheckEmpty(m, heap, &empty), 1);
  // Blocks 18 and 39 have used counts, yet the message is empty: they are not content.
  // ResetContent spares them for the same reason, and only ResetAll clears them.
  EXPECT_EQ(empty, 1);
  block(6)->used = 3;
  EXPECT_EQ(msg_CheckEmpty(m, heap, &empty), 1);
  EXPECT_EQ(empty, 0);
  EXPECT_EQ(msg_ResetContent(m, heap), 1);
  EXPECT_EQ(block(6)->used, 0);
  EXPECT_EQ(block(18)->used, 1);
  EXPECT_EQ(block(39)->used, 2);
  EXPECT_EQ(msg_ResetAll(m, heap), 1);
  EXPECT_EQ(block(18)->used, 0);
  EXPECT_EQ(block(39)->used, 0);
  EXPECT_EQ(msg_CheckEmpty(nullptr, heap, &empty), 0);
  EXPECT_EQ(msg_ResetContent(nullptr, heap), 0);
  EXPECT_EQ(msg_ResetAll(nullptr, heap), 0);
}

TEST_F(MessageTest, ClassQueries) {
  // The class calls accept null and report success, unlike the object calls above.
  EXPECT_EQ(msg_ClassOpen(nullptr), 0u);
  EXPECT_EQ(msg_ClassClose(nullptr), 0u);
  EXPECT_EQ(msg_ErrorGetString(0x81A02007, nullptr), 0u);
  EXPECT_EQ(msg_ErrorGetModuleName(nullptr), 0u);
  uint32_t size = 0;
  // Fails even for tag 14, which has a known element size.
  EXPECT_EQ(msg_GetSizeOfTag(14, &size), qx::result(0x81A02001));
}

}  // namespace
