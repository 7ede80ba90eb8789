#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "tests/sapi/synthesizer/dcteg/dcteg_fixture.h"

namespace {

using qtest::textDictionary;

// A network object of the test's own: one resource whose bytes, mime type,
// declared size and validator the test sets; it counts fetches and may stop
// its stream early.
struct FakeNet {
  std::string body;
  std::string mime = dcteg::kTextMime;
  std::string declared;  // the size property; the body's size when empty
  std::string validator = "v1";
  size_t cut = std::string::npos;  // the stream ends after this many bytes
  int fetches = 0;
  int notModified = 0;
  int openMaps = 0;
  std::map<int, std::map<std::string, std::string>> maps;
  int nextMap = 1;
  size_t pos = 0;
};

FakeNet* g_net = nullptr;

int mapId(SafeHandle h) { return int(reinterpret_cast<intptr_t>(h.ptr)); }

QxResult mapCreate(ResourceHandle, SafeHandle* map) {
  const int id = g_net->nextMap++;
  g_net->maps[id];
  ++g_net->openMaps;
  *map = SafeHandle{reinterpret_cast<void*>(intptr_t(id)), 1};
  return 0;
}
QxResult mapDestroy(SafeHandle map) {
  g_net->maps.erase(mapId(map));
  --g_net->openMaps;
  return 0;
}
QxResult mapCopy(ResourceHandle r, SafeHandle, SafeHandle* copy) { return mapCreate(r, copy); }
QxResult getProperty(SafeHandle map, const char* name, InetValue* value) {
  auto& m = g_net->maps[mapId(map)];
  auto it = m.find(name);
  if (it == m.end()) return 0x80001111;
  value->type = kInetValueText;
  value->text = it->second.c_str();
  return 0;
}
QxResult freeParam(SafeHandle, InetValue*) { return 0; }
QxResult propertyCopy(SafeHandle target, const char* targetName, SafeHandle source, const char* sourceName) {
  g_net->maps[mapId(target)][targetName] = g_net->maps[mapId(source)][sourceName];
  return 0;
}
QxResult fetch(SafeHandle, const char*, uintptr_t, uintptr_t, SafeHandle request, SafeHandle info,
               SafeHandle* stream) {
  ++g_net->fetches;
  if (request.ptr) {
    auto& req = g_net->maps[mapId(request)];
    auto it = req.find("inet.openIfModified");
    if (it != req.end() && it->second == g_net->validator) {
      ++g_net->notModified;
      return 0x80001D2B;
    }
  }
  auto& m = g_net->maps[mapId(info)];
  m["inet.info.mimeType"] = g_net->mime;
  m["inet.info.sizeBytes"] = g_net->declared.empty() ? std::to_string(g_net->body.size()) : g_net->declared;
  m["inet.info.validator"] = g_net->validator;
  g_net->pos = 0;
  *stream = SafeHandle{g_net, 2};
  return 0;
}
QxResult closeStream(SafeHandle, SafeHandle) { return 0; }
QxResult readStream(SafeHandle, void* buffer, uint32_t* length, SafeHandle) {
  const size_t end = std::min(g_net->body.size(), g_net->cut);
  const size_t n = std::min<size_t>({*length, end - g_net->pos, 7});  // small pieces
  std::memcpy(buffer, g_net->body.data() + g_net->pos, n);
  g_net->pos += n;
  *length = uint32_t(n);
  return g_net->pos == end ? 1 : 0;
}

const InetInterface kNet = {{0, 0},   mapCreate, mapDestroy, mapCopy,     getProperty, freeParam,
                            propertyCopy, fetch, closeStream, readStream};

class DctegInetTest : public qtest::DctegTest {
 protected:
  void SetUp() override {
    DctegTest::SetUp();
    g_net = &net;
    RegisteredObject inet{1, const_cast<InetInterface*>(&kNet), SafeHandle{&net, 3}, 0};
    ASSERT_EQ(objc_RegisterObject(registry, "INET", &inet), 0u);
  }
  void TearDown() override {
    // The network object stays registered until the dcteg object has closed.
    DctegTest::TearDown();
    EXPECT_EQ(net.openMaps, 0);  // every map was destroyed
    g_net = nullptr;
  }
  QxResult load(SafeHandle* d, const char* mime = nullptr) {
    DctegSource source{"http://host/user.dct", nullptr, 0, mime, SafeHandle{}};
    return dcteg_DctLoad(object, &source, d);
  }

  FakeNet net;
};

TEST_F(DctegInetTest, FetchedWholeAndReloadedWhenChanged) {
  net.body = textDictionary("ENU", "word\t//n1\n");
  SafeHandle d{};
  ASSERT_EQ(load(&d), 0u);
  EXPECT_EQ(lookup("word"), phonemes("n1"));
  // Unchanged on the server: nothing is fetched again.
  ASSERT_EQ(dcteg_DctReload(object, d), 0u);
  EXPECT_EQ(net.notModified, 1);
  EXPECT_EQ(lookup("word"), phonemes("n1"));
  net.body = textDictionary("ENU", "word\t//n2\n");
  net.validator = "v2";
  ASSERT_EQ(dcteg_DctReload(object, d), 0u);
  EXPECT_EQ(lookup("word"), phonemes("n2"));
  EXPECT_EQ(net.fetches, 3);
}

TEST_F(DctegInetTest, SizesFromTheNetworkAreChecked) {
  net.body = textDictionary("ENU", "word\t//n1\n");
  SafeHandle d{};
  net.cut = 10;  // the stream ends before the declared size
  EXPECT_EQ(load(&d), qx::result(0x85002000));
  net.cut = std::string::npos;
  net.declared = std::to_string(dcteg::kMaxFetchedBytes + 1);
  EXPECT_EQ(load(&d), qx::result(0x85002000));
  net.declared = "12abc";
  EXPECT_EQ(load(&d), qx::result(0x85002000));
  net.declared = "0";
  EXPECT_EQ(load(&d), qx::result(0x85002000));
  // A declared size below the body's reads only that much, which is then
  // parsed with the service's own bounds: here a text cut in its header.
  net.declared = "5";
  EXPECT_NE(load(&d), 0u);
  EXPECT_EQ(static_cast<dcteg::Object*>(object.ptr)->list.head, nullptr);
  net.declared.clear();
  EXPECT_EQ(load(&d), 0u);
}

TEST_F(DctegInetTest, MimeTypeFromTheSourceOrTheServer) {
  net.body = textDictionary("ENU", "word\t//n1\n");
  net.mime = "application/unknown";  // normalized to the binary type: the text is no binary dictionary
  SafeHandle d{};
  EXPECT_NE(load(&d), 0u);
  EXPECT_EQ(load(&d, dcteg::kTextMime), 0u);  // the source's own type wins
  EXPECT_EQ(lookup("word"), phonemes("n1"));
}

}  // namespace
