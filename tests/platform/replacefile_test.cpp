// Files written whole through a temporary and a rename: the old file or
// the new one, never half; a link in the file's place is replaced, not
// written through; nothing is left behind when the folder is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/plat_path.h"
#include "platform/plat_replacefile.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReplaceFileTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    plat::setRootDirectory(dir.path().string());
  }
  void TearDown() override {
    plat::setRootDirectory("");
    PlatformTest::TearDown();
  }
  size_t entries() const { return size_t(std::distance(fs::directory_iterator(dir.path()), {})); }
  qtest::TempDir dir;
};

TEST_F(ReplaceFileTest, WritesAndReplacesWholeFiles) {
  const std::string big(100000, 'x');
  ASSERT_TRUE(plat::replaceFileWide(u"\\cache.bin", big.data(), big.size()));
  EXPECT_EQ(contents(dir.path() / "cache.bin"), big);
  ASSERT_TRUE(plat::replaceFileWide(u"\\cache.bin", "new", 3));
  EXPECT_EQ(contents(dir.path() / "cache.bin"), "new");
  ASSERT_TRUE(plat::replaceFileWide(u"\\cache.bin", "", 0));
  EXPECT_EQ(contents(dir.path() / "cache.bin"), "");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "cache.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(entries(), 1u);  // no temporary left
}

TEST_F(ReplaceFileTest, ALinkInThePlaceIsReplacedNotFollowed) {
  dir.write("elsewhere.txt", "keep");
  fs::create_symlink(dir.path() / "elsewhere.txt", dir.path() / "cache.bin");
  ASSERT_TRUE(plat::replaceFileWide(u"\\cache.bin", "mine", 4));
  EXPECT_EQ(contents(dir.path() / "elsewhere.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "cache.bin"));
  EXPECT_EQ(contents(dir.path() / "cache.bin"), "mine");
}

TEST_F(ReplaceFileTest, AMissingFolderWritesNothing) {
  EXPECT_FALSE(plat::replaceFileWide(u"\\absent\\cache.bin", "x", 1));
  EXPECT_FALSE(plat::replaceFileWide(nullptr, "x", 1));
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
