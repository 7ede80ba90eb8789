/*
 * Searches a folder by a wildcard pattern, first to its end and then past its close. The first
 * call yields both the search and the first entry, later calls refill the same entry, and each
 * search is closed once.
 */
#include "platform/plat_findfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/plat_lasterror.h"
#include "platform/plat_path.h"
#include "tests/support/test_support.h"

namespace {

TEST(FindFileTest, EndsWithNoMoreFilesAndRefusesClosedSearches) {
  qtest::TempDir dir;
  dir.write("one.txt", "1");
  // The pattern is in capitals and the file name in small letters: matching ignores case, while
  // the entry gives the name as it is stored.
  std::u16string pattern = (dir.path() / "*.TXT").u16string();
  plat::FindData e;
  plat::FindSearch* s = plat::findFirstFile(pattern.c_str(), &e);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(e.name, u"one.txt");
  EXPECT_EQ(e.attributes, plat::kAttrNormal);
  EXPECT_FALSE(plat::findNextFile(s, &e));
  EXPECT_EQ(plat::lastError(), plat::error::kNoMoreFiles);
  EXPECT_TRUE(plat::findClose(s));
  EXPECT_FALSE(plat::findClose(s));
  EXPECT_EQ(plat::lastError(), plat::error::kInvalidHandle);
}

// The device has no current directory: a pattern without a folder searches
// the root, not the directory the process started in.
TEST(FindFileTest, APatternWithoutAFolderSearchesTheRoot) {
  qtest::TempDir root, elsewhere;
  root.write("root.bin", "r");
  elsewhere.write("planted.bin", "p");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  plat::setRootDirectory(root.path().string());
  plat::FindData e;
  plat::FindSearch* s = plat::findFirstFile(u"*.bin", &e);
  // Root and current directory belong to the whole process, so both are put back before an
  // assertion can leave the test.
  plat::setRootDirectory("");
  std::filesystem::current_path(before);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(e.name, u"root.bin");
  EXPECT_FALSE(plat::findNextFile(s, &e));
  EXPECT_TRUE(plat::findClose(s));
}

}  // namespace
