#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/plat_faults.h"
#include "platform/plat_registry.h"
#include "runtime/qx_crt.h"
#include "tests/runtime/os_fixture.h"

#if !QX_EDITION_CE5

namespace {

constexpr char16_t kEnv[] = u"SOFTWARE\\Halvorin\\Environment";

class CrtShimsTest : public qtest::OsTest {};

// The key comes first and the element second; swapped, the sign would turn and the search would go
// the wrong way. Subtracting cannot overflow with the small numbers used here.
int compareInts(const void* key, const void* element) {
  return *static_cast<const int*>(key) - *static_cast<const int*>(element);
}

TEST_F(CrtShimsTest, BsearchFindsEveryElementAndNothingElse) {
  const int values[] = {1, 3, 5, 7, 9, 11, 13};
  for (size_t n = 0; n <= 7; ++n) {
    for (int key = 0; key <= 14; ++key) {
      auto* hit = static_cast<const int*>(wce_bsearch(&key, values, n, sizeof(int), compareInts));
      // The element at index i is 2i + 1, so an odd key belongs at key / 2. Key 7 has index 3 and
      // is found once n is 4 or more; even keys are never there.
      bool present = key % 2 == 1 && size_t(key / 2) < n;
      if (present) {
        ASSERT_NE(hit, nullptr) << "n=" << n << " key=" << key;
        EXPECT_EQ(*hit, key);
      } else {
        EXPECT_EQ(hit, nullptr) << "n=" << n << " key=" << key;
      }
    }
  }
}

TEST_F(CrtShimsTest, GetenvReadsStringValues) {
  ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, kEnv, u"QOLM_DATA", u"\\Windows\\data"), 0u);
  ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, kEnv, u"EMPTY", u""), 0u);
  ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, kEnv, u"CAFE", u"caf\u00e9 \u20ac"), 0u);
  EXPECT_STREQ(qx::getenv("QOLM_DATA"), "\\Windows\\data");
  // Value names match without regard to case.
  EXPECT_STREQ(qx::getenv("qolm_data"), "\\Windows\\data");
  EXPECT_STREQ(qx::getenv("EMPTY"), "");
  EXPECT_STREQ(qx::getenv("CAFE"), "caf\xE9 \x80");  // the ANSI code page
}

TEST_F(CrtShimsTest, GetenvGivesNullForWhatIsNoString) {
  // Must come before the seeding below, which creates the key.
  EXPECT_EQ(qx::getenv("ANY"), nullptr);  // no key at all
  ASSERT_EQ(plat::registrySeedDword(plat::kHkeyLocalMachine, kEnv, u"NUMBER", 5), 0u);
  EXPECT_EQ(qx::getenv("NUMBER"), nullptr);
  EXPECT_EQ(qx::getenv("MISSING"), nullptr);
  EXPECT_EQ(qx::getenv(nullptr), nullptr);
  // 1024 characters and a terminator would need 1025 places.
  std::string longName(1024, 'N');  // no room for its terminator
  EXPECT_EQ(qx::getenv(longName.c_str()), nullptr);
}

TEST_F(CrtShimsTest, GetenvReadsAValueWithoutTerminator) {
  const char16_t text[] = {u'a', u'b', u'c'};
  // The size covers the three characters alone, so the reader has to end the string itself.
  ASSERT_EQ(plat::registrySeed(plat::kHkeyLocalMachine, kEnv, u"BARE", plat::kRegSz, text, sizeof text), 0u);
  EXPECT_STREQ(qx::getenv("BARE"), "abc");
  const unsigned char odd[] = {'x', 0, 'y'};  // a trailing half unit is no character
  ASSERT_EQ(plat::registrySeed(plat::kHkeyLocalMachine, kEnv, u"ODD", plat::kRegSz, odd, sizeof odd), 0u);
  EXPECT_STREQ(qx::getenv("ODD"), "x");
}

TEST_F(CrtShimsTest, GetenvRefusesValuesLongerThanItsResult) {
  // With the terminator these are 1024 characters, the longest result that fits; one more gives
  // null rather than a cut string.
  std::u16string fits(1023, u'x');
  std::u16string tooLong(1024, u'y');  // 2048 bytes stored, one byte too many with the terminator
  std::u16string huge(4000, u'z');
  plat::registrySeedString(plat::kHkeyLocalMachine, kEnv, u"FITS", fits);
  plat::registrySeedString(plat::kHkeyLocalMachine, kEnv, u"LONG", tooLong);
  plat::registrySeedString(plat::kHkeyLocalMachine, kEnv, u"HUGE", huge);
  ASSERT_NE(qx::getenv("FITS"), nullptr);
  EXPECT_EQ(std::string(qx::getenv("FITS")), std::string(1023, 'x'));
  EXPECT_EQ(qx::getenv("LONG"), nullptr);
  EXPECT_EQ(qx::getenv("HUGE"), nullptr);
}

TEST_F(CrtShimsTest, GetenvLeavesTheHostEnvironmentAlone) {
  ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, kEnv, u"HOME", u"\\device"), 0u);
  EXPECT_STREQ(qx::getenv("HOME"), "\\device");
  // The host may have no HOME, so null passes too; what counts is that the seeded value did not
  // reach the process environment.
  const char* host = std::getenv("HOME");
  EXPECT_TRUE(host == nullptr || std::string(host) != "\\device");
}

TEST_F(CrtShimsTest, WremoveDeletesFilesOnly) {
  auto file = scratch.root().write("data/gone.bin", "x");
  // Returns 0 for a removed file and 1 for a failure: a file already gone, a folder or a null
  // name.
  EXPECT_EQ(wce__wremove(u"\\data\\gone.bin"), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(wce__wremove(u"\\data\\gone.bin"), 1);
  EXPECT_EQ(wce__wremove(u"\\data"), 1);
  EXPECT_TRUE(std::filesystem::exists(file.parent_path()));
  EXPECT_EQ(wce__wremove(nullptr), 1);
}

TEST_F(CrtShimsTest, ClockIsTheTickCount) {
  uint32_t tick = 123456;
  plat::faults::setClock(&tick, nullptr);
  EXPECT_EQ(wce_clock(), 123456u);
}

}  // namespace

#endif
