#pragma once
// A resource record with its parameter container and object registry, as an
// engine instance publishes them, and a broker whose configuration loads the
// server's own components from the built server library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/plat_path.h"
#include "runtime/qx_broker.h"
#include "runtime/qx_objc.h"
#include "runtime/qx_paramc.h"
#include "runtime/qx_rsrc.h"
#include "tests/runtime/resource_fixture.h"

namespace qtest {

class SynthTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    plat::setRootDirectory("/");
    ASSERT_EQ(InitRsrcFunction(rsrc, &record), 0u);
    ASSERT_EQ(paramc_ObjOpen(0, rsrc, &params), 0u);
    ASSERT_EQ(objc_ObjOpen(0, rsrc, &registry), 0u);
    record->paramContainer = params;
    record->objectRegistry = registry;
  }
  void TearDown() override {
    record->paramContainer = nullptr;
    record->objectRegistry = nullptr;
    record->brokerObject = nullptr;
    if (broker) {
      EXPECT_EQ(brk_ObjClose(broker), 0u);
    }
    if (brokerClass) {
      EXPECT_EQ(brk_ClassClose(brokerClass), 0u);
    }
    EXPECT_EQ(objc_ObjClose(registry), 0u);
    EXPECT_EQ(paramc_ObjClose(params), 0u);
    plat::setRootDirectory("");
    ResourceTest::TearDown();
  }

  // The package's form of a host path.
  static std::string windowsPath(std::string s) {
    for (char& c : s) c = c == '/' ? '\\' : c;
    return s;
  }
  static std::string serverLibrary() { return windowsPath(QOLM_SERVER_LIBRARY); }

  // The lines that name the server's transcoder and transliterators.
  static std::string serverComponents() {
    const std::string lib = serverLibrary();
    std::string lines = "xcoder=" + lib + ",xcoder_GetInterface\n";
    for (const char* page : {"1250", "1252", "2022"})
      lines += std::string("xlit/") + page + "=" + lib + ",xlit_" + page + "_GetInterface\n";
    if (!qx::kCe5) lines += "xlit/1254=" + lib + ",xlit_1254_GetInterface\n";
    return lines;
  }

  // Writes qxconfig.ini with the [Modules] lines and opens a broker on it;
  // the broker object is the record's.
  QxResult openBroker(const std::string& lines) {
    dir.write("qxconfig.ini", "[Modules]\n" + lines);
    const std::string path = windowsPath(dir.path().string()) + "\\";
    BrokerInit init{1, path.c_str(), 0};
    QxResult r = brk_ClassOpen(rsrc, &init, 0, &brokerClass);
    if (r == 0) r = brk_ObjOpen("test", brokerClass, &broker);
    record->brokerObject = broker;
    return r;
  }

  void setParam(const char* name, const std::string& value) {
    ASSERT_EQ(paramc_ParamSetDefault(params, name, value.c_str(), uint32_t(value.size() + 1)), 0u);
  }

  TempDir dir;
  ResourceRecord* record = nullptr;
  ParamContainer* params = nullptr;
  ObjectRegistry* registry = nullptr;
  BrokerClass* brokerClass = nullptr;
  BrokerObject* broker = nullptr;
};

}  // namespace qtest
