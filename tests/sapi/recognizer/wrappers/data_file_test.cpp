/*
 * Exercises a data file read whole into memory, mapped in place and written out. Loading and
 * mapping both hand back a DataFileRecord with its size, and FreeDataFile releases either kind.
 * The paths resolve inside a scratch root, where the tests prepare files and read them back.
 */
#include "sapi/recognizer/wrappers/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/plat_faults.h"
#include "runtime/qx_edition.h"
#include "tests/support/test_support.h"

namespace {

class DataFileTest : public qtest::PlatformTest {
 protected:
  std::string bytesOf(const DataFileRecord* r, uint32_t size) {
    return std::string(static_cast<const char*>(r->data), size);
  }
  std::string fileText(const std::string& name) {
    std::ifstream in(scratch.root().path() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  qtest::ScratchPlatform scratch;
};

TEST_F(DataFileTest, LoadReadsTheWholeFile) {
  // The zero in the middle shows that the size comes from the file, all 11 bytes, and not from a
  // string length.
  const std::string contents("lang\0data\x01\x02", 11);
  scratch.root().write("lang.bin", contents);
  DataFileRecord* r = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(LoadDataFile(u"\\lang.bin", &r, &size), S_OK);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, qx::kCe5 ? kDataFileCrt : kDataFileVirtual);
  EXPECT_EQ(bytesOf(r, size), contents);
  FreeDataFile(r);

  // r still holds the address of the freed record, so the null below proves that a failed call
  // clears it.
  EXPECT_EQ(LoadDataFile(u"\\absent.bin", &r, &size), qx::kCe5 ? E_FAIL : HRESULT(0x80070002u));
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(size, 0u);
  plat::faults::failAllocation(1);
  EXPECT_EQ(LoadDataFile(u"\\lang.bin", &r, &size), E_OUTOFMEMORY);
  EXPECT_EQ(r, nullptr);
  FreeDataFile(nullptr);
}

TEST_F(DataFileTest, MapViewsTheFileInPlace) {
  scratch.root().write("dict.bin", "dictionary");
  scratch.root().write("empty.bin", "");
  DataFileRecord* r = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(MapDataFile(u"\\dict.bin", true, false, &r, &size), S_OK);
  EXPECT_EQ(r->kind, kDataFileMapped);
  EXPECT_EQ(bytesOf(r, size), "dictionary");
  // A named read-write mapping writes through to the file.
  DataFileRecord* named = nullptr;
  // The read-only view stays open meanwhile; the file is read back only after both are released.
  ASSERT_EQ(MapDataFile(u"\\dict.bin", false, true, &named, &size), S_OK);
  static_cast<char*>(named->data)[0] = 'D';
  FreeDataFile(named);
  FreeDataFile(r);
  EXPECT_EQ(fileText("dict.bin"), "Dictionary");

  EXPECT_EQ(MapDataFile(u"\\absent.bin", true, false, &r, &size), HRESULT(0x80070002u));
  // The platform's reason, as a failure: an empty file cannot be mapped.
  EXPECT_EQ(MapDataFile(u"\\empty.bin", true, false, &r, &size), HRESULT_FROM_WIN32(1006));
  EXPECT_EQ(r, nullptr);
  plat::faults::setMapViewFails(true);
  EXPECT_TRUE(FAILED(MapDataFile(u"\\dict.bin", true, false, &r, &size)));
  EXPECT_EQ(r, nullptr);
}

TEST_F(DataFileTest, WriteReplacesTheFileOrSkipsIt) {
  scratch.root().write("cache.bin", "old contents");
  // Three bytes over twelve: a tail of the old contents would show if the file were not cut.
  WriteDataFile(u"\\cache.bin", "new", 3);
  EXPECT_EQ(fileText("cache.bin"), "new");
  // There is no result to check; a missing folder is not created.
  WriteDataFile(u"\\no\\such\\folder\\cache.bin", "new", 3);
  EXPECT_FALSE(std::filesystem::exists(scratch.root().path() / "no"));
}

}  // namespace
