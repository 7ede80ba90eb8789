/*
 * Exercises the QXString functions on objects built in heap blocks, checking both the returned
 * codes and the fields behind them: buffer, capacity and growthStep. The strings go into the
 * fixture's list, which owns them and deletes them when a test ends, including the pieces of a
 * split and an object whose construction failed. Capacity counts bytes and includes the
 * terminator, so the expected sizes follow from the text length. The last test makes chosen
 * allocations fail and checks that the old text, capacity and step survive.
 */
#include "recognizer/framework/qx_string.h"

#include <cstring>

#include "platform/plat_faults.h"
#include "recognizer/framework/ptr_containers.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

class QXStringTest : public qtest::FrameworkTest {
 protected:
  void TearDown() override {
    for (QXString* s : made) EXPECT_EQ(HeapObject__Delete(s), 0u);
    FrameworkTest::TearDown();
  }
  QXString* make(const char16_t* text) {
    void* block = HeapObject__Alloc(qtest::objectHeap(), sizeof(QXString));
    EXPECT_EQ(QXString_Con(block, text), 0u);
    made.push_back(static_cast<QXString*>(block));
    return made.back();
  }
  QXString* makeEmpty() {
    void* block = HeapObject__Alloc(qtest::objectHeap(), sizeof(QXString));
    EXPECT_EQ(QXString_ConEmpty(block), 0u);
    made.push_back(static_cast<QXString*>(block));
    return made.back();
  }
  std::vector<QXString*> made;
};

// Copies up to the first terminator, so the buffer must not be null.
std::u16string text(const QXString* s) { return s->buffer; }

TEST_F(QXStringTest, ConstructionForms) {
  QXString* none = make(nullptr);
  EXPECT_EQ(QXString_IsEmpty(none), 1);
  // Null text still gets room for a terminator, one 2-byte unit, while the empty constructor below
  // leaves the capacity at 0.
  EXPECT_EQ(none->capacity, 2u);
  QXString* hello = make(u"hello");
  EXPECT_EQ(text(hello), u"hello");
  EXPECT_EQ(hello->capacity, 12u);
  EXPECT_EQ(hello->growthStep, 0u);
  QXString* empty = makeEmpty();
  EXPECT_EQ(QXString_IsEmpty(empty), 1);
  EXPECT_EQ(empty->capacity, 0u);
  EXPECT_EQ(QXString_Equals(empty, nullptr), 1);
  void* block = HeapObject__Alloc(qtest::objectHeap(), sizeof(QXString));
  // E2 82 AC decodes to U+20AC and C3 A9 to U+00E9, so six bytes become three units.
  ASSERT_EQ(QXString_ConUtf8(block, "A\xE2\x82\xAC\xC3\xA9"), 0u);
  made.push_back(static_cast<QXString*>(block));
  EXPECT_EQ(text(made.back()), u"A\u20AC\u00E9");
  block = HeapObject__Alloc(qtest::objectHeap(), sizeof(QXString));
  ASSERT_EQ(QXString_ConCopy(block, hello), 0u);
  made.push_back(static_cast<QXString*>(block));
  EXPECT_EQ(QXString_EqualsString(made.back(), hello), 1);
  block = HeapObject__Alloc(qtest::objectHeap(), sizeof(QXString));
  ASSERT_EQ(QXString_ConReserve(block, 7, 3), 0u);
  made.push_back(static_cast<QXString*>(block));
  // Odd byte counts are rounded up to whole 2-byte units: 7 becomes 8, and the step 3 becomes 4.
  EXPECT_EQ(made.back()->capacity, 8u);
  EXPECT_EQ(made.back()->growthStep, 4u);
}

TEST_F(QXStringTest, AssignGrowsByTheStep) {
  QXString* s = makeEmpty();
  ASSERT_EQ(QXString_Reserve(s, 0, 6), 0u);
  ASSERT_EQ(QXString_Assign(s, u"abcd"), 0u);  // needs 10 bytes: 6, 12
  EXPECT_EQ(s->capacity, 12u);
  EXPECT_EQ(text(s), u"abcd");
  ASSERT_EQ(QXString_AssignN(s, u"xyzzy", 2), 0u);
  EXPECT_EQ(text(s), u"xy");
  // Source and target overlap in one buffer, so the copy must not overwrite characters it has yet
  // to read.
  ASSERT_EQ(QXString_Assign(s, s->buffer + 1), 0u);  // from its own text
  EXPECT_EQ(text(s), u"y");
  ASSERT_EQ(QXString_Clear(s), 0u);
  EXPECT_EQ(QXString_IsEmpty(s), 1);
  EXPECT_EQ(QXString_Length(s), 0u);
}

