#pragma once
// A resource record, a configuration directory of its own and helpers to
// open a broker class and object on a configuration text.
#include <filesystem>
#include <string>

#include "platform/plat_path.h"
#include "runtime/qx_broker.h"
#include "tests/runtime/broker/counter.h"
#include "tests/runtime/resource_fixture.h"

namespace qtest {

class BrokerTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    plat::setRootDirectory("/");
    *brokertest_Counts() = BrokerTestCounts{};
  }
  void TearDown() override {
    if (object) {
      EXPECT_EQ(brk_ObjClose(object), 0u);
    }
    if (brokerClass) {
      EXPECT_EQ(brk_ClassClose(brokerClass), 0u);
    }
    plat::setRootDirectory("");
    ResourceTest::TearDown();
  }

  // The package's form of a host path: backslashes, trailing one for a folder.
  static std::string windowsPath(const std::filesystem::path& p, bool folder = false) {
    std::string s = p.string();
    for (char& c : s) c = c == '/' ? '\\' : c;
    if (folder) s += '\\';
    return s;
  }
  std::string configDir() const { return windowsPath(dir.path(), true); }

  // Writes qxconfig.ini and opens a class and an object on the directory.
  QxResult open(const std::string& config) {
    dir.write("qxconfig.ini", config);
    return openWith(configDir());
  }
  QxResult openWith(const std::string& path) {
    BrokerInit init{1, path.c_str(), 0};
    QxResult r = brk_ClassOpen(rsrc, &init, 0, &brokerClass);
    if (r != 0) return r;
    return brk_ObjOpen("test", brokerClass, &object);
  }

  // Copies a test component library into the configuration directory.
  void installComponent(const char* name) const {
    auto from = std::filesystem::path(QOLM_BROKER_COMPONENT_DIR) / ("lib" + std::string(name) + ".so");
    std::filesystem::copy_file(from, dir.path() / from.filename());
  }
  static std::string componentPath(const char* name) {
    return windowsPath(std::filesystem::path(QOLM_BROKER_COMPONENT_DIR) / (std::string(name) + ".dll"));
  }

  static const BrokerTestCounts& counts() { return *brokertest_Counts(); }

  TempDir dir;
  BrokerClass* brokerClass = nullptr;
  BrokerObject* object = nullptr;
};

}  // namespace qtest
