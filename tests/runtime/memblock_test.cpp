/*
 * Checks the cursor that lays out data in a memory block in two passes. With a null base the
 * cursor only adds up sizes; with a buffer the same calls hand out pointers and test them against
 * its size. runWriter issues one sequence of calls for both passes, so the size found by the first
 * can be used to allocate for the second. The other tests cover the limits: a short buffer, exact
 * padding, wrap-around of the 32-bit offset and null arguments.
 */
#include "runtime/qx_memblock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

const QxResult kOverflow = qx::result(0x8010A009);
const QxResult kNull = qx::result(0x80108004);

// The writer both passes run: 5 bytes, pad to 4, 2 bytes. Answers the offsets
// it received and the first failure.
struct Written {
  QxResult result = 0;
  std::vector<intptr_t> offsets;
};

Written runWriter(MemblockCursor* c) {
  Written w;
  void* p = nullptr;
  auto note = [&](QxResult r) {
    // Only the first failure is kept, but the writer runs on, so a test can see how far the cursor
    // moved.
    if (w.result == 0) w.result = r;
    // Without a base there is no offset to report, so the sizing pass records -1.
    w.offsets.push_back(p && c->base ? static_cast<char*>(p) - static_cast<char*>(c->base) : -1);
  };
  note(srvspi_MemblockAlloc(c, 5, &p));
  QxResult r = srvspi_MemblockAlign(c, 4);
  if (w.result == 0) w.result = r;
  note(srvspi_MemblockAlloc(c, 2, &p));
  return w;
}

TEST(Memblock, SizePassThenFillPass) {
  MemblockCursor c;
  ASSERT_EQ(srvspi_MemblockInit(&c, 0, nullptr), 0u);
  Written sizing = runWriter(&c);
  EXPECT_EQ(sizing.result, 0u);
  EXPECT_EQ(sizing.offsets, (std::vector<intptr_t>{-1, -1}));
  uint32_t used = 0;
  ASSERT_EQ(srvspi_MemblockGetUsed(&c, &used), 0u);
  // 5 bytes, padded to 8, plus 2 makes 10. The second piece therefore starts at offset 8 in the
  // filling pass.
  EXPECT_EQ(used, 10u);

  std::vector<char> buffer(used);
  ASSERT_EQ(srvspi_MemblockInit(&c, used, buffer.data()), 0u);
  Written filled = runWriter(&c);
  EXPECT_EQ(filled.result, 0u);
  EXPECT_EQ(filled.offsets, (std::vector<intptr_t>{0, 8}));
  void* base = nullptr;
  ASSERT_EQ(srvspi_MemblockGetBegin(&c, &base), 0u);
  EXPECT_EQ(base, buffer.data());
}

TEST(Memblock, FillPassOverSmallerBufferReportsOverflow) {
  char buffer[9];
  MemblockCursor c;
  srvspi_MemblockInit(&c, sizeof buffer, buffer);
  // The last 2 bytes would end at 10 in a buffer of 9.
  EXPECT_EQ(runWriter(&c).result, kOverflow);
  EXPECT_EQ(c.used, 10u);  // Alloc moves on even when it overflows
}

TEST(Memblock, Align) {
  char buffer[8];
  MemblockCursor c;
  srvspi_MemblockInit(&c, sizeof buffer, buffer);
  c.used = 4;
  EXPECT_EQ(srvspi_MemblockAlign(&c, 4), 0u);
  EXPECT_EQ(c.used, 4u);
  c.used = 5;
  EXPECT_EQ(srvspi_MemblockAlign(&c, 8), 0u);  // padding up to the size exactly is allowed
  EXPECT_EQ(c.used, 8u);
  c.used = 6;
  EXPECT_EQ(srvspi_MemblockAlign(&c, 16), kOverflow);
  EXPECT_EQ(c.used, 6u);  // a refused pad leaves used alone

  // With a null base the size 0 is no limit, so 6 can be padded to 16.
  srvspi_MemblockInit(&c, 0, nullptr);
  c.used = 6;
  EXPECT_EQ(srvspi_MemblockAlign(&c, 16), 0u);  // the size pass never fails
  EXPECT_EQ(c.used, 16u);
}

TEST(Memblock, AdvanceThatWouldWrapUsedIsRefused) {
  // The wrap check must hold in both passes. The non-null base is a made-up address that is only
  // calculated with, never read.
  for (void* base : {static_cast<void*>(nullptr), reinterpret_cast<void*>(uintptr_t(0x1000))}) {
    MemblockCursor c;
    srvspi_MemblockInit(&c, 0xFFFFFFFFu, base);
    c.used = 0xFFFFFFF0u;
    // Starts non-null so that the null check below proves that Alloc cleared it.
    void* p = &c;
    // 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and pass for a small offset, so used must stay as it
    // was.
    EXPECT_EQ(srvspi_MemblockAlloc(&c, 0x20, &p), kOverflow);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(c.used, 0xFFFFFFF0u);
    EXPECT_EQ(srvspi_MemblockRead(&c, 0xFFFFFFFFu, nullptr), kOverflow);
    EXPECT_EQ(c.used, 0xFFFFFFF0u);
    c.used = 0xFFFFFFF1u;
    // Rounding 0xFFFFFFF1 up to a multiple of 16 gives 2 to the power 32, which wraps to 0.
    EXPECT_EQ(srvspi_MemblockAlign(&c, 16), kOverflow);
    EXPECT_EQ(c.used, 0xFFFFFFF1u);
  }
}

TEST(Memblock, NullArguments) {
  MemblockCursor c;
  uint32_t used;
  void* p;
  EXPECT_EQ(srvspi_MemblockInit(nullptr, 0, nullptr), kNull);
  EXPECT_EQ(srvspi_MemblockAlign(nullptr, 4), kNull);
  EXPECT_EQ(srvspi_MemblockAlloc(nullptr, 4, &p), kNull);
  EXPECT_EQ(srvspi_MemblockRead(nullptr, 4, &p), kNull);
  EXPECT_EQ(srvspi_MemblockGetUsed(nullptr, &used), kNull);
  EXPECT_EQ(srvspi_MemblockGetBegin(nullptr, &p), kNull);
  srvspi_MemblockInit(&c, 0, nullptr);
  EXPECT_EQ(srvspi_MemblockGetUsed(&c, nullptr), kNull);
  // An alignment of 0 is refused with the same code as a null pointer.
  EXPECT_EQ(srvspi_MemblockAlign(&c, 0), kNull);
}

}  // namespace
