/*
 * Tests the logging factory under two root directories: one made for the test, where construction
 * reports an error, and the library's own, where calls are forwarded and leave lines in a log
 * file. The root has to be set before construction. The base fixture supplies the storage, the
 * language data and a plain factory to compare with.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/plat_path.h"
#include "tests/recognizer/ce5/factory/factory_fixture.h"

namespace qtest {
namespace {

constexpr size_t kStartLog = 14, kGetSampleRate = 17;
// Counted from 0 after the table's offset word, as callAt does.
constexpr size_t kLogText = 5;  // the log object's sixth method

class Ce5LogFactoryTest : public Ce5FactoryTest {
 protected:
  void TearDown() override {
    // Runs after a failed assertion too, so the root does not carry over into later tests.
    plat::setRootDirectory("");
    Ce5FactoryTest::TearDown();
  }
};

TEST_F(Ce5LogFactoryTest, MissingLibraryFailsBeforeAnyFactory) {
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "qolm_ce5_nolog";
  std::filesystem::create_directories(empty);
  plat::setRootDirectory(empty.string());
  void* f = allocate();
  EXPECT_EQ(BrokeredLogFactory_Con(f, language.data(), uint32_t(language.size())), 0x81502015u);
  // Construction failed, so the raw storage is freed instead of deleting an object.
  heap_Free(heap, f);
}

// The logging library's class answers the factory's methods, forwards them
// to its inner factory and notes them in the log that StartLog opened.
TEST_F(Ce5LogFactoryTest, LoggedFactoryForwardsAndLogs) {
  plat::setRootDirectory(QOLM_CE5_LIBRARY_DIR);
  const std::filesystem::path file = std::filesystem::path(QOLM_CE5_LIBRARY_DIR) / "ce5_factory_test.log";
  // Removes an earlier run's log, so that the lines found below come from this one.
  std::filesystem::remove(file);
  void* f = allocate();
  ASSERT_EQ(BrokeredLogFactory_Con(f, language.data(), uint32_t(language.size())), 0u);
  EXPECT_STREQ(ooc5::classOf(f)->name, "BrokeredLogFactory");
  const void* logged = &static_cast<Sapi5Factory*>(f)->createIface;

  void* log = nullptr;
  ASSERT_EQ(callAt<QxResult>(logged, kStartLog, u"ce5_factory_test.log", 0u, 10240u, &log), 0u);
  ASSERT_NE(log, nullptr);
  uint32_t hz = 0, plainHz = 0;
  EXPECT_EQ(callAt<QxResult>(logged, kGetSampleRate, &hz), 0u);
  EXPECT_EQ(Sapi5Factory_GetSampleRate(factory, &plainHz), 0u);
  EXPECT_EQ(hz, plainHz);
  EXPECT_EQ(callAt<uint32_t>(log, kLogText, u"a text of the caller's"), 0u);
  // The log goes before the factory that opened it, and the file is read only after both are gone.
  EXPECT_EQ(HeapObject__Delete(objectOf(log)), 0u);
  EXPECT_EQ(HeapObject__Delete(f), 0u);

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  for (const char* line : {"StartLog", "GetSampleRate", "a text of the caller's"})
    EXPECT_NE(text.str().find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace qtest
