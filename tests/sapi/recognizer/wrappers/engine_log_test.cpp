/*
 * Follows a CEngineLog over a fake engine log that records in calls what is done to it, and the
 * do-nothing CNoEngineLog. The object layer is started before a fake log is made and stopped after
 * the test. CRefPtr shares a log between holders, and the last one to let go deletes it.
 */
#include "sapi/recognizer/wrappers/engine_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/framework/ooc_object.h"
#include "tests/sapi/recognizer/fake_log.h"

namespace {

class EngineLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OOC_INIT(), 0u); }
  void TearDown() override { EXPECT_EQ(OOC_TERMINATE(), 0u); }
  const void* newLog() { return qtest::newFakeLog(&calls); }
  std::vector<std::string> calls;
};

TEST_F(EngineLogTest, NamesSpeakersAndForwardsObjects) {
  auto* log = new CEngineLog(newLog());
  ASSERT_EQ(log->Open(), S_OK);
  EXPECT_FALSE(log->IsNullLog());
  int engineObject = 0;
  EXPECT_EQ(log->AttachObject(&engineObject, 1), S_OK);
  EXPECT_EQ(log->NewSpeaker(), S_OK);
  // The call answers a failure, yet the name is written and the number moves on: speaker#sp1 is
  // among the expected lines.
  EXPECT_EQ(log->NewSpeaker(), qx::kCe5 ? HRESULT(0x80000001u) : E_INVALIDARG);
  EXPECT_EQ(log->DetachObject(&engineObject), S_OK);
  EXPECT_EQ(log->Reserved(), 0u);
  {
    CRefPtr first(log);
    CRefPtr second = first;
    first.Reset(nullptr);
    // second still holds the log; it goes at the end of this block.
    EXPECT_TRUE(calls.back() != "deleted");
    CRefPtr& same = second;
    second = same;  // a reference to the same log stays one
    EXPECT_TRUE(calls.back() != "deleted");
  }
  const std::vector<std::string> expected{"text #speaker#name", "attach object 1", "text speaker#sp0",
                                          "text speaker#sp1", "detach object", "deleted"};
  EXPECT_EQ(calls, expected);
}

TEST_F(EngineLogTest, NullLogDoesNothing) {
  CRefPtr log(new CNoEngineLog());
  EXPECT_TRUE(log->IsNullLog());
  EXPECT_EQ(log->AttachObject(nullptr, 1), S_OK);
  EXPECT_EQ(log->DetachObject(nullptr), S_OK);
  EXPECT_EQ(log->NewSpeaker(), S_OK);
  // Replacing the last reference deletes the old log (the sanitizers see a leak otherwise).
  log.Reset(new CNoEngineLog());
  log.Reset(nullptr);
  EXPECT_FALSE(log);
}

}  // namespace
