/*
 * Checks page-wise memory: reserving, committing, decommitting and releasing, and the errors for
 * bad requests. Sizes are multiples of the system's page size, so the expected rounding holds
 * whatever that size is. Pages that should not be readable are tested with isBadReadPtr, since
 * reading them directly would end the test with a fault.
 */
#include "platform/plat_virtualmem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "platform/plat_faults.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_probe.h"
#include "tests/support/test_support.h"

namespace {

class VirtualMemoryTest : public qtest::PlatformTest {
 protected:
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
};

TEST_F(VirtualMemoryTest, ACommittedBlockIsZeroedAndUsableUntilReleased) {
  // One byte over three pages takes a fourth, and all four must be zeroed and writable.
  auto* p = static_cast<uint8_t*>(plat::virtualAlloc(nullptr, 3 * page + 1, plat::kMemCommit, plat::kPageReadWrite));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[4 * page - 1], 0);  // rounded up to whole pages
  std::memset(p, 0xAB, 4 * page);
  // Neither refused release may disturb the block, as the correct one below has to succeed.
  EXPECT_FALSE(plat::virtualFree(p + page, 0, plat::kMemRelease));  // not the base
  EXPECT_EQ(plat::lastError(), plat::error::kInvalidParameter);
  EXPECT_FALSE(plat::virtualFree(p, page, plat::kMemRelease));  // a release takes size 0
  ASSERT_TRUE(plat::virtualFree(p, 0, plat::kMemRelease));
  EXPECT_FALSE(plat::virtualFree(p, 0, plat::kMemRelease));  // gone
}

TEST_F(VirtualMemoryTest, ReservedPagesAreCommittedAndDecommittedInPlace) {
  auto* base = static_cast<uint8_t*>(plat::virtualAlloc(nullptr, 4 * page, plat::kMemReserve, plat::kPageReadWrite));
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(plat::isBadReadPtr(base, 1));  // reserved only
  // The range is widened to whole pages: bytes page + 10 to page + 30 lie in the second page, so
  // just that one is committed and its start returned.
  auto* second = static_cast<uint8_t*>(
      plat::virtualAlloc(base + page + 10, 20, plat::kMemCommit, plat::kPageReadWrite));
  EXPECT_EQ(second, base + page);
  second[0] = 5;
  EXPECT_TRUE(plat::isBadReadPtr(base, 1));
  ASSERT_TRUE(plat::virtualFree(second, page, plat::kMemDecommit));
  EXPECT_TRUE(plat::isBadReadPtr(second, 1));
  ASSERT_EQ(plat::virtualAlloc(second, page, plat::kMemCommit, plat::kPageReadOnly), second);
  EXPECT_EQ(second[0], 0);  // decommitted contents are gone
  // Outside any region, or past its end.
  EXPECT_EQ(plat::virtualAlloc(base + 4 * page, 1, plat::kMemCommit, plat::kPageReadWrite), nullptr);
  // The one byte too many would fall in a fifth page, so the whole request is refused, not trimmed
  // to the region.
  EXPECT_EQ(plat::virtualAlloc(base + 3 * page, page + 1, plat::kMemCommit, plat::kPageReadWrite), nullptr);
  EXPECT_FALSE(plat::virtualFree(base + 3 * page, 2 * page, plat::kMemDecommit));
  ASSERT_TRUE(plat::virtualFree(base, 0, plat::kMemRelease));
}

TEST_F(VirtualMemoryTest, BadRequestsAndExhaustionFail) {
  struct Case {
    size_t size;
    uint32_t type, protect;
  };
  // In turn: no size, no operation, an unknown operation bit, an unsupported protection, and a
  // size that would overflow when rounded up to pages.
  const Case cases[] = {{0, plat::kMemCommit, plat::kPageReadWrite},
                        {1, 0, plat::kPageReadWrite},
                        {1, plat::kMemCommit | 0x10, plat::kPageReadWrite},
                        {1, plat::kMemCommit, 0x40},
                        {SIZE_MAX, plat::kMemCommit, plat::kPageReadWrite}};
  for (const Case& c : cases) {
    EXPECT_EQ(plat::virtualAlloc(nullptr, c.size, c.type, c.protect), nullptr);
    EXPECT_EQ(plat::lastError(), plat::error::kInvalidParameter);
  }
  int somewhere = 0;
  // Reserving at an address already in use, here a local variable's, gives null.
  EXPECT_EQ(plat::virtualAlloc(&somewhere, page, plat::kMemReserve, plat::kPageReadWrite), nullptr);
  // The request itself is valid, so the error must come from the injected failure.
  plat::faults::failAllocation(1);
  EXPECT_EQ(plat::virtualAlloc(nullptr, page, plat::kMemCommit, plat::kPageReadWrite), nullptr);
  EXPECT_EQ(plat::lastError(), plat::error::kNotEnoughMemory);
}

}  // namespace
