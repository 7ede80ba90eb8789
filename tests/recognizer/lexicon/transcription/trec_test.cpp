/*
 * Checks the transcription record: a block of bytes with a kind, a tag and a score, which either
 * owns its bytes or borrows them. The sign of the size tells the two apart, positive for owned and
 * negative for borrowed, and clearing, comparing and counting bytes all depend on it. The tests
 * cover copying, joining, ordering, conversion from the public form and running out of memory.
 * Records that come to own bytes are mostly taken from the fixture's record(), which clears them
 * at the end; borrowing ones can be plain locals.
 */
#include "recognizer/lexicon/transcription/trec.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/framework/ooc_object.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace {

using Bytes = std::vector<uint8_t>;

class TrecTest : public qtest::FrameworkTest {
 protected:
  void TearDown() override {
    // Runs before the base TearDown, while the object heap is still in use by the fixture.
    for (TranscriptionRecord& r : made_) trec_Clear(&r, qtest::objectHeap());
    qtest::FrameworkTest::TearDown();
  }
  // A record the test clears at its end.
  TranscriptionRecord& record() { return made_.emplace_back(); }
  static Bytes bytesOf(const TranscriptionRecord& r) {
    const auto* b = static_cast<const uint8_t*>(r.data);
    // Goes through byteCount because size is negative for a borrowed record.
    return b ? Bytes(b, b + trec::byteCount(&r)) : Bytes();
  }
  static Bytes text16(const std::u16string& s) {
    // Two bytes for each code unit, in the machine's own byte order.
    Bytes b(2 * s.size());
    std::memcpy(b.data(), s.data(), b.size());
    return b;
  }

 private:
  // record() hands out references, and emplace_back on a deque keeps references to earlier
  // elements valid, which a vector would not when it grows.
  std::deque<TranscriptionRecord> made_;  // records stay where they are
};

TEST_F(TrecTest, CopyCompletesTheTerminatorsOfItsKind) {
  const struct {
    const char* what;
    uint32_t kind;
    Bytes in, out;
  } cases[] = {
      {"phonemes without terminator", kTrecPhonemes, {'a', 'b'}, {'a', 'b', 0, 0}},
      {"phonemes with one zero", kTrecPhonemes, {'a', 'b', 0}, {'a', 'b', 0, 0}},
      {"phonemes with the list's end", kTrecPhonemes, {'a', 'b', 0, 0}, {'a', 'b', 0, 0}},
      {"a single zero", kTrecPhonemes, {0}, {0, 0}},
      {"no phonemes", kTrecPhonemes, {}, {0, 0}},
      {"two strings", kTrecPhonemes, {'a', 0, 'b'}, {'a', 0, 'b', 0, 0}},
      {"text without its NUL", kTrecText, {'a', 0}, {'a', 0, 0, 0}},
      {"text with its NUL", kTrecText, {'a', 0, 0, 0}, {'a', 0, 0, 0}},
      {"text of an odd size", kTrecText, {'a', 0, 0}, {'a', 0, 0, 0}},
      {"text of one byte", kTrecText, {'a'}, {'a', 0, 0, 0}},
      {"no text", kTrecText, {}, {0, 0}},
      {"speech units", kTrecSpeechUnits, {1, 0, 2, 0}, {1, 0, 2, 0}},
      {"user words", kTrecUserWords, {9, 9, 9}, {9, 9, 9}},
      {"an unknown kind", 77, {5}, {5}},
  };
  // A phoneme list ends in two zeros, and only the absent ones are added: {'a', 'b', 0} gains one,
  // {'a', 0, 'b'} gains two. Text ends in a two-byte NUL after its size is made even: the single
  // byte 'a' becomes the unit {'a', 0} and then gets the NUL, four bytes in all. The other kinds
  // are copied as they are.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TranscriptionRecord& r = record();
    ASSERT_EQ(trec_Copy(&r, qtest::objectHeap(), c.in.data(), uint32_t(c.in.size()), c.kind, 3), 0u);
    EXPECT_EQ(bytesOf(r), c.out);
    EXPECT_EQ(r.size, int32_t(c.out.size()));  // owned
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.tag, 3u);
    EXPECT_EQ(r.score, 0);
    // An empty vector's data() need not point at anything, so the check for a separate block is
    // limited to inputs with bytes.
    EXPECT_TRUE(c.in.empty() || r.data != c.in.data());
  }
  // Nothing to copy and nothing to complete: no block at all.
  TranscriptionRecord& empty = record();
  ASSERT_EQ(trec_Copy(&empty, qtest::objectHeap(), nullptr, 0, kTrecSpeechUnits, 0), 0u);
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.size, 0);
}

