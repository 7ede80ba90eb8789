/*
 * Checks file mappings, their views and streams opened by 16-bit names against real files in a
 * temporary directory that serves as the root. A test opens a file, makes a mapping over it, maps
 * a view and reads or writes through that, then releases view, mapping and file in this order.
 * Failures are read from the last error right after the call that set it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/plat_file.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_path.h"
#include "platform/plat_virtualmem.h"
#include "tests/support/test_support.h"

namespace {

class FileMappingTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    plat::setRootDirectory(dir.path().string());
    // One page and ten bytes, so that a view may start at the page boundary and still find ten
    // bytes behind it.
    dir.write("data/a.bin", std::string(page + 10, 'a'));
    dir.write("data/b.bin", "bbbb");
    dir.write("empty.bin", "");
  }
  // The root is cleared while the temporary directory still exists; dir itself goes later, with
  // the fixture object.
  void TearDown() override {
    plat::setRootDirectory("");
    PlatformTest::TearDown();
  }
  std::string contents(const char* name) const {
    std::ifstream in(dir.path() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  qtest::TempDir dir;
};

TEST_F(FileMappingTest, AReadWriteMappingWritesThroughAndGrowsTheFile) {
  plat::File* f = plat::createFileForMapping(u"\\data\\b.bin", plat::kGenericRead | plat::kGenericWrite);
  ASSERT_NE(f, nullptr);
  // Eight bytes over a file of four: making the writable mapping extends the file, and the bytes
  // added read as zero.
  plat::FileMapping* m = plat::createFileMapping(f, plat::kPageReadWrite, 8, nullptr);
  ASSERT_NE(m, nullptr);
  auto* view = static_cast<char*>(plat::mapViewOfFile(m, plat::kFileMapWrite, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 4), "bbbb");
  // Writes bytes 2 to 5, across the old end of the file at 4. With the first two bytes kept and
  // two zeros behind, the file ends as eight bytes: bbXYZW and two nulls.
  std::memcpy(view + 2, "XYZW", 4);
  EXPECT_TRUE(plat::unmapView(view));
  EXPECT_TRUE(plat::closeMapping(m));
  EXPECT_TRUE(plat::closeFile(f));
  EXPECT_EQ(contents("data/b.bin"), std::string("bbXYZW") + std::string(2, '\0'));
}

TEST_F(FileMappingTest, ViewsCoverWhatWasAskedAndNoMore) {
  plat::File* f = plat::createFileForMapping(u"\\data\\a.bin", plat::kGenericRead);
  ASSERT_NE(f, nullptr);
  plat::FileMapping* m = plat::createFileMapping(f, plat::kPageReadOnly, 0, nullptr);
  ASSERT_NE(m, nullptr);
  // A byte count of 0 asks for everything from the offset to the end of the mapping, here page +
  // 10 - page = 10 bytes.
  auto* tail = static_cast<const char*>(plat::mapViewOfFile(m, plat::kFileMapRead, page, 0));
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(std::string(tail, 10), std::string(10, 'a'));
  EXPECT_TRUE(plat::unmapView(tail));
  struct Case {
    const char* what;
    uint32_t access;
    uint64_t offset;
    size_t bytes;
    uint32_t error;
  };
  // Each row must give a null view and its own error. The third asks for page + 11 bytes, one more
  // than the mapping has, and the second starts at offset 1, which is not a multiple of the page
  // size.
  const Case cases[] = {
      {"write access to a read-only mapping", plat::kFileMapWrite, 0, 0, plat::error::kAccessDenied},
      {"an offset off the page", plat::kFileMapRead, 1, 1, plat::error::kInvalidParameter},
      {"past the end", plat::kFileMapRead, 0, page + 11, plat::error::kInvalidParameter},
      {"no access", 0, 0, 0, plat::error::kInvalidParameter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::mapViewOfFile(m, c.access, c.offset, c.bytes), nullptr) << c.what;
    EXPECT_EQ(plat::lastError(), c.error) << c.what;
  }
  EXPECT_EQ(plat::createFileMapping(f, plat::kPageReadWrite, 0, nullptr), nullptr);  // opened for reading
  EXPECT_EQ(plat::lastError(), plat::error::kAccessDenied);
  EXPECT_EQ(plat::createFileMapping(f, plat::kPageReadOnly, 2 * page, nullptr), nullptr);  // larger, read-only
  EXPECT_EQ(plat::lastError(), plat::error::kFileInvalid);
  plat::closeMapping(m);
  plat::closeFile(f);

  // A size of 0 means the size of the file, so an empty file leaves nothing to map and the call
  // fails instead of giving an empty mapping.
  plat::File* empty = plat::createFileForMapping(u"\\empty.bin", plat::kGenericRead);
  EXPECT_EQ(plat::createFileMapping(empty, plat::kPageReadOnly, 0, nullptr), nullptr);
  EXPECT_EQ(plat::lastError(), plat::error::kFileInvalid);
  plat::closeFile(empty);
  // Write access without read access is refused even though the file exists; the first test asks
  // for both and gets its file.
  EXPECT_EQ(plat::createFileForMapping(u"\\data\\a.bin", plat::kGenericWrite), nullptr);
  EXPECT_EQ(plat::createFileForMapping(u"\\data\\none.bin", plat::kGenericRead), nullptr);
  EXPECT_EQ(plat::lastError(), plat::error::kFileNotFound);
}

// A second mapping of a name that a live mapping has is that mapping, even
// over another file; once the name's last handle is closed it is free again.
TEST_F(FileMappingTest, ANamedMappingIsSharedWhileItLives) {
  plat::File* a = plat::createFileForMapping(u"\\data\\a.bin", plat::kGenericRead);
  plat::File* b = plat::createFileForMapping(u"\\data\\b.bin", plat::kGenericRead);
  // Creation succeeds for a new name and for a live one alike, and only the last error tells them
  // apart. It is cleared first so that an older error cannot be taken for this call's.
  plat::setLastError(0);
  plat::FileMapping* first = plat::createFileMapping(a, plat::kPageReadOnly, 0, u"shared.bin");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(plat::lastError(), 0u);
  plat::FileMapping* again = plat::createFileMapping(b, plat::kPageReadOnly, 0, u"shared.bin");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(plat::lastError(), plat::error::kAlreadyExists);
  const void* view = plat::mapReadOnlyView(again);
  // The second call passed b.bin, yet the view starts with 'a': the name decides, and the file
  // given with it is ignored while the mapping lives.
  EXPECT_EQ(static_cast<const char*>(view)[0], 'a');
  plat::unmapView(view);
  plat::FileMapping* otherCase = plat::createFileMapping(b, plat::kPageReadOnly, 0, u"SHARED.bin");
  view = plat::mapReadOnlyView(otherCase);
  EXPECT_EQ(static_cast<const char*>(view)[0], 'b');  // names compare exactly
  plat::unmapView(view);
  plat::closeMapping(otherCase);
  plat::closeMapping(first);
  // first and again are two handles on one mapping, so the name is free only after both are
  // closed. After that the same name over b.bin gives a view that starts with 'b'.
  plat::closeMapping(again);
  plat::FileMapping* fresh = plat::createFileMapping(b, plat::kPageReadOnly, 0, u"shared.bin");
  view = plat::mapReadOnlyView(fresh);
  EXPECT_EQ(static_cast<const char*>(view)[0], 'b');
  plat::unmapView(view);
  plat::closeMapping(fresh);
  plat::closeFile(a);
  plat::closeFile(b);
}

TEST_F(FileMappingTest, StreamsOpenBySixteenBitName) {
  FILE* out = plat::openStreamWide(u"\\data\\new.txt", u"wb");
  ASSERT_NE(out, nullptr);
  std::fputs("hi", out);
  std::fclose(out);
  EXPECT_EQ(contents("data/new.txt"), "hi");
  // Without the leading backslash the name still resolves under the root, to the file just
  // written.
  FILE* in = plat::openStreamWide(u"data\\new.txt", u"rb");
  ASSERT_NE(in, nullptr);
  std::fclose(in);
  EXPECT_EQ(plat::openStreamWide(u"\\data\\none.txt", u"rb"), nullptr);
  EXPECT_EQ(plat::lastError(), plat::error::kFileNotFound);
  EXPECT_EQ(plat::openStreamWide(u"\\data\\new.txt", u"q"), nullptr);
  EXPECT_EQ(plat::openStreamWide(u"\\data", u"rb"), nullptr);  // a folder
}

}  // namespace
