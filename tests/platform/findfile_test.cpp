#include "platform/plat_findfile.h"

#include <gtest/gtest.h>

#include "platform/plat_lasterror.h"
#include "tests/support/test_support.h"

namespace {

TEST(FindFileTest, EndsWithNoMoreFilesAndRefusesClosedSearches) {
  qtest::TempDir dir;
  dir.write("one.txt", "1");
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

}  // namespace
