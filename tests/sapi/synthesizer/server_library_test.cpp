#include <gtest/gtest.h>

#include <string>

#include "sapi/synthesizer/dcteg/dcteg.h"
#include "sapi/synthesizer/xcoder/xcoder.h"
#include "sapi/synthesizer/xlit/xlit.h"
#include "tests/sapi/synthesizer/synth_fixture.h"

namespace {

// The server library as an installation uses it: a qxconfig.ini names its
// components, and the broker loads them from the built library.
class ServerLibraryTest : public qtest::SynthTest {};

TEST_F(ServerLibraryTest, BrokerLoadsTheTranscoderAndTransliterators) {
  const std::string lib = serverLibrary();
  ASSERT_EQ(openBroker(serverComponents() + "dcteg=" + lib + ",dcteg_GetInterface\n"), 0u);

  // The transcoder's table, with its class made by the table's ClassOpen.
  SafeHandle cls{};
  void* table = nullptr;
  ASSERT_EQ(brk_InterfaceQuery(broker, "xcoder", 1, &cls, &table), 0u);
  const auto* x = static_cast<const XcoderInterface*>(table);
  EXPECT_NE(x->ClassOpen, xcoder_ClassOpen);  // the library's own, not the test's
  EXPECT_EQ(cls.tag, uint32_t(kXcoderClassTag));
  SafeHandle object{};
  ASSERT_EQ(x->ObjOpen(cls, rsrc, nullptr, nullptr, &object), 0u);
  // The library's transcoder finds the transliterator through the broker.
  ASSERT_EQ(x->SetTypes(object, "1252", "UCS_PlatformEndian"), 0u);
  const void* in = "\x80" "a";
  uint32_t inSize = 2, outSize = 4;
  char16_t out[2] = {};
  ASSERT_EQ(x->Convert(object, &in, &inSize, out, &outSize, nullptr), 0u);
  EXPECT_EQ(std::u16string(out, 2), u"\u20ACa");
  EXPECT_EQ(x->ObjClose(object), 0u);
  EXPECT_EQ(x->ClassClose(cls), 0u);

  // A transliterator's plain table.
  ASSERT_EQ(brk_InterfaceQuery(broker, "xlit/2022", 1, nullptr, &table), 0u);
  uint8_t bytes[8];
  uint32_t size = sizeof bytes;
  ASSERT_EQ(static_cast<const XlitInterface*>(table)->FromUnicode(u"\u3042", &size, bytes, nullptr), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size - 1), "\x82\xA0");

  // dcteg's class takes the transcoder through the same broker.
  ASSERT_EQ(brk_InterfaceQuery(broker, "dcteg", 1, &cls, &table), 0u);
  EXPECT_EQ(cls.tag, uint32_t(kDctegClassTag));
  EXPECT_EQ(static_cast<const DctegInterface*>(table)->ClassClose(cls), 0u);
}

}  // namespace
