/*
 * Turns Windows paths and library names into host paths under a configurable root. The root is a
 * setting of the process, so the fixture clears it after each test.
 */
#include "platform/plat_path.h"

#include <gtest/gtest.h>

#include "platform/plat_dynlib.h"

namespace {

class PathTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::setRootDirectory(""); }
};

TEST_F(PathTest, MapsWindowsPathsUnderTheRoot) {
  // The closing slash of the root is not doubled in the results. Everything up to the last colon,
  // whether a drive or a prefix such as DATA.MMAP:c:, is dropped.
  plat::setRootDirectory("/opt/dev/");
  struct Case {
    const char16_t* windows;
    const char* host;
  } cases[] = {
      {u"\\Windows\\x", "/opt/dev/Windows/x"},
      {u"C:\\Windows\\x", "/opt/dev/Windows/x"},
      {u"DATA.FILE:\\data\\a.bin", "/opt/dev/data/a.bin"},
      {u"DATA.MMAP:c:\\data\\a.bin", "/opt/dev/data/a.bin"},
      {u"data\\a.bin", "/opt/dev/data/a.bin"},  // no current directory: relative names too
      {u"a.bin", "/opt/dev/a.bin"},
      {u"/already/slashed", "/opt/dev/already/slashed"},
      {u"\\caf\u00e9", "/opt/dev/caf\xC3\xA9"},
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::hostPath(c.windows), c.host);
}

TEST_F(PathTest, WithoutARootAbsolutePathsStayAsTheyAre) {
  // The variable would supply a root of its own, and the default of "/" could not be seen.
  if (std::getenv("QOLM_ROOT")) GTEST_SKIP() << "QOLM_ROOT is set";
  EXPECT_EQ(plat::rootDirectory(), "/");
  EXPECT_EQ(plat::hostPath(u"\\tmp\\x"), "/tmp/x");
}

TEST_F(PathTest, LibraryNamesBecomeSharedObjects) {
  plat::setRootDirectory("/r");
  EXPECT_EQ(plat::hostLibraryPath(u"g2p.dll"), "/r/libg2p.so");  // never the host's search path
  EXPECT_EQ(plat::hostLibraryPath(u"\\Windows\\G2P.DLL"), "/r/Windows/libG2P.so");
  EXPECT_EQ(plat::hostLibraryPath(u"libplain.so"), "/r/libplain.so");
  // Only the last part of the path is renamed; a folder that ends in .dll keeps its name.
  EXPECT_EQ(plat::hostLibraryPath(u"dir.dll\\x"), "/r/dir.dll/x");
}

}  // namespace
