/*
 * Tests two kinds of section handle: the extended one, which holds a caller-chosen state number
 * changed through a list of permitted current states, and the plain one, which is free, held by
 * one busy holder or shared by readers. Each handle carries a magic that tells its kind, so
 * neither kind's functions accept the other's handles. Opening needs a resource record with a lock
 * class, which the fixture supplies, and a closed handle is refused from then on.
 */
#include "runtime/qx_section.h"

#include <gtest/gtest.h>

#include "tests/runtime/resource_fixture.h"

namespace {

const QxResult kNullPointer = qx::result(0x80106006);
const QxResult kNullList = qx::result(0x80106007);
const QxResult kInvalid = qx::result(0x80106008);
const QxResult kNotAllowed = qx::result(0x80104009);
const QxResult kBusy = 0x80106102;
constexpr uint32_t kDictionaryTag = 44892;

class SectionTest : public qtest::ResourceTest {};

TEST_F(SectionTest, ExtendedSectionTransitions) {
  SectionHandle s;
  ASSERT_EQ(srvspi_SecExOpen(rsrc, 7, 2, &s), 0u);
  EXPECT_EQ(s.magic, qx::kSectionExMagic);

  uint32_t old = 0;
  const uint32_t one[] = {1};
  // The list names the states the section may leave. It is in 2 and the list has only 1, so the
  // move is refused, yet old still receives 2.
  EXPECT_EQ(srvspi_SecExToState(s, one, 1, 5, &old), kNotAllowed);
  EXPECT_EQ(old, 2u);
  uint32_t state = 0;
  ASSERT_EQ(srvspi_SecExGetState(s, &state), 0u);
  EXPECT_EQ(state, 2u);

  const uint32_t oneOrTwo[] = {1, 2};
  // The current state 2 is in this list, so the section moves to 5.
  EXPECT_EQ(srvspi_SecExToState(s, oneOrTwo, 2, 5, &old), 0u);
  EXPECT_EQ(old, 2u);
  EXPECT_EQ(srvspi_SecExToState(s, oneOrTwo, 0, 6, nullptr), kNotAllowed);  // an empty list allows nothing
  EXPECT_EQ(srvspi_SecExToState(s, nullptr, 0, 9, &old), 0u);               // no list: always
  EXPECT_EQ(old, 5u);
  // A null list with a count of 1 contradicts itself and is refused; the state stays at the 9 set
  // by the call before.
  EXPECT_EQ(srvspi_SecExToState(s, nullptr, 1, 3, &old), kNullList);
  ASSERT_EQ(srvspi_SecExGetState(s, &state), 0u);
  EXPECT_EQ(state, 9u);
  EXPECT_EQ(srvspi_SecExGetState(s, nullptr), kNullPointer);

  EXPECT_EQ(srvspi_SecExLock(s), 0u);
  EXPECT_EQ(srvspi_SecExLock(s), 0u);  // recursive for one thread
  EXPECT_EQ(srvspi_SecExUnlock(s), 0u);
  EXPECT_EQ(srvspi_SecExUnlock(s), 0u);
  EXPECT_EQ(srvspi_SecExClose(&s), 0u);
}

TEST_F(SectionTest, ValidateChecksKindIdAndLife) {
  SectionHandle plain, ext;
  ASSERT_EQ(srvspi_SecOpen(rsrc, kDictionaryTag, &plain), 0u);
  ASSERT_EQ(srvspi_SecExOpen(rsrc, kDictionaryTag, 0, &ext), 0u);
  EXPECT_EQ(srvspi_SecValidate(plain, kDictionaryTag), 0u);
  EXPECT_EQ(srvspi_SecValidate(plain, kDictionaryTag + 1), kInvalid);
  EXPECT_EQ(srvspi_SecExValidate(ext, kDictionaryTag), 0u);
  // A section of one kind is refused by the other kind's functions.
  EXPECT_EQ(srvspi_SecValidate(ext, kDictionaryTag), kInvalid);
  EXPECT_EQ(srvspi_SecExValidate(plain, kDictionaryTag), kInvalid);
  EXPECT_EQ(srvspi_SecExToState(plain, nullptr, 0, 1, nullptr), kInvalid);
  // The refused close leaves plain intact, which is why its proper close below still succeeds.
  EXPECT_EQ(srvspi_SecExClose(&plain), kInvalid);

  EXPECT_EQ(srvspi_SecClose(&plain), 0u);
  EXPECT_EQ(plain.magic, 0u);
  EXPECT_EQ(plain.lock, nullptr);
  EXPECT_EQ(srvspi_SecValidate(plain, kDictionaryTag), kInvalid);
  EXPECT_EQ(srvspi_SecLock(plain), kInvalid);
  EXPECT_EQ(srvspi_SecUnlock(plain), kInvalid);
  EXPECT_EQ(srvspi_SecClose(&plain), kInvalid);
  EXPECT_EQ(srvspi_SecExClose(&ext), 0u);
  // The null out pointer is checked before the handle: ext is already closed, and still the answer
  // is kNullPointer.
  EXPECT_EQ(srvspi_SecExGetState(ext, nullptr), kNullPointer);
  uint32_t state;
  EXPECT_EQ(srvspi_SecExGetState(ext, &state), kInvalid);
}

TEST_F(SectionTest, OpenFailures) {
  SectionHandle s;
  EXPECT_EQ(srvspi_SecOpen(rsrc, 1, nullptr), kNullPointer);
  EXPECT_EQ(srvspi_SecExOpen(rsrc, 1, 0, nullptr), kNullPointer);
  EXPECT_EQ(srvspi_SecClose(nullptr), kNullPointer);
  EXPECT_EQ(srvspi_SecExClose(nullptr), kNullPointer);
  // The pointer is non-null but the tag is wrong, so the code of the resource record check comes
  // back instead of one of the section codes above.
  ResourceHandle bad{&s, 1};
  EXPECT_EQ(srvspi_SecOpen(bad, 1, &s), qx::result(0x81606008));
  if (!qx::kCe5) {
    // The default record has no lock class: the lock family's word comes back.
    ResourceHandle none{};
    EXPECT_EQ(srvspi_SecOpen(none, 1, &s), 0x81406008u);
  }
  failNextAllocation();
  EXPECT_EQ(srvspi_SecOpen(rsrc, 1, &s), qx::result(0x8010600A));
}

TEST_F(SectionTest, PlainSectionHolders) {
  SectionHandle s;
  ASSERT_EQ(srvspi_SecOpen(rsrc, 1, &s), 0u);
  EXPECT_EQ(s.lock->state, qx::kSectionFree);

  ASSERT_EQ(srvspi_SecToBusy(s), 0u);
  // Busy is exclusive: it keeps out readers and a second busy holder, even on the thread that
  // already holds it.
  EXPECT_EQ(srvspi_SecToReadOnly(s), kBusy);
  EXPECT_EQ(srvspi_SecToBusy(s), kBusy);
  ASSERT_EQ(srvspi_SecToFree(s), 0u);
  EXPECT_EQ(s.lock->state, qx::kSectionFree);
  EXPECT_EQ(s.lock->holders, 0u);

  ASSERT_EQ(srvspi_SecToReadOnly(s), 0u);
  ASSERT_EQ(srvspi_SecToReadOnly(s), 0u);
  // Readers do not change the state word, so a free state alone does not mean that nobody holds
  // the section.
  EXPECT_EQ(s.lock->state, qx::kSectionFree);
  EXPECT_EQ(srvspi_SecToBusy(s), kBusy);  // readers still hold it
  // Each reader gives up its own hold, so two calls are needed before busy is granted.
  ASSERT_EQ(srvspi_SecToFree(s), 0u);
  ASSERT_EQ(srvspi_SecToFree(s), 0u);
  EXPECT_EQ(srvspi_SecToBusy(s), 0u);
  ASSERT_EQ(srvspi_SecToFree(s), 0u);
  EXPECT_EQ(srvspi_SecClose(&s), 0u);
}

TEST(SpiVersion, ReportsThisEditionsVersion) {
  uint32_t v = 0;
  ASSERT_EQ(srvspi_SpiGetVersion(&v), 0u);
  EXPECT_EQ(v, qx::kCe5 ? 0x01000004u : 0x01010000u);
  if (qx::kCe5) {
    EXPECT_EQ(srvspi_SpiGetVersion(nullptr), 0x8010A008u);
  }
}

}  // namespace
