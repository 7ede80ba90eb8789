#pragma once
// A scratch platform with the test COM server (testcom/testcom.h) copied in
// as \Windows\qolm_testcom.dll, the platform's debug output captured, and
// COM left with no server loaded at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/com_activation.h"
#include "platform/com/com_guid.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_faults.h"
#include "platform/plat_registry.h"
#include "tests/platform/com/testcom/testcom.h"
#include "tests/support/test_support.h"

namespace qtest {

inline constexpr char16_t kTestComName[] = u"\\Windows\\qolm_testcom.dll";

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::faults::reset();
    std::filesystem::create_directories(scratch.root().path() / "Windows");
    std::filesystem::copy_file(QOLM_TESTCOM_LIBRARY, scratch.root().path() / "Windows" / "libqolm_testcom.so");
    taskBlocks = com::taskMemoryBlocks();
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    EXPECT_EQ(com::loadedServers(), 0u) << "a test left an object of the server alive";
    EXPECT_EQ(com::taskMemoryBlocks(), taskBlocks) << "task memory that no one freed";
    plat::faults::reset();
  }
  // The class key that the server's own registration does not write.
  void seedClassKey(const CLSID& clsid, const char16_t* server = kTestComName) {
    ASSERT_EQ(plat::registrySeedString(plat::kHkeyClassesRoot, (com::classKeyPath(clsid) + u"\\InprocServer32").c_str(),
                                       nullptr, server),
              0u);
  }
  // Whether the key exists under HKEY_CLASSES_ROOT.
  static bool hasKey(const std::u16string& path) {
    plat::RegKey k = nullptr;
    if (plat::regOpenKey(plat::kHkeyClassesRoot, path.c_str(), &k) != 0) return false;
    plat::regCloseKey(k);
    return true;
  }
  // The default (or named) string value of a key under HKEY_CLASSES_ROOT.
  static std::u16string value(const std::u16string& path, const char16_t* name = nullptr) {
    plat::RegKey k = nullptr;
    std::u16string text;
    if (plat::regOpenKey(plat::kHkeyClassesRoot, path.c_str(), &k) == 0) {
      plat::regGetString(k, name, &text);
      plat::regCloseKey(k);
    }
    return text;
  }
  // The lines the server wrote ("testcom: ...") since the last call.
  std::string serverLines() {
    std::string all = debug.utf8(), lines;
    debug.clear();
    for (size_t at = all.find("testcom: "); at != std::string::npos; at = all.find("testcom: ", at + 1))
      lines += all.substr(at + 9, all.find('\n', at) - at - 9) + ";";
    return lines;
  }

  ScratchPlatform scratch;
  DebugCapture debug;
  size_t taskBlocks = 0;
};

}  // namespace qtest
