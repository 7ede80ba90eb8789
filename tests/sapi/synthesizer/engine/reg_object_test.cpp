// The server's read-only registry keys: a value's text by its exact name,
// within the edition's bound on a value's data (CE 6: 1024 bytes, CE 5:
// 512), and nothing for other types, other names or a key that is not there.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_debug.h"
#include "platform/plat_installroot.h"
#include "platform/plat_registry.h"
#include "runtime/qx_edition.h"
#include "sapi/synthesizer/engine/tts_reg_object.h"
#include "tests/support/test_support.h"

namespace {

constexpr char16_t kKey[] = u"SOFTWARE\\Halvorin\\TTS\\SAPI5\\INSTALL\\ENU";

class RegObjectTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    plat::useInstallRoot(dir.path().string());
  }
  void TearDown() override {
    plat::useInstallRoot("");
    PlatformTest::TearDown();
  }
  qtest::TempDir dir;
};

TEST_F(RegObjectTest, AValuesTextIsReadWithinTheEditionsDataBound) {
  const size_t bound = qx::kCe5 ? 512 : 1024;  // bytes, the terminator included
  const std::u16string fits(bound / 2 - 1, u'a');
  const std::u16string over(bound / 2, u'b');
  plat::registrySeedString(plat::kHkeyLocalMachine, kKey, u"Fits", fits);
  plat::registrySeedString(plat::kHkeyLocalMachine, kKey, u"Over", over);
  plat::registrySeedString(plat::kHkeyLocalMachine, kKey, u"MaxVolume", u"100");
  plat::registrySeedDword(plat::kHkeyLocalMachine, kKey, u"Number", 7);
  tts::CTtsRegObject key(tts::CTtsRegObject::kLocalMachine, kKey);
  ASSERT_TRUE(key.isOpen());
  struct Case {
    const char16_t* name;
    int found;
    std::u16string text;
  };
  const Case cases[] = {
      {u"Fits", 1, fits},    {u"MaxVolume", 1, u"100"}, {u"Over", 0, u""},
      {u"maxvolume", 0, u""}, {u"Number", 0, u""},      {u"Missing", 0, u""},
  };
  for (const Case& c : cases) {
    std::u16string text;
    EXPECT_EQ(key.GetValue(c.name, &text), c.found) << plat::utf16ToUtf8(c.name);
    if (c.found) {
      EXPECT_EQ(text, c.text);
    }
  }
  tts::CTtsRegObject missing(tts::CTtsRegObject::kLocalMachine, u"SOFTWARE\\Halvorin\\Nothing");
  std::u16string text;
  EXPECT_FALSE(missing.isOpen());
  EXPECT_EQ(missing.GetValue(u"MaxVolume", &text), 0);
  EXPECT_EQ(tts::CTtsRegObject(99, kKey).GetValue(u"MaxVolume", &text), 0) << "an unknown root";
}

}  // namespace
