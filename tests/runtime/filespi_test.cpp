/*
 * Checks the file stream calls: opening by mode, reading, writing, seeking, size and closing,
 * along with what each reports on failure. Device paths resolve under the fixture's scratch root,
 * so the tests prepare and inspect the same files through the host's own functions. A stream that
 * was opened is closed again before the test ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/qx_filespi.h"
#include "tests/runtime/os_fixture.h"

namespace {

class FilespiTest : public qtest::OsTest {};

TEST_F(FilespiTest, WritesAndReadsAStream) {
  FILE* f = nullptr;
  ASSERT_EQ(filespi_fopen(0, "\\out.bin", "wb", &f), 0u);
  EXPECT_EQ(filespi_fwrite("abcdef", 1, 6, f), 6u);
  // Flushed first, so that the six bytes have left the stream's buffer when the size is asked for.
  EXPECT_EQ(filespi_fflush(f), 0u);
  EXPECT_EQ(filespi_GetFileSize(f), 6u);
  EXPECT_EQ(filespi_fclose(f), 0u);
  EXPECT_TRUE(std::filesystem::exists(scratch.root().path() / "out.bin"));

  ASSERT_EQ(filespi_fopen(0, "\\out.bin", "rb", &f), 0u);
  EXPECT_EQ(filespi_fseek(f, 2, SEEK_SET), 0u);
  EXPECT_EQ(filespi_ftell(f), 2);
  // Zeroed and larger than the four bytes read, so the result ends as a string.
  char buf[8] = {};
  EXPECT_EQ(filespi_fread(buf, 2, 3, f), 2);  // two whole elements of two bytes left
  EXPECT_STREQ(buf, "cdef");
  EXPECT_EQ(filespi_fseek(f, -1, SEEK_SET), qx::result(0x80606104));
  EXPECT_EQ(filespi_fclose(f), 0u);
}

TEST_F(FilespiTest, OpenFailureGivesNullStream) {
  // Starts non-null, so the check shows that a failed open clears it.
  FILE* f = reinterpret_cast<FILE*>(&f);
  EXPECT_EQ(filespi_fopen(0, "\\missing\\x.bin", "rb", &f), qx::result(0x80606003));
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(filespi_fopen(0, nullptr, "rb", &f), qx::result(0x80606003));
}

// A folder, a FIFO (which would block the open for ever) or a device is no
// file, whatever the mode.
TEST_F(FilespiTest, OnlyRegularFilesOpen) {
  scratch.root().write("d/keep.bin", "k");
  ASSERT_EQ(mkfifo((scratch.root().path() / "fifo").c_str(), 0600), 0);
  // Creating a device node needs privileges; a link to an existing one does not.
  ASSERT_EQ(symlink("/dev/null", (scratch.root().path() / "null").c_str()), 0);
  for (const char* name : {"\\d", "\\fifo", "\\null"}) {
    for (const char* mode : {"rb", "wb", "ab", "r+b"}) {
      FILE* f = reinterpret_cast<FILE*>(&f);
      EXPECT_EQ(filespi_fopen(0, name, mode, &f), qx::result(0x80606003)) << name << " " << mode;
      EXPECT_EQ(f, nullptr);
    }
  }
  FILE* f = nullptr;
  EXPECT_EQ(filespi_fopen(0, "\\d\\keep.bin", "q", &f), qx::result(0x80606003));  // no such mode
  ASSERT_EQ(filespi_fopen(0, "\\d\\keep.bin", "a+", &f), 0u);
  EXPECT_EQ(filespi_fwrite("2", 1, 1, f), 1u);
  // C requires a seek between writing and reading on one stream. Append mode put the "2" after the
  // "k" already there, so reading from the start gives both.
  EXPECT_EQ(filespi_fseek(f, 0, SEEK_SET), 0u);
  char buf[4] = {};
  EXPECT_EQ(filespi_fread(buf, 1, 3, f), 2);
  EXPECT_STREQ(buf, "k2");
  EXPECT_EQ(filespi_fclose(f), 0u);
}

TEST_F(FilespiTest, ReadErrorGivesMinusOne) {
  FILE* f = nullptr;
  ASSERT_EQ(filespi_fopen(0, "\\w.bin", "wb", &f), 0u);
  char buf[4];
  EXPECT_EQ(filespi_fread(buf, 1, 4, f), -1);  // a write-only stream
  EXPECT_EQ(filespi_fclose(f), 0u);
}

// The failure value depends on the call: a result word from close, flush and seek, -1 from read
// and tell, 0 elements from write and all bits set for the size.
TEST_F(FilespiTest, NullStreamsAreRefused) {
  char buf[4];
  EXPECT_EQ(filespi_fclose(nullptr), qx::result(0x80606103));
  EXPECT_EQ(filespi_fflush(nullptr), qx::result(0x80604010));
  EXPECT_EQ(filespi_fread(buf, 1, 4, nullptr), -1);
  EXPECT_EQ(filespi_fwrite(buf, 1, 4, nullptr), 0u);
  EXPECT_EQ(filespi_fseek(nullptr, 0, SEEK_SET), qx::result(0x80606104));
  EXPECT_EQ(filespi_ftell(nullptr), -1);
  EXPECT_EQ(filespi_GetFileSize(nullptr), 0xFFFFFFFFu);
}

TEST_F(FilespiTest, RenameAndRemoveLeaveFilesAlone) {
  auto file = scratch.root().write("keep.bin", "k");
  // Remove and rename both return 0 yet leave the disk as it was, so a caller cannot take that 0
  // to mean that the file is gone or has moved.
  EXPECT_EQ(filespi_remove("\\keep.bin"), 0u);
  EXPECT_EQ(filespi_rename("\\keep.bin", "\\other.bin"), 0u);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(scratch.root().path() / "other.bin"));
}

}  // namespace