TEST_F(TrecTest, BorrowedAndOwnedRecords) {
  uint8_t bytes[] = {'x', 'y', 0, 0};
  TranscriptionRecord borrowed, owned;
  ASSERT_EQ(trec_Init(&borrowed, bytes, 4, kTrecPhonemes, 1, 0), 0u);
  // The minus sign marks the bytes as borrowed; byteCount gives the plain length, 4.
  EXPECT_EQ(borrowed.size, -4);
  EXPECT_EQ(trec::byteCount(&borrowed), 4u);
  ASSERT_EQ(trec_Copy(&owned, qtest::objectHeap(), bytes, 4, kTrecPhonemes, 1), 0u);
  EXPECT_EQ(owned.size, 4);
  // Equal bytes compare equal whoever owns them.
  EXPECT_EQ(trec_Compare(&borrowed, &owned), 0);
  trec_Clear(&borrowed, qtest::objectHeap());  // borrowed: nothing is freed
  EXPECT_EQ(borrowed.data, bytes);
  EXPECT_EQ(borrowed.size, -4);
  // Clearing an owned record resets the data and the size but keeps the kind and the tag.
  trec_Clear(&owned, qtest::objectHeap());
  EXPECT_EQ(owned.data, nullptr);
  EXPECT_EQ(owned.size, 0);
  EXPECT_EQ(owned.kind, uint32_t(kTrecPhonemes));
  EXPECT_EQ(owned.tag, 1u);
  trec_Clear(&owned, qtest::objectHeap());  // a second clear frees nothing
  // 0x80000000 is one more than the largest int32_t, so the signed size field cannot hold it as a
  // positive count and the call refuses it.
  EXPECT_EQ(trec_Init(&borrowed, bytes, 0x80000000u, kTrecPhonemes, 1, 0), qx::result(0x80002007));

  auto* onHeap = static_cast<TranscriptionRecord*>(qtest::objectAlloc(sizeof(TranscriptionRecord)));
  ASSERT_NE(onHeap, nullptr);
  ASSERT_EQ(trec_Copy(onHeap, qtest::objectHeap(), bytes, 2, kTrecPhonemes, 0), 0u);
  // Releases the record's own block as well as its bytes, so it is meant for records allocated on
  // this heap, not for locals.
  trec_Free(onHeap, qtest::objectHeap());  // the sanitizer build sees a leak or a double free
}

TEST_F(TrecTest, CompareOrdersByKindTagSizeAndBytes) {
  char ab[] = "ab", ac[] = "ac", abc[] = "abc";
  TranscriptionRecord base;
  trec_Init(&base, ab, 2, kTrecPhonemes, 1, 0);
  const struct {
    const char* what;
    char* data;
    uint32_t size, kind, tag;
    int sign;
  } cases[] = {
      {"equal", ab, 2, kTrecPhonemes, 1, 0},
      {"higher kind", ab, 2, kTrecText, 1, -1},
      {"higher tag", ab, 2, kTrecPhonemes, 2, -1},
      {"longer", abc, 3, kTrecPhonemes, 1, -1},
      {"greater byte", ac, 2, kTrecPhonemes, 1, -1},
  };
  // Each case after the first changes one property of the base record, so the sign shows the
  // effect of that property alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TranscriptionRecord other;
    // The score is 1 here and 0 in the base, yet the "equal" case expects 0: the score takes no
    // part in the order.
    trec_Init(&other, c.data, c.size, c.kind, c.tag, 1);
    const int32_t order = trec_Compare(&base, &other);
    // Only the sign of the result is relied on, so it is reduced to -1, 0 or 1.
    EXPECT_EQ((order > 0) - (order < 0), c.sign);
    EXPECT_EQ(trec_Compare(&other, &base) == 0, c.sign == 0);
  }
  EXPECT_EQ(trec_Compare(&base, &base), 0);
}

