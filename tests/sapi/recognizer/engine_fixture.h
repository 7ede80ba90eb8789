#pragma once
// Engine instances over the tone language of the decode tests, written as
// the language data file "\lang.bin" of a scratch platform root whose
// folder also holds the project's stand-in grapheme-to-phoneme plug-in for
// its language (ENU), so that lexicons can be made. The object framework
// is started for the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sapi/recognizer/wrappers/engine_instance.h"
#include "tests/support/test_support.h"

namespace qtest {

// The factory of this edition's library, as the server makes it.
const void* testFactory(HeapHandle heap, const void* data, uint32_t size, DataFileRecord* record);

// A factory whose StartLog hands out a fake log (fake_log.h) recording into
// `loggingCalls`, and records the call itself.
const void* loggingFactory(HeapHandle heap, const void* data, uint32_t size, DataFileRecord* record);
extern std::vector<std::string> loggingCalls;

class EngineTest : public PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An open instance over "\lang.bin" (fails the test otherwise).
  std::unique_ptr<CEngineInstance> openInstance(const char16_t* logFile = nullptr, FactoryFunction factory = testFactory);
  static void closeAll(std::unique_ptr<CEngineInstance>& instance) {
    ASSERT_EQ(instance->Close(), S_OK);
    instance.reset();
  }

  ScratchPlatform scratch;
  DebugCapture debug;
};

}  // namespace qtest
