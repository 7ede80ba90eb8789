/*
 * Probes pointers for reading, writing, strings and code against two mapped pages, of which only
 * the first can be accessed. Ranges that end at the page border, or one byte past it, show whether
 * a probe looks at the whole range.
 */
#include "runtime/qx_osspi_ptr.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Two pages: the first read-write, the second without access.
class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    page = size_t(sysconf(_SC_PAGESIZE));
    base = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  }
  void TearDown() override { munmap(base, 2 * page); }
  size_t page = 0;
  char* base = nullptr;
};

TEST_F(Pages, ReadAndWriteProbes) {
  EXPECT_EQ(osspi_IsGoodReadPtr(nullptr, 0), qx::result(0x80604006));
  EXPECT_EQ(osspi_IsGoodWritePtr(nullptr, 0), qx::result(0x80604006));
  EXPECT_EQ(osspi_IsGoodReadPtr(base, page), 0u);
  EXPECT_EQ(osspi_IsGoodWritePtr(base, page), 0u);
  EXPECT_EQ(osspi_IsGoodReadPtr(base + page - 8, 8), 0u);
  // A range that runs one byte into the inaccessible page.
  EXPECT_EQ(osspi_IsGoodReadPtr(base + page - 8, 9), qx::result(0x80604004));
  EXPECT_EQ(osspi_IsGoodWritePtr(base + page - 8, 9), qx::result(0x80604005));
  EXPECT_EQ(osspi_IsGoodReadPtr(base + page, 1), qx::result(0x80604004));
  // A range that wraps the address space.
  EXPECT_EQ(osspi_IsGoodReadPtr(base, SIZE_MAX), qx::result(0x80604004));
}

TEST_F(Pages, StringProbeNeedsRoomForTheTerminator) {
  EXPECT_EQ(osspi_IsGoodStringPtr(nullptr, 4), qx::result(0x80604006));
  // The length leaves out the terminator: 4 characters need 5 bytes, which just fit before the
  // border. One byte further on, the terminator would lie in the closed page.
  EXPECT_EQ(osspi_IsGoodStringPtr(base + page - 5, 4), 0u);
  EXPECT_EQ(osspi_IsGoodStringPtr(base + page - 4, 4), qx::result(0x80604006));
}

// Its address gives the code probe something executable to accept.
void someCode() {}

TEST_F(Pages, CodeProbe) {
  EXPECT_EQ(osspi_IsGoodCodePtr(nullptr), qx::result(0x80604006));
  EXPECT_EQ(osspi_IsGoodCodePtr(reinterpret_cast<const void*>(&someCode)), 0u);
  // This page can be read and written but not executed, so readable memory alone does not count as
  // code.
  EXPECT_EQ(osspi_IsGoodCodePtr(base), qx::result(0x80604004));
}

}  // namespace
