/*
 * Checks that data named in the broker's configuration can be opened, mapped, unmapped and closed,
 * both as a mapped file and as a stream. The fixture writes a 20-byte file and a configuration
 * that names it in several ways, along with entries that cannot be opened. The map helper runs the
 * whole sequence for one name and range and returns the bytes or the error as text, so most tests
 * are plain string comparisons.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/runtime/broker_fixture.h"

namespace {

class BrokerDataTest : public qtest::BrokerTest {
 protected:
  void SetUp() override {
    BrokerTest::SetUp();
    dir.write("voice.bin", kBytes);
    ASSERT_EQ(open("[Modules]\n"
                   "voice/mapped=voice.bin,DATAMMAP\n"
                   "voice/stream=voice.bin,DATAFILE\n"
                   "voice/absolute=" + windowsPath(dir.path() / "voice.bin") + ",DATAMMAP\n"
                   "voice/library=voice.dll,VOICEDATA\n"
                   "voice/missing=none.bin,DATAMMAP\n"
                   "voice/nokind=voice.bin\n"),
              0u);
  }

  // The bytes mapped at offset/size, or "error <word>".
  std::string map(const char* name, uint32_t offset, uint32_t size) {
    DataObject* data = nullptr;
    QxResult r = brk_DataOpen(object, name, &data);
    if (r != 0) return "error " + std::to_string(r);
    // A marker that is not null, so the check on failure shows that a failed map sets the pointer
    // to null.
    void* p = reinterpret_cast<void*>(this);
    r = brk_DataMap(object, data, offset, size, &p);
    std::string out;
    if (r == 0) {
      // Size 0 means up to the end of the data: offset 10 of the 20 bytes gives 10.
      out.assign(static_cast<const char*>(p), size ? size : kBytes.size() - offset);
      EXPECT_EQ(brk_DataUnmap(object, data, p), 0u);
    } else {
      EXPECT_EQ(p, nullptr);
      out = "error " + std::to_string(r);
    }
    // The data object is open even if the mapping failed, so it is closed on both paths.
    EXPECT_EQ(brk_DataClose(object, data), 0u);
    return out;
  }
  static std::string error(QxResult r) { return "error " + std::to_string(r); }

  // No byte occurs twice, so a wrong offset shows in the result.
  inline static const std::string kBytes = "0123456789abcdefghij";
};

TEST_F(BrokerDataTest, DataInTheConfigurationDirectoryOpensOnTheSecondAttempt) {
  for (const char* name : {"voice/mapped", "voice/stream", "voice/absolute"}) {
    EXPECT_EQ(map(name, 0, 0), kBytes) << name;
    EXPECT_EQ(map(name, 10, 0), "abcdefghij") << name;
    EXPECT_EQ(map(name, 4, 3), "456") << name;
    // This range ends exactly at byte 20, the last end that is allowed.
    EXPECT_EQ(map(name, 15, 5), "fghij") << name;
  }
}

// A relative name is not looked for in the directory the process started in:
// a same-named file there does not stand in for the configured one.
TEST_F(BrokerDataTest, RelativeNamesIgnoreTheCurrentDirectory) {
  qtest::TempDir elsewhere;
  elsewhere.write("voice.bin", "planted");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  const std::string mapped = map("voice/mapped", 0, 0);
  const std::string streamed = map("voice/stream", 0, 0);
  // The current directory belongs to the whole process, so it is put back before the checks and
  // before the temporary directory goes away.
  std::filesystem::current_path(before);
  EXPECT_EQ(mapped, kBytes);
  EXPECT_EQ(streamed, kBytes);
}

TEST_F(BrokerDataTest, RangeBeyondTheDataFailsInsteadOfMappingPastIt) {
  // The view would be clipped to 5 bytes, but the caller asked for 6.
  EXPECT_EQ(map("voice/mapped", 15, 6), error(qx::result(0x8150200F)));
  EXPECT_EQ(map("voice/stream", 15, 6), error(qx::result(0x80606004)));  // a short read
  EXPECT_EQ(map("voice/mapped", 20, 1), error(qx::result(0x8060600F)));
  EXPECT_EQ(map("voice/stream", 21, 0), error(qx::result(0x8060600F)));
  // In 32 bits 0xFFFFFFF0 + 0x20 wraps round to 0x10, which would look like an end inside the 20
  // bytes; the range must be refused all the same.
  EXPECT_EQ(map("voice/mapped", 0xFFFFFFF0u, 0x20), error(qx::result(0x8060600F)));
}

TEST_F(BrokerDataTest, OpenFailures) {
  EXPECT_EQ(map("voice/unknown", 0, 0), error(qx::result(0x81502014)));
  // An entry without a second value gives the same error as a name that is not configured.
  EXPECT_EQ(map("voice/nokind", 0, 0), error(qx::result(0x81502014)));
  EXPECT_EQ(map("voice/missing", 0, 0), error(qx::result(0x80606004)));
  EXPECT_EQ(map("voice/library", 0, 0), error(qx::result(0x80606001)));  // refused by the data-object family
  // Unlike brk_ClassOpen, a failed brk_DataOpen overwrites the output, here a marker address, with
  // null.
  DataObject* data = reinterpret_cast<DataObject*>(this);
  EXPECT_EQ(brk_DataOpen(object, "voice/missing", &data), qx::result(0x80606004));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(brk_DataMapEx(object, nullptr, 0, nullptr, nullptr), 0u);
}

}  // namespace
