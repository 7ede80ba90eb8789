#pragma once
// For the speech tools' tests: an installation folder for --root with the
// mock engines' tokens in its registry and the mock classes offered in
// process, so that the tools run end to end against them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/com_activation.h"
#include "platform/plat_installroot.h"
#include "tests/platform/sapi/sapi_fixture.h"
#include "tests/support/test_support.h"

namespace qtest {

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mock::MockSrEngine::nextScript = mock::SrScript{};
    ASSERT_EQ(mock::MockSrEngine::registerClass(&srCookie_), S_OK);
    ASSERT_EQ(mock::MockTtsEngine::registerClass(&ttsCookie_), S_OK);
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(empty);
    plat::useInstallRoot(root.string());
    writeMockTokens();
    plat::useInstallRoot("");
  }
  void TearDown() override {
    plat::useInstallRoot("");
    CoRevokeClassObject(srCookie_);
    CoRevokeClassObject(ttsCookie_);
    CoFreeUnusedLibraries();
  }

  TempDir dir;
  const std::filesystem::path root = dir.path() / "root";    // the mock engines installed
  const std::filesystem::path empty = dir.path() / "empty";  // nothing installed
  DebugCapture debug;

 private:
  uint32_t srCookie_ = 0, ttsCookie_ = 0;
};

}  // namespace qtest
