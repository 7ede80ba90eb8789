/*
 * Opens named files as a stream or as a mapping, maps ranges of them, and gives the ranges and the
 * objects back. The main file holds bytes equal to their index, so the byte found at a place tells
 * which offset was really used. The two kinds differ at the end of a file and on an empty one, and
 * the tests fix the answers of both. Later tests provoke failures by odd files, faults set in the
 * platform layer and null arguments.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/plat_faults.h"
#include "runtime/qx_osspi_data.h"
#include "tests/runtime/os_fixture.h"

namespace {

// A 100-byte file whose byte i is i, at \x\a.bin under the scratch root.
class DataTest : public qtest::OsTest {
 protected:
  void SetUp() override {
    OsTest::SetUp();
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += char(i);
    scratch.root().write("x/a.bin", bytes);
    // Has no bytes, so it separates the kinds: a stream opens it, a mapping does not.
    scratch.root().write("x/empty.bin", "");
  }
  // A failed open is reported under its name but does not stop the test, so callers check the
  // result for null before they use it.
  DataObject* open(const char* name) {
    DataObject* d = nullptr;
    EXPECT_EQ(osspi_DataOpen(resource, name, &d), 0u) << name;
    return d;
  }
};

TEST_F(DataTest, PrefixSelectsTheKind) {
  struct Case {
    const char* name;
    uint32_t kind;
  } cases[] = {{"DATA.FILE:\\x\\a.bin", kDataKindStream},
               {"\\x\\a.bin", kDataKindMapped},
               {"DATA.MMAP:\\x\\a.bin", kDataKindMapped},
               {"\\x\\DATA.FILE:a.bin", kDataKindStream}};  // found anywhere and cut out
  // With the prefix cut out, the last row leads to the same \x\a.bin as the others. A name without
  // a prefix is opened as a mapping.
  for (const Case& c : cases) {
    DataObject* d = open(c.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, c.kind) << c.name;
    EXPECT_EQ(osspi_DataClose(d), 0u);
  }
}

TEST_F(DataTest, MapsFromAnOffsetToTheEnd) {
  for (const char* name : {"DATA.FILE:\\x\\a.bin", "\\x\\a.bin"}) {
    DataObject* d = open(name);
    ASSERT_NE(d, nullptr);
    // A size of 0 asks for the rest of the file: 100 - 10 gives 90 bytes, and the one at index 89
    // is 10 + 89 = 99.
    uint32_t size = 0;
    void* p = nullptr;
    ASSERT_EQ(osspi_DataMap(d, 10, &size, &p), 0u) << name;
    EXPECT_EQ(size, 90u);
    EXPECT_EQ(static_cast<unsigned char*>(p)[0], 10);
    EXPECT_EQ(static_cast<unsigned char*>(p)[89], 99);
    EXPECT_EQ(osspi_DataUnmap(d, p), 0u);
    // Any other size is a request for that many bytes: 5 from offset 20 end with byte 24.
    size = 5;
    ASSERT_EQ(osspi_DataMap(d, 20, &size, &p), 0u);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(static_cast<unsigned char*>(p)[4], 24);
    EXPECT_EQ(osspi_DataUnmap(d, p), 0u);
    EXPECT_EQ(osspi_DataClose(d), 0u);
  }
}

TEST_F(DataTest, MappedSizeIsClippedAtTheEnd) {
  DataObject* d = open("\\x\\a.bin");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->size, 100u);
  // Only 20 bytes follow offset 80, so the request for 50 succeeds and size is lowered to 20.
  uint32_t size = 50;
  void* p = nullptr;
  ASSERT_EQ(osspi_DataMap(d, 80, &size, &p), 0u);
  EXPECT_EQ(size, 20u);
  size = 0;
  // An offset equal to the file size leaves nothing to map and is refused, while a stream accepts
  // it and gives an empty buffer.
  EXPECT_EQ(osspi_DataMap(d, 100, &size, &p), qx::result(0x8060600F));
  EXPECT_EQ(osspi_DataMap(d, 0xFFFFFFFFu, &size, &p), qx::result(0x8060600F));
  EXPECT_EQ(osspi_DataClose(d), 0u);
}

TEST_F(DataTest, StreamReadsFailCleanlyPastTheEnd) {
  DataObject* d = open("DATA.FILE:\\x\\a.bin");
  ASSERT_NE(d, nullptr);
  uint32_t size = 0;
  void* p = nullptr;
  // Offset 100 is the end and still accepted further down; 101 is the first one past it.
  EXPECT_EQ(osspi_DataMap(d, 101, &size, &p), qx::result(0x8060600F));
  EXPECT_EQ(osspi_DataMap(d, 0xFFFFFFF0u, &size, &p), qx::result(0x8060600F));
  // Only 10 bytes follow offset 90. A stream does not lower the request as a mapping does, but
  // fails.
  size = 20;
  EXPECT_EQ(osspi_DataMap(d, 90, &size, &p), qx::result(0x80606004));  // a short read
  size = 0;
  ASSERT_EQ(osspi_DataMap(d, 100, &size, &p), 0u);  // nothing left: an empty buffer
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(osspi_DataUnmap(d, p), 0u);
  EXPECT_EQ(osspi_DataClose(d), 0u);
}

TEST_F(DataTest, EmptyFileIsReadButNotMapped) {
  DataObject* d = nullptr;
  // A mapping cannot cover zero bytes, so the refusal comes at the open and not at a later map
  // call.
  EXPECT_EQ(osspi_DataOpen(resource, "\\x\\empty.bin", &d), qx::result(0x80606004));
  EXPECT_EQ(d, nullptr);
  d = open("DATA.FILE:\\x\\empty.bin");
  ASSERT_NE(d, nullptr);
  uint32_t size = 0;
  void* p = nullptr;
  ASSERT_EQ(osspi_DataMap(d, 0, &size, &p), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(osspi_DataUnmap(d, p), 0u);
  EXPECT_EQ(osspi_DataClose(d), 0u);
}

TEST_F(DataTest, OpenFailures) {
  // Opening a fifo for reading normally blocks until a writer appears, so the two fifo rows would
  // hang if the open waited.
  ASSERT_EQ(mkfifo((scratch.root().path() / "x/fifo").c_str(), 0600), 0);
  // With this fault set, the open fails although the file is there. It is cleared before the table
  // so that the rows fail for their own reasons.
  plat::faults::setMapViewFails(true);
  DataObject* mapFails = nullptr;
  EXPECT_EQ(osspi_DataOpen(resource, "\\x\\a.bin", &mapFails), qx::result(0x80606004));
  plat::faults::setMapViewFails(false);
  struct Case {
    const char* name;
    QxResult word;
  } cases[] = {
      {"DATA.FILE:\\x\\missing.bin", qx::result(0x80606003)},
      {"\\x\\missing.bin", qx::result(0x80606004)},
      {"\\x", qx::result(0x80606004)},  // a folder
      {"DATA.FILE:\\x", qx::result(0x80606003)},
      {"\\x\\fifo", qx::result(0x80606004)},  // refused without waiting for a writer
      {"DATA.FILE:\\x\\fifo", qx::result(0x80606003)},
      {"DATA.DYNMOD:lib.dll", qx::result(0x80606007)},
      {"DATA.DYNMOD:lib.dll@Entry", qx::result(0x80606001)},
      {"DATA.MEMORY:1234", qx::result(0x80606001)},
      {"DATA.MEMFILE:x", qx::result(0x80606001)},
      {"DATA.USER:x", qx::result(0x80606001)},
      {nullptr, qx::result(0x80606006)},
  };
  for (const Case& c : cases) {
    // Starts out non-null, so the null seen after the call must have been written by the failing
    // open.
    DataObject* d = reinterpret_cast<DataObject*>(&d);
    EXPECT_EQ(osspi_DataOpen(resource, c.name, &d), c.word) << (c.name ? c.name : "null");
    EXPECT_EQ(d, nullptr);
  }
  EXPECT_EQ(osspi_DataOpen(resource, "\\x\\a.bin", nullptr), qx::result(0x80606006));
}

// A writer that asks for the file exclusively is kept out while it is mapped
// (truncating a mapped file would kill the reader).
TEST_F(DataTest, AMappedFileIsHeldShared) {
  DataObject* d = open("\\x\\a.bin");
  ASSERT_NE(d, nullptr);
  int writer = ::open((scratch.root().path() / "x/a.bin").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // flock locks belong to the open file description, so this separate open conflicts with the
  // object's lock even within one process.
  EXPECT_NE(flock(writer, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(osspi_DataClose(d), 0u);
  // The close gives up the shared lock, so the same attempt now succeeds.
  EXPECT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
  ::close(writer);
}

TEST_F(DataTest, OutOfMemory) {
  DataObject* d = nullptr;
  plat::faults::failAllocation(1);
  EXPECT_EQ(osspi_DataOpen(resource, "\\x\\a.bin", &d), qx::result(0x8060600A));
  d = open("DATA.FILE:\\x\\a.bin");
  ASSERT_NE(d, nullptr);
  uint32_t size = 0;
  void* p = nullptr;
  // Mapping from a stream needs memory for the bytes it reads, so this call can run out as well.
  // The object can still be closed afterwards.
  plat::faults::failAllocation(1);
  EXPECT_EQ(osspi_DataMap(d, 0, &size, &p), qx::result(0x8060600A));
  EXPECT_EQ(osspi_DataClose(d), 0u);
}

TEST_F(DataTest, RefusesNullArguments) {
  DataObject* d = open("\\x\\a.bin");
  ASSERT_NE(d, nullptr);
  uint32_t size = 0;
  void* p = nullptr;
  EXPECT_EQ(osspi_DataMap(nullptr, 0, &size, &p), qx::result(0x80606007));
  EXPECT_EQ(osspi_DataMap(d, 0, nullptr, &p), qx::result(0x80606007));
  EXPECT_EQ(osspi_DataUnmap(d, nullptr), qx::result(0x80606007));
  EXPECT_EQ(osspi_DataUnmap(nullptr, &size), qx::result(0x80606007));
  EXPECT_EQ(osspi_DataClose(nullptr), qx::result(0x80606007));
  EXPECT_EQ(osspi_DataClose(d), 0u);
}

}  // namespace
