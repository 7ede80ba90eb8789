// Speaking from a URI through a network object registered as "INET".
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/qx_objc.h"
#include "tests/sapi/synthesizer/ttseg/ttseg_speak_fixture.h"

namespace {

// A network object whose one resource is `content`.
struct Web {
  // The interface table holds plain function pointers, so the state they share is static and SetUp
  // has to restore it for each test.
  static inline std::string content;
  static inline size_t at = 0;
  static inline uint32_t size = 0;
  static inline InetValue mime{};
  static inline int fetches = 0, closes = 0, destroys = 0, frees = 0;
  // Its address gives the handles a non-null pointer; the numbers beside it tell the handles
  // apart.
  static inline int tag = 0;

  static QxResult mapCreate(ResourceHandle, SafeHandle* map) {
    *map = SafeHandle{&tag, 71};
    return 0;
  }
  static QxResult mapDestroy(SafeHandle) {
    ++destroys;
    return 0;
  }
  // Answers the size when asked for it by name and the content type for any other property.
  static QxResult get(SafeHandle, const char* name, InetValue* v) {
    if (std::strcmp(name, "inet.info.sizeBytes") == 0) {
      *v = InetValue{1, {}};
      v->number = size;
    } else {
      *v = mime;
    }
    return 0;
  }
  static QxResult freeParam(SafeHandle, InetValue*) {
    ++frees;
    return 0;
  }
  static QxResult fetch(SafeHandle, const char* uri, uintptr_t, uintptr_t, SafeHandle, SafeHandle, SafeHandle* s) {
    ++fetches;
    // Each fetch starts again at the first byte.
    at = 0;
    *s = SafeHandle{&tag, std::strcmp(uri, "http://example/text") == 0 ? 72u : 73u};
    return 0;
  }
  static QxResult close(SafeHandle, SafeHandle) {
    ++closes;
    return 0;
  }
  static QxResult read(SafeHandle, void* buffer, uint32_t* length, SafeHandle) {
    // The position never passes the end of the content, so the subtraction cannot wrap around.
    const size_t n = std::min<size_t>(*length, content.size() - at);
    std::memcpy(buffer, content.data() + at, n);
    at += n;
    *length = uint32_t(n);
    // The end is reported together with the last bytes, not by a later empty read. With room for
    // all 27 bytes of the test's content, one read delivers them and answers 1, so the caller must
    // still use what came with that answer.
    return at >= content.size() ? 1 : 0;
  }
  static const InetInterface* table() {
    static InetInterface t = [] {
      // Value-initialised, so the entries not filled in below stay null.
      InetInterface i{};
      i.MapCreate = mapCreate;
      i.MapDestroy = mapDestroy;
      i.MapGetProperty = get;
      i.MapFreeParam = freeParam;
      i.Fetch = fetch;
      i.Close = close;
      i.Read = read;
      return i;
    }();
    return &t;
  }
};

class TtsegUriTest : public qtest::SpeakTest {
 protected:
  void SetUp() override {
    SpeakTest::SetUp();
    Web::content = "Hello from the web. Second.";
    // The announced size is kept apart from the content so that a test can make the two disagree.
    Web::size = uint32_t(Web::content.size());
    Web::mime = InetValue{2, {}};
    Web::mime.text = "text/plain";
    Web::fetches = Web::closes = Web::destroys = Web::frees = 0;
    const RegisteredObject inet{1, const_cast<InetInterface*>(Web::table()), SafeHandle{&Web::tag, 70}, 0};
    ASSERT_EQ(objc_RegisterObject(registry, "INET", &inet), 0u);
  }
  QxResult speakUri(const char* contentType = nullptr) {
    adapter.clearOutput();
    // Leaves the adapter with nothing to say, so any speech must come from the fetched resource.
    adapter.text.clear();
    return ttseg_SpeakEx(instance, "http://example/text", contentType, SafeHandle{&Web::tag, 5});
  }
};

TEST_F(TtsegUriTest, TheFetchedTextIsSpoken) {
  openSpeaking();
  bool registered = false;
  adapter.onPiece = [&] {
    RegisteredObject* properties = nullptr;
    // The properties are registered only while the speak runs, so they have to be looked up from
    // inside a hook. A successful lookup is paired with a release.
    if (objc_GetObject(registry, "INET_PROPERTIES", &properties) == 0) {
      registered = properties->object.tag == 5;
      objc_ReleaseObject(registry, "INET_PROPERTIES");
    }
    return 0u;
  };
  bool askedTheAdapter = false;
  adapter.onInput = [&] { askedTheAdapter = true; };
  ASSERT_EQ(speakUri(), 0u);
  EXPECT_FALSE(askedTheAdapter);
  EXPECT_TRUE(registered);
  EXPECT_EQ(adapter.ofType(kTtsegMarkerSentence).size(), 2u);
  EXPECT_GT(adapter.peak(), 1000);
  EXPECT_EQ(adapter.dones, 1);
  // Everything the speak held is given back.
  RegisteredObject* properties = nullptr;
  EXPECT_NE(objc_GetObject(registry, "INET_PROPERTIES", &properties), 0u);
  // One fetch is matched by one close, one map destroyed and one property value freed.
  EXPECT_EQ(Web::closes, 1);
  EXPECT_EQ(Web::destroys, 1);
  EXPECT_EQ(Web::frees, 1);
  // The next speak reads the adapter again.
  adapter.onInput = nullptr;
  EXPECT_EQ(speak("Back home."), 0u);
  EXPECT_EQ(adapter.ofType(kTtsegMarkerSentence).size(), 1u);
}

TEST_F(TtsegUriTest, RefusedResources) {
  openSpeaking();
  Web::size = 0;
  EXPECT_EQ(speakUri(), 0x81202800u);
  // A refused resource has been fetched already, so it still has to be closed.
  EXPECT_EQ(Web::closes, 1);
  Web::size = 10;
  // Tag 1 marks a number where a content type needs text, tag 2. The speak then returns 0 but
  // makes no output call at all, not even the request for buffers.
  Web::mime = InetValue{1, {}};
  EXPECT_EQ(speakUri(), 0u);
  EXPECT_TRUE(qtest::LogLines::has("Bad param ID for speak from URI failed"));
  EXPECT_TRUE(adapter.codes.empty());
  EXPECT_EQ(Web::frees, 1);
  // A content type given by the caller is used instead.
  Web::size = uint32_t(Web::content.size());
  EXPECT_EQ(speakUri("text/plain"), 0u);
  EXPECT_EQ(adapter.ofType(kTtsegMarkerSentence).size(), 2u);
  // The unusable content type is still in place, but it is not fetched from the resource when the
  // caller supplies one, so nothing more is freed.
  EXPECT_EQ(Web::frees, 1);
}

TEST_F(TtsegUriTest, NoNetworkObject) {
  ASSERT_EQ(objc_UnregisterObject(registry, "INET"), 0u);
  openSpeaking();
  EXPECT_EQ(speakUri(), qx::result(0x81202001));
  EXPECT_TRUE(qtest::LogLines::has("No inet object available for speak from URI"));
  EXPECT_EQ(Web::fetches, 0);
}

}  // namespace
