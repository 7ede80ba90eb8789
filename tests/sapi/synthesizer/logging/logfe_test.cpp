#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sapi/synthesizer/logging/logfe.h"
#include "tests/sapi/synthesizer/synth_fixture.h"

namespace {

class LogfeTest : public qtest::SynthTest {
 protected:
  // Closes the logger before its class, and both before the base fixture's own teardown. Either
  // may be null, since a missing component or a false tag gives no object and still succeeds.
  void TearDown() override {
    if (logger) {
      EXPECT_EQ(logfe_ObjClose(logger), 0u);
    }
    if (logClass) {
      EXPECT_EQ(logfe_ClassClose(logClass), 0u);
    }
    SynthTest::TearDown();
  }

  static std::string component() { return windowsPath(QOLM_LOGGING_COMPONENT); }

  // A configuration with the stand-in logging component and its tags.
  QxResult openWith(const std::string& tags) {
    std::string lines = "logging=" + component() + ",logging_GetInterface\n";
    std::istringstream in(tags);
    // One line of the argument becomes one tag line: "LOG.DIAGNOSTIC,false" turns into
    // "tag@logging=LOG.DIAGNOSTIC,false".
    for (std::string t; std::getline(in, t);) lines += "tag@logging=" + t + "\n";
    QxResult r = openBroker(lines);
    // The class is opened only on a working broker, and the first failure is the one returned.
    if (r == 0) r = logfe_ClassOpen(heap, lockClass, broker, &logClass);
    return r;
  }
  std::string logDir() const { return windowsPath(dir.path().string()); }
  // Returns the whole file, or an empty string when it does not exist.
  std::string logText() const {
    std::ifstream f(dir.path() / "LOG.DIAGNOSTIC.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  LogClass* logClass = nullptr;
  Logger* logger = nullptr;
};

// Without a component, opening the class succeeds with a null class, and that null passes through
// ObjOpen and OutText with result 0. Callers can therefore log without checking first. A null
// output pointer is still an error.
TEST_F(LogfeTest, NoLoggingComponentMeansNoLogger) {
  ASSERT_EQ(openBroker("xcoder=x.dll,xcoder_GetInterface\n"), 0u);
  ASSERT_EQ(logfe_ClassOpen(heap, lockClass, broker, &logClass), 0u);
  EXPECT_EQ(logClass, nullptr);
  EXPECT_EQ(logfe_ObjOpen(logClass, "LOG.DIAGNOSTIC", &logger), 0u);
  EXPECT_EQ(logger, nullptr);
  EXPECT_EQ(logfe_OutText(logger, "TLSAPI5", 3, 0, "nothing %d", 1), 0u);
  EXPECT_EQ(logfe_ObjOpen(logClass, "LOG.DIAGNOSTIC", nullptr), qx::result(0x84B02006));
  EXPECT_EQ(logfe_ClassOpen(heap, lockClass, broker, nullptr), qx::result(0x84B02007));
}

TEST_F(LogfeTest, TheNamesTagDecides) {
  ASSERT_EQ(openWith("LOG.DIAGNOSTIC,false\n"), 0u);
  ASSERT_NE(logClass, nullptr);
  // A tag set to false is a valid answer, success with no logger, whereas a name without a tag is
  // an error.
  EXPECT_EQ(logfe_ObjOpen(logClass, "LOG.DIAGNOSTIC", &logger), 0u);
  EXPECT_EQ(logger, nullptr);
  EXPECT_EQ(logfe_ObjOpen(logClass, "LOG.OTHER", &logger), qx::result(0x84B00003));  // no tag at all
}

TEST_F(LogfeTest, FileOutputByMimeTypeAndLevel) {
  struct Case {
    const char* mime;
    bool xml;
  };
  // Only "text/xml" selects XML lines. "text/plain+xml" gives plain text although it contains the
  // letters xml, and so does leaving the tag out.
  for (const Case c : {Case{"text/xml", true}, Case{"text/plain+xml", false}, Case{"", false}}) {
    SCOPED_TRACE(c.mime);
    // The whole file is compared below, so a line left by the previous case would break the match.
    std::filesystem::remove(dir.path() / "LOG.DIAGNOSTIC.log");
    std::string tags = "LOG.DIAGNOSTIC,true\nLOG.DIAGNOSTIC.LEVEL,3\nLOG.DIAGNOSTIC.MODULE.4,true\n"
                       "LOG.DIAGNOSTIC.DIR," + logDir() + "\n";
    if (*c.mime) tags += std::string("LOG.DIAGNOSTIC.FILEMIMETYPE,") + c.mime + "\n";
    ASSERT_EQ(openWith(tags), 0u);
    ASSERT_EQ(logfe_ObjOpen(logClass, "LOG.DIAGNOSTIC", &logger), 0u);
    ASSERT_NE(logger, nullptr);
    // The level tag is 3, so a line at level 3 is written, while the one at level 5 is dropped and
    // still answers 0.
    EXPECT_EQ(logfe_OutText(logger, "TLSAPI5", 3, 0, "Speak : %s", "Begin"), 0u);
    EXPECT_EQ(logfe_OutText(logger, "TTSEG", 5, 0, "a text dump"), 0u);  // above the level
    EXPECT_EQ(logfe_OutText(logger, nullptr, 3, 0, "x"), qx::result(0x84B02006));
    // Everything is closed inside the loop, so the file is read after its logger has gone and the
    // next case can open a new configuration. The pointers are cleared so that TearDown does not
    // close them again.
    EXPECT_EQ(logfe_ObjClose(logger), 0u);
    logger = nullptr;
    EXPECT_EQ(logfe_ClassClose(logClass), 0u);
    logClass = nullptr;
    EXPECT_EQ(brk_ObjClose(broker), 0u);
    EXPECT_EQ(brk_ClassClose(brokerClass), 0u);
    broker = nullptr;
    brokerClass = nullptr;
    const std::string text = logText();
    EXPECT_EQ(text.find("a text dump"), std::string::npos);
    if (c.xml) {
      EXPECT_EQ(text, "<line module=\"TLSAPI5\" level=\"3\">Speak : Begin</line>\n");
    } else {
      EXPECT_EQ(text, "TLSAPI5 3: Speak : Begin\n");
    }
  }
}

TEST_F(LogfeTest, StandardOutput) {
  // No level tag is given, and the default lets level 1 through but not level 2.
  ASSERT_EQ(openWith("LOG.DIAGNOSTIC,true\nLOG.DIAGNOSTIC.TOSTDOUT,true\n"), 0u);
  ASSERT_EQ(logfe_ObjOpen(logClass, "LOG.DIAGNOSTIC", &logger), 0u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(logfe_OutText(logger, "TTSEG", 1, 0, "%d sentences", 2), 0u);
  EXPECT_EQ(logfe_OutText(logger, "TTSEG", 2, 0, "not at level 1"), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TTSEG 1: 2 sentences\n");
}

TEST_F(LogfeTest, LibraryBackEnd) {
  const std::string folder = windowsPath(std::filesystem::path(QOLM_LOGGING_COMPONENT).parent_path().string());
  LogBackEnd* backEnd = nullptr;
  // The loader takes a folder and finds the library in it itself; the test's temporary folder has
  // none.
  EXPECT_NE(logfe_LoadBackEnd(heap, lockClass, logDir().c_str(), &backEnd), 0u);  // no library there
  ASSERT_EQ(logfe_LoadBackEnd(heap, lockClass, folder.c_str(), &backEnd), 0u);
  void* instance = nullptr;
  // The instance's name also names its file, BE.log in the directory set below.
  ASSERT_EQ(logfe_BackEndObjOpen(backEnd, "BE", &instance), 0u);
  LogFileParams params{};
  std::snprintf(params.directory, sizeof params.directory, "%s", logDir().c_str());
  // One mebibyte, far more than the single line written here, so the size limit plays no part.
  params.maxBytes = 1 << 20;
  EXPECT_EQ(logfe_BackEndSetOutput(backEnd, instance, kLogOutputPlain, &params), 0u);
  EXPECT_EQ(logfe_BackEndSetLevel(backEnd, instance, 4), 0u);
  uint32_t level = 0, type = 0;
  EXPECT_EQ(logfe_BackEndGetLevel(backEnd, instance, &level), 0u);
  EXPECT_EQ(level, 4u);
  EXPECT_EQ(logfe_BackEndGetOutputType(backEnd, instance, &type), 0u);
  EXPECT_EQ(type, uint32_t(kLogOutputPlain));
  EXPECT_EQ(logfe_BackEndEnable(backEnd, instance), 0u);
  EXPECT_EQ(logfe_BackEndOutText(backEnd, instance, "TTSEG", 4, "through the back end"), 0u);
  EXPECT_EQ(logfe_BackEndOutText(backEnd, instance, nullptr, 4, "x"), qx::result(0x84B02006));
  EXPECT_EQ(logfe_BackEndGetLevel(backEnd, instance, nullptr), qx::result(0x84B02006));
  EXPECT_EQ(logfe_BackEndDisable(backEnd, instance), 0u);
  EXPECT_EQ(logfe_BackEndObjClose(backEnd, instance), 0u);
  EXPECT_EQ(logfe_UnloadBackEnd(backEnd), 0u);
  // Read after the instance is closed and the library unloaded.
  std::ifstream f(dir.path() / "BE.log");
  std::string line;
  std::getline(f, line);
  EXPECT_EQ(line, "TTSEG 4: through the back end");
  // A missing back end answers 0 and does nothing.
  EXPECT_EQ(logfe_BackEndOutText(nullptr, instance, "TTSEG", 4, "x"), 0u);
}

}  // namespace
