#include "sapi/recognizer/wrappers/engine_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_heap.h"

namespace {

// A log object as a logging factory would hand it out: it records its calls.
struct FakeLog {
  HeapObject heapObject;
  const EngineLogObjectIface* iface;
  std::vector<std::string>* calls;
};

FakeLog* self(void* log) { return static_cast<FakeLog*>(log); }
std::string narrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

uint32_t text(void* log, const char16_t* t) {
  self(log)->calls->push_back("text " + narrow(t));
  return narrow(t) == "speaker#sp1" ? 0x80000001u : 0;
}
uint32_t attach(void* log, void*, uint32_t flag) {
  self(log)->calls->push_back("attach " + std::to_string(flag));
  return 0;
}
uint32_t detach(void* log, void*) {
  self(log)->calls->push_back("detach");
  return 0;
}
QxResult term(void* log) {
  self(log)->calls->push_back("deleted");
  return 0;
}

const EngineLogObjectIface kLogIface = {{}, text, attach, detach, offsetof(FakeLog, iface)};
const HeapObjectClass kFakeLogClass = {{sizeof(FakeLog), &HeapObject_Class.desc, "FakeLog"}, ooc::heapSlotsWithTerm(term)};

class EngineLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OOC_INIT(), 0u); }
  void TearDown() override { EXPECT_EQ(OOC_TERMINATE(), 0u); }
  // The log object's interface pointer.
  const void* newLog() {
    auto* log = static_cast<FakeLog*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(FakeLog)));
    HeapObject_Con(log);
    ooc::setClass(log, &kFakeLogClass);
    log->iface = &kLogIface;
    log->calls = &calls;
    return &log->iface;
  }
  std::vector<std::string> calls;
};

TEST_F(EngineLogTest, NamesSpeakersAndForwardsObjects) {
  auto* log = new CEngineLog(newLog());
  ASSERT_EQ(log->Open(), S_OK);
  EXPECT_FALSE(log->IsNullLog());
  int engineObject = 0;
  EXPECT_EQ(log->AttachObject(&engineObject, 1), S_OK);
  EXPECT_EQ(log->NewSpeaker(), S_OK);
  EXPECT_EQ(log->NewSpeaker(), qx::kCe5 ? HRESULT(0x80000001u) : E_INVALIDARG);
  EXPECT_EQ(log->DetachObject(&engineObject), S_OK);
  EXPECT_EQ(log->Reserved(), 0u);
  {
    CRefPtr first(log);
    CRefPtr second = first;
    first.Reset(nullptr);
    EXPECT_TRUE(calls.back() != "deleted");
    CRefPtr& same = second;
    second = same;  // a reference to the same log stays one
    EXPECT_TRUE(calls.back() != "deleted");
  }
  const std::vector<std::string> expected{"text #speaker#name", "attach 1", "text speaker#sp0", "text speaker#sp1",
                                          "detach", "deleted"};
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