TEST_F(QXStringTest, AppendReplaceTrimAndCompare) {
  QXString* s = make(u"ab");
  const char16_t* parts[] = {u"cd", nullptr, u"", u"e"};
  ASSERT_EQ(QXString_AppendList(s, parts, 4), 0u);
  EXPECT_EQ(text(s), u"abcde");
  EXPECT_EQ(s->capacity, 12u);  // grown once
  // The result needs 11 units, 22 bytes, but the capacity is 12. The buffer that holds the source
  // has to grow, and its text must stay readable until it has been copied.
  ASSERT_EQ(QXString_Append(s, s->buffer), 0u);
  EXPECT_EQ(text(s), u"abcdeabcde");
  QXString_ReplaceChar(s, u'b', u'-');
  EXPECT_EQ(text(s), u"a-cdea-cde");
  EXPECT_EQ(QXString_Equals(s, u"a-cdea-cde"), 1);
  EXPECT_EQ(QXString_Equals(s, u"a-cdea-cd"), 0);
  QXString* padded = make(u" \t\r\nmid dle\v\f ");
  QXString_Trim(padded);
  EXPECT_EQ(text(padded), u"mid dle");
  QXString* blanks = make(u"    ");
  QXString_Trim(blanks);
  EXPECT_EQ(QXString_IsEmpty(blanks), 1);
}

TEST_F(QXStringTest, SplitKeepsNonEmptyPieces) {
  // Cutting at each separator gives five pieces, two of them empty: one between the adjacent
  // separators and one after the last.
  QXString* s = make(u"a;b;;c;");
  void* list = HeapObject__Alloc(qtest::objectHeap(), sizeof(PtrList));
  ASSERT_EQ(PtrList_Con(list, 0, 4), 0u);
  ASSERT_EQ(QXString_Split(s, u";", list), 0u);
  ASSERT_EQ(PtrList_GetCount(list), 3u);
  const char16_t* expected[] = {u"a", u"b", u"c"};
  for (uint32_t i = 0; i < 3; ++i) {
    auto* piece = static_cast<QXString*>(PtrList_GetAt(list, i));
    EXPECT_EQ(text(piece), expected[i]);
    // The caller owns the pieces: the list is deleted below, and TearDown deletes them afterwards.
    made.push_back(piece);
  }
  EXPECT_EQ(QXString_Split(s, u"", list), qx::result(0x87602007));
  EXPECT_EQ(HeapObject__Delete(list), 0u);
}

TEST_F(QXStringTest, CopiesOut) {
  QXString* s = make(u"A\u20AC");
  char* utf8 = QXString_ToUtf8(s);
  ASSERT_NE(utf8, nullptr);
  EXPECT_STREQ(utf8, "A\xE2\x82\xAC");
  QXString_FreeUtf8(s, utf8);
  char16_t* copy = QXString_Duplicate(s);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"A\u20AC");
  QXString_FreeText(s, copy);
}

TEST_F(QXStringTest, FailedGrowthLeavesTheString) {
  QXString* s = make(u"keep");
  plat::faults::failAllocation(1);
  EXPECT_EQ(QXString_Assign(s, u"much longer text"), qx::result(0x8760200A));
  EXPECT_EQ(text(s), u"keep");
  EXPECT_EQ(s->capacity, 10u);
  plat::faults::failAllocation(1);
  EXPECT_EQ(QXString_Reserve(s, 100, 8), qx::result(0x8760200A));
  // The new step of 8 must not be stored when the allocation fails, or later growth would follow a
  // reservation that never happened.
  EXPECT_EQ(s->growthStep, 0u);
  plat::faults::failAllocation(1);
  EXPECT_EQ(QXString_Append(s, s->buffer), qx::result(0x8760200A));  // its own text
  EXPECT_EQ(text(s), u"keep");

  // Every allocation of these goes through the heap, so running out of
  // memory is reported and never thrown.
  void* block = HeapObject__Alloc(qtest::objectHeap(), sizeof(QXString));
  plat::faults::failAllocation(1);
  EXPECT_EQ(QXString_ConUtf8(block, "text"), qx::result(0x8760200A));
  // A failed constructor must still leave an object that HeapObject__Delete accepts, which
  // TearDown checks.
  made.push_back(static_cast<QXString*>(block));
  void* list = HeapObject__Alloc(qtest::objectHeap(), sizeof(PtrList));
  ASSERT_EQ(PtrList_Con(list, 0, 4), 0u);
  QXString* parts = make(u"a b");
  plat::faults::failAllocation(2);  // the first piece's text
  EXPECT_EQ(QXString_Split(parts, u" ", list), qx::result(0x8760200A));
  // The piece object was the first allocation and its text the second, so a half-built piece
  // existed and must not appear in the list.
  EXPECT_EQ(PtrList_GetCount(list), 0u);
  EXPECT_EQ(HeapObject__Delete(list), 0u);
}

}  // namespace