TEST_F(TrecTest, ConcatJoinsByTheRulesOfTheKind) {
  const struct {
    const char* what;
    uint32_t kind;
    Bytes a, b, joined;
  } cases[] = {
      {"word boundaries merge", kTrecPhonemes, {'x', '#', 0, 0}, {'#', 'y', 0, 0}, {'x', '_', 'y', 0, 0}},
      {"an empty second string", kTrecPhonemes, {'x', 0, 0}, {0, 0}, {'x', '_', 0, 0}},
      {"first strings only", kTrecPhonemes, {'a', 0, 'b', 0, 0}, {'c', 0, 'd', 0, 0}, {'a', '_', 'c', 0, 0}},
      {"strings without terminators", kTrecPhonemes, {'a', 'b'}, {'c'}, {'a', 'b', '_', 'c', 0, 0}},
      {"texts", kTrecText, text16(u"ab\0x"), text16(u"c"), text16(std::u16string(u"ab c\0", 5))},
      {"wide texts", kTrecWideText, text16(u"a"), text16(u"b\0"), text16(std::u16string(u"a b\0", 4))},
      {"speech units", kTrecSpeechUnits, {1, 0}, {2, 0}, {}},
  };
  // Phoneme lists are joined from their first strings with one '_' between them. A '#' on either
  // side of the seam is absorbed, so "x#" and "#y" give "x_y", and the '_' stays even if the
  // second string is empty. Texts are joined with a space and end in one NUL. Speech units are not
  // joined: the call succeeds with an empty record.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TranscriptionRecord a, b;
    // Both operands borrow the bytes of the case, so neither needs clearing.
    trec_Init(&a, const_cast<uint8_t*>(c.a.data()), uint32_t(c.a.size()), c.kind, 6, 0);
    trec_Init(&b, const_cast<uint8_t*>(c.b.data()), uint32_t(c.b.size()), c.kind, 1, 0);
    a.score = 10;
    b.score = -3;
    TranscriptionRecord& joined = record();
    ASSERT_EQ(trec_Concat(&joined, qtest::objectHeap(), &a, &b), 0u);
    EXPECT_EQ(bytesOf(joined), c.joined);
    EXPECT_EQ(joined.size, int32_t(c.joined.size()));
    EXPECT_EQ(joined.kind, c.kind);
    // The tag comes from the first operand, 6 and not 1, while the scores are added: 10 + -3 = 7.
    EXPECT_EQ(joined.tag, 6u);
    EXPECT_EQ(joined.score, 7);
  }
}

TEST_F(TrecTest, PublicTypesMapToKinds) {
  const uint32_t kinds[][2] = {{1, 1}, {2, 4}, {4, 8}, {8, 2}, {0, kTrecNoKind}, {3, kTrecNoKind}, {16, kTrecNoKind}};
  // The value is matched as a whole and not bit by bit: 3 is 1 | 2 but has no kind.
  for (const auto& k : kinds) EXPECT_EQ(trec_KindFromPublic(k[0]), k[1]) << k[0];

  const char bytes[] = {'a', 'b'};
  const PublicTranscription pub{1, bytes, 2, {}, nullptr, nullptr, -1};
  TranscriptionRecord& copy = record();
  ASSERT_EQ(trec_CopyFromPublic(&copy, qtest::objectHeap(), &pub, kTrecFromDictionary), 0u);
  // The copy follows the same terminator rules as trec_Copy, so two bytes become four.
  EXPECT_EQ(bytesOf(copy), (Bytes{'a', 'b', 0, 0}));
  EXPECT_EQ(copy.kind, uint32_t(kTrecPhonemes));
  TranscriptionRecord ref;
  ASSERT_EQ(trec_RefFromPublic(&ref, qtest::objectHeap(), &pub, kTrecLexiconRequest), 0u);
  EXPECT_EQ(ref.data, bytes);
  // The reference borrows the two bytes as they are, without added terminators.
  EXPECT_EQ(ref.size, -2);
  EXPECT_EQ(ref.tag, uint32_t(kTrecLexiconRequest));
  const PublicTranscription unknown{3, bytes, 2, {}, nullptr, nullptr, -1};
  TranscriptionRecord& odd = record();
  // An unknown public type is no error: the bytes are copied unchanged under kTrecNoKind.
  ASSERT_EQ(trec_CopyFromPublic(&odd, qtest::objectHeap(), &unknown, 0), 0u);
  EXPECT_EQ(odd.kind, kTrecNoKind);
  EXPECT_EQ(bytesOf(odd), (Bytes{'a', 'b'}));
}

TEST_F(TrecTest, OutOfMemoryLeavesTheRecordAlone) {
  const char bytes[] = {'x', '#'};
  TranscriptionRecord a;
  trec_Init(&a, const_cast<char*>(bytes), 2, kTrecPhonemes, 0, 0);
  // Marker values that a failed call must leave in place. The positive size claims ownership of
  // address 1, so this record must never be cleared and is therefore a local instead of one from
  // record().
  TranscriptionRecord r{reinterpret_cast<void*>(1), 5, 7, 7, 7};
  plat::faults::failAllocation(1);
  EXPECT_EQ(trec_Copy(&r, qtest::objectHeap(), bytes, 2, kTrecPhonemes, 0), qx::result(0x8000200A));
  // Armed again so that the first allocation of the join fails too.
  plat::faults::failAllocation(1);
  EXPECT_EQ(trec_Concat(&r, qtest::objectHeap(), &a, &a), qx::result(0x8000200A));
  plat::faults::reset();
  EXPECT_EQ(r.data, reinterpret_cast<void*>(1));
  EXPECT_EQ(r.size, 5);
}

}  // namespace
