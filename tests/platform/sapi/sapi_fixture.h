#pragma once
// A scratch platform with the mock recognizer and the mock voice offered
// in process and a token for each in the registry, the debug output
// captured, and checks at the end that no task memory was left and that no
// server stayed loaded.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/com_activation.h"
#include "platform/com/com_guid.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_faults.h"
#include "platform/plat_registry.h"
#include "platform/sapi/sapi_token.h"
#include "tests/platform/sapi/mocks/mock_sr_engine.h"
#include "tests/platform/sapi/mocks/mock_tts_engine.h"
#include "tests/support/test_support.h"

namespace qtest {

inline const std::u16string kMockRecognizerToken = std::u16string(sapi::kRecognizerTokens) + u"\\MockRecognizer";
inline const std::u16string kMockVoiceToken = std::u16string(sapi::kVoiceTokens) + u"\\MockVoice";

// Writes the mock engines' tokens into the registry the platform uses now.
inline void writeMockTokens() {
  const auto text = [](const std::u16string& key, const char16_t* name, const std::u16string& value) {
    ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, key.c_str(), name, value), 0u);
  };
  text(kMockRecognizerToken, nullptr, u"mock recognizer");
  text(kMockRecognizerToken, sapi::kTokenClsid, com::guidText(mock::kMockRecognizer));
  text(kMockRecognizerToken + u"\\Attributes", u"Language", u"409");
  text(kMockRecognizerToken + u"\\Attributes", u"Name", u"mock");
  text(kMockVoiceToken, nullptr, u"mock voice");
  text(kMockVoiceToken, sapi::kTokenClsid, com::guidText(mock::kMockVoice));
  text(kMockVoiceToken, u"VoiceName", u"mockvoice");
  text(kMockVoiceToken + u"\\Attributes", u"Language", u"409");
  text(kMockVoiceToken + u"\\Attributes", u"Name", u"mockvoice");
}

class SapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::faults::reset();
    mock::MockSrEngine::nextScript = mock::SrScript{};
    ASSERT_EQ(mock::MockSrEngine::registerClass(&srCookie_), S_OK);
    ASSERT_EQ(mock::MockTtsEngine::registerClass(&ttsCookie_), S_OK);
    writeMockTokens();
    taskBlocks_ = com::taskMemoryBlocks();
  }
  void TearDown() override {
    CoRevokeClassObject(srCookie_);
    CoRevokeClassObject(ttsCookie_);
    CoFreeUnusedLibraries();
    EXPECT_EQ(com::taskMemoryBlocks(), taskBlocks_) << "task memory that no one freed";
    plat::faults::reset();
  }

  ScratchPlatform scratch;
  DebugCapture debug;

 private:
  uint32_t srCookie_ = 0, ttsCookie_ = 0;
  size_t taskBlocks_ = 0;
};

}  // namespace qtest
