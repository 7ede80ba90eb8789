/*
 * Drives the xcoder object through its C entry points, checking how a pair of types selects a
 * conversion, how buffers and callback reads are converted, and how marker positions map back to
 * the input. A typical test opens an object, sets its types, then calls Convert or pulls text from
 * a Reader that limits the size of each piece. The fixture owns the object handle and closes it in
 * TearDown, so a test that closes the object itself must clear the handle. Several checks also
 * look at the object's own fields through that handle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sapi/synthesizer/xcoder/xcoder_object.h"
#include "tests/sapi/synthesizer/synth_fixture.h"

namespace {

// Hands out its bytes in pieces of at most `step`, recording the
// capacities it was asked for.
struct Reader {
  explicit Reader(std::string b, uint32_t s = 1024) : bytes(std::move(b)), step(s) {}
  std::string bytes;
  size_t pos = 0;
  uint32_t step;
  std::vector<uint32_t> asked;

  // The end is reported only by a call that delivers nothing. With "hello" the first call gives 5
  // bytes and result 0, the second gives size 0 and kEndOfInput.
  static QxResult read(void* user, uint32_t* size, void* buffer, uint32_t capacity) {
    auto* r = static_cast<Reader*>(user);
    r->asked.push_back(capacity);
    // Because n never exceeds what remains, pos stops at the end and the subtraction cannot wrap.
    uint32_t n = uint32_t(std::min<size_t>({r->bytes.size() - r->pos, capacity, r->step}));
    std::memcpy(buffer, r->bytes.data() + r->pos, n);
    r->pos += n;
    *size = n;
    return n ? 0 : xcoder::kEndOfInput;
  }
};

// Copies the code units in the host's byte order, without a terminator. The explicit length keeps
// the zero byte that each ASCII character contains.
std::string bytesOf(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

class XcoderTest : public qtest::SynthTest {
 protected:
  void SetUp() override {
    SynthTest::SetUp();
    ASSERT_EQ(openBroker(serverComponents()), 0u);
  }
  // The object is closed before the base fixture is torn down. The null check covers tests that
  // never opened one or have already closed it.
  void TearDown() override {
    if (object.ptr) {
      EXPECT_EQ(xcoder_ObjClose(object), 0u);
    }
    SynthTest::TearDown();
  }
  // The arguments name parameters that hold the types, not the types themselves:
  // TypeParametersAreFollowed passes "typeofchar". A failed assertion here leaves only this
  // helper, and the test body goes on.
  void open(const char* in = nullptr, const char* out = nullptr) {
    ASSERT_EQ(xcoder_ObjOpen(SafeHandle{nullptr, kXcoderClassTag}, rsrc, in, out, &object), 0u);
  }
  xcoder::Object* self() const { return static_cast<xcoder::Object*>(object.ptr); }

  SafeHandle object{};
};

// One object runs through the rows in order, so each row also has to replace what the previous one
// left. The two failing rows must put kind back to kNone after a conversion had been chosen.
TEST_F(XcoderTest, TypesChooseTheConversion) {
  struct Case {
    const char* in;
    const char* out;
    QxResult result;
    bool passThrough;
    uint8_t kind;
  };
  const Case cases[] = {
      {"Standard", "1252", 0, true, xcoder::kNone},
      {"1252", "1252", 0, true, xcoder::kNone},
      {"1252", "UCS_PlatformEndian", 0, false, xcoder::kPageToUcs},
      {"UTF16_PlatformEndian", "UCS_PlatformEndian", 0, false, xcoder::kUtf16ToUcs},
      {"UTF16_PlatformEndian", "2022", 0, false, xcoder::kUtf16ToPage},
      {"ucs_platformendian", "1250", 0, false, xcoder::kUcsToPage},
      {"1250", "1252", qx::result(0x88102007), false, xcoder::kNone},
      {"UCS_PlatformEndian", "9999", qx::result(0x8150200D), false, xcoder::kNone},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
    EXPECT_EQ(xcoder_SetTypes(object, c.in, c.out), c.result);
    // The two failures return different codes, but the object remembers 0x88102007 for both.
    EXPECT_EQ(self()->status, c.result == 0 ? 0u : qx::result(0x88102007));
    if (c.result == 0) {
      EXPECT_EQ(self()->passThrough != 0, c.passThrough);
    }
    EXPECT_EQ(self()->kind, c.kind);
  }
  // The first "xlit/*" line of the configuration serves UTF-16 to UCS.
  ASSERT_EQ(xcoder_SetTypes(object, "UTF16_PlatformEndian", "UCS_PlatformEndian"), 0u);
  void* first = nullptr;
  ASSERT_EQ(brk_InterfaceQuery(broker, "xlit/1250", xlit::kSizedVersion, nullptr, &first), 0u);
  EXPECT_EQ(self()->xlit, first);
  // Pass-through converts nothing.
  ASSERT_EQ(xcoder_SetTypes(object, "Standard", "1252"), 0u);
  // The refusal carries the same code that status holds while a type choice is pending, although
  // here the types were set successfully.
  const void* in = "abc";
  uint32_t inSize = 3, outSize = 8;
  char out[8];
  EXPECT_EQ(xcoder_Convert(object, &in, &inSize, out, &outSize, nullptr), qx::result(0x8810200E));
}

TEST_F(XcoderTest, TypeNames) {
  open();
  EXPECT_EQ(xcoder_SetInputType(object, "1252"), 0u);
  EXPECT_EQ(self()->status, qx::result(0x8810200E));  // the choice is pending
  char name[5];
  // The capacity has to include the NUL: "1252" needs 5 bytes, so 4 is refused.
  EXPECT_EQ(xcoder_GetInputType(object, name, 4), qx::result(0x88102009));
  EXPECT_EQ(xcoder_GetInputType(object, name, 5), 0u);
  EXPECT_STREQ(name, "1252");
  EXPECT_EQ(xcoder_SetInputType(object, std::string(128, 'x').c_str()), qx::result(0x88102007));
  EXPECT_EQ(xcoder_SetInputType(object, ""), qx::result(0x88102007));
  EXPECT_EQ(xcoder_SetInputType(object, nullptr), qx::result(0x88102007));
  EXPECT_EQ(xcoder_SetTypes(object, "1252", "UCS_PlatformEndian"), 0u);
  EXPECT_EQ(xcoder_SetOutputType(object, "ucs_platformENDIAN"), 0u);  // the same name: nothing changes
  EXPECT_EQ(self()->status, 0u);
  // The pointer is good and only the tag is wrong, so this shows that the tag is checked as well.
  SafeHandle bad{self(), 851};
  EXPECT_NE(xcoder_SetInputType(bad, "1252"), 0u);
  EXPECT_EQ(xcoder_ObjOpen(SafeHandle{}, ResourceHandle{}, nullptr, nullptr, &bad), qx::result(0x88102007));
}

TEST_F(XcoderTest, TypeParametersAreFollowed) {
  open("typeofchar", nullptr);
  const void* value = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(paramc_ParamGet(params, "typeofchar", &value, &size), 0u);  // created with its default
  EXPECT_STREQ(static_cast<const char*>(value), "Standard");
  EXPECT_STREQ(self()->inputType, "Standard");
  ASSERT_EQ(xcoder_SetOutputType(object, "UCS_PlatformEndian"), 0u);
  // A value without its NUL is read by its size.
  ASSERT_EQ(paramc_ParamSetDefault(params, "typeofchar", "1252xyz", 4), 0u);
  // No setter was called on the object; changing the parameter alone switched its input type.
  EXPECT_STREQ(self()->inputType, "1252");
  // Byte 0x80 is the euro sign in code page 1252, so the output shows that the new conversion is
  // in use, not just the new name.
  const void* in = "\x80";
  uint32_t inSize = 1, outSize = 4;
  char16_t out[2] = {};
  EXPECT_EQ(xcoder_Convert(object, &in, &inSize, out, &outSize, nullptr), 0u);
  EXPECT_EQ(out[0], 0x20AC);
  // Closing must unregister the listener, as the parameter is changed again below. The handle is
  // then cleared so that TearDown does not close the object a second time.
  EXPECT_EQ(xcoder_ObjClose(object), 0u);
  object = SafeHandle{};
  // The listener went with the object.
  setParam("typeofchar", "1250");
}

TEST_F(XcoderTest, ConvertMapsEveryOutputByteToItsInput) {
  open();
  ASSERT_EQ(xcoder_SetTypes(object, "UTF16_PlatformEndian", "1252"), 0u);
  const std::u16string text = u"a\U0001F600\u00E9";
  const void* in = text.data();
  uint32_t inSize = uint32_t(text.size() * 2), outSize = 0;
  EXPECT_EQ(xcoder_Convert(object, &in, &inSize, nullptr, &outSize, nullptr), 0u);  // a size query
  EXPECT_EQ(outSize, 2u);
  in = text.data();
  // The input pointer and size are set again because Convert updates them. outSize keeps the 2
  // from the query, so the real call gets exactly the room it asked for, with none for a NUL.
  inSize = uint32_t(text.size() * 2);
  char out[4] = {};
  int32_t map[4] = {-7, -7, -7, -7};
  EXPECT_EQ(xcoder_Convert(object, &in, &inSize, out, &outSize, map), 0x0324A004u);  // the pair was dropped
  EXPECT_EQ(std::string(out, outSize), "a\xE9");
  EXPECT_EQ(map[0], 0);
  // Map values are input byte offsets: "a" takes 2 bytes and the dropped pair 4, so the last
  // character starts at 6.
  EXPECT_EQ(map[1], 6);
  EXPECT_EQ(in, static_cast<const void*>(text.data() + text.size()));
}

TEST_F(XcoderTest, ReadKeepsWhatTheConversionLeft) {
  // 299 characters and a high surrogate whose pair comes with the next read.
  std::u16string text(299, u'x');
  text += u"\U0001F600";
  text += std::u16string(10, u'y');
  // The step of 600 cuts the text inside the pair: 299 characters are 598 bytes, and the high
  // surrogate fills the last two.
  Reader reader(bytesOf(text), 600);
  open();
  ASSERT_EQ(xcoder_SetTypes(object, "UTF16_PlatformEndian", "UCS_PlatformEndian"), 0u);
  std::vector<char16_t> out(2000);
  uint32_t size = 2000 * 2;
  ASSERT_EQ(xcoder_Read(object, Reader::read, &reader, &size, out.data()), 0u);
  EXPECT_EQ(size, 598u);
  size = 2000 * 2;
  ASSERT_EQ(xcoder_Read(object, Reader::read, &reader, &size, out.data()), 0x0324A004u);
  // Only the ten "y" characters come out, 20 bytes. The pair is complete now, but has no UCS form
  // and is dropped, hence the status.
  EXPECT_EQ(size, 20u);
  ASSERT_GE(reader.asked.size(), 2u);
  EXPECT_EQ(reader.asked[0], 1024u);
  EXPECT_EQ(reader.asked[1], 1022u);  // the two bytes kept at the buffer's start
  size = 2000 * 2;
  EXPECT_EQ(xcoder_Read(object, Reader::read, &reader, &size, out.data()), xcoder::kEndOfInput);
  EXPECT_EQ(size, 0u);
}

TEST_F(XcoderTest, ReadNeverLosesTextThatDoesNotFit) {
  // One byte becomes two: a small buffer takes the text in several reads.
  Reader reader("abcdefghij");
  open();
  ASSERT_EQ(xcoder_SetTypes(object, "1252", "UCS_PlatformEndian"), 0u);
  std::u16string got;
  // Each read has room for three characters, so ten need at least four reads. The bound keeps a
  // read that makes no progress from looping forever.
  for (int i = 0; i < 20; ++i) {
    char16_t out[3];
    uint32_t size = sizeof out;
    QxResult r = xcoder_Read(object, Reader::read, &reader, &size, out);
    if (r == xcoder::kEndOfInput) break;
    ASSERT_EQ(r, 0u);
    got.append(out, size / 2);
  }
  EXPECT_EQ(got, u"abcdefghij");
}

TEST_F(XcoderTest, HalfACharacterAtTheEndEndsTheInput) {
  // 0x82 is a Shift_JIS lead byte, and the input ends before its trail byte.
  Reader reader("ab\x82");
  open();
  ASSERT_EQ(xcoder_SetTypes(object, "2022", "UCS_PlatformEndian"), 0u);
  char16_t out[16];
  uint32_t size = sizeof out;
  ASSERT_EQ(xcoder_Read(object, Reader::read, &reader, &size, out), 0u);
  EXPECT_EQ(size, 4u);
  size = sizeof out;
  // The leftover byte can never be completed, so the read reports the end of the input instead of
  // an error or an empty success.
  EXPECT_EQ(xcoder_Read(object, Reader::read, &reader, &size, out), xcoder::kEndOfInput);
}

TEST_F(XcoderTest, PassThroughReadsStraightIntoTheBuffer) {
  Reader reader("hello");
  open();
  ASSERT_EQ(xcoder_SetTypes(object, "Standard", "Standard"), 0u);
  char out[16];
  uint32_t size = sizeof out;
  ASSERT_EQ(xcoder_Read(object, Reader::read, &reader, &size, out), 0u);
  EXPECT_EQ(std::string(out, size), "hello");
  size = sizeof out;
  EXPECT_EQ(xcoder_Read(object, Reader::read, &reader, &size, out), xcoder::kEndOfInput);
  EXPECT_EQ(xcoder_Read(object, nullptr, &reader, &size, out), qx::result(0x88102012));
  // The second and third values are the text position and length. Input and output bytes are the
  // same in pass-through, so position 1 stays 1.
  TtsegOutMarker m{2, 1, 1, 0, 0, 0};
  EXPECT_EQ(xcoder_MapMarkers(object, &m, 1), 0u);
  EXPECT_EQ(m.textPos, 1u);
}

TEST_F(XcoderTest, MarkersMapBackToInputBytes) {
  // Shift_JIS "a", hiragana a (two bytes), "b" read as UCS in two pieces.
  Reader reader("a\x82\xA0" "b", 2);
  open();
  ASSERT_EQ(xcoder_SetTypes(object, "2022", "UCS_PlatformEndian"), 0u);
  std::u16string got;
  // The step of 2 splits the hiragana between pieces, "a" with the lead byte and then the trail
  // byte with "b", so the markers below rely on what several reads recorded.
  for (int i = 0; i < 5; ++i) {
    char16_t out[8];
    uint32_t size = sizeof out;
    if (xcoder_Read(object, Reader::read, &reader, &size, out) != 0) break;
    got.append(out, size / 2);
  }
  ASSERT_EQ(got, u"a\u3042b");
  TtsegOutMarker markers[] = {
      {2, 2, 2, 0, 0, 0},  // the hiragana
      {2, 4, 2, 0, 0, 0},  // "b", ending where the text ends
      {4, 3, 1, 0, 0, 0},  // a phoneme: left as it is
      {1, 0, 6, 0, 0, 0},  // the sentence
  };
  // Positions and lengths go from output bytes to input bytes. The hiragana covers output bytes 2
  // to 3 and input bytes 1 to 2, so {2, 2} becomes {1, 2}; the sentence shrinks from 6 bytes to 4.
  ASSERT_EQ(xcoder_MapMarkers(object, markers, 4), 0u);
  EXPECT_EQ(markers[0].textPos, 1u);
  EXPECT_EQ(markers[0].textLen, 2u);
  EXPECT_EQ(markers[1].textPos, 3u);
  EXPECT_EQ(markers[1].textLen, 1u);
  EXPECT_EQ(markers[2].textPos, 3u);
  EXPECT_EQ(markers[3].textPos, 0u);
  EXPECT_EQ(markers[3].textLen, 4u);
  // The output read so far is 6 bytes long, so position 7 has no input to map to.
  TtsegOutMarker beyond{2, 7, 1, 0, 0, 0};
  EXPECT_EQ(xcoder_MapMarkers(object, &beyond, 1), qx::result(0x8810200F));
  ASSERT_EQ(xcoder_Reset(object), 0u);
  EXPECT_EQ(self()->firstPiece, nullptr);
}

TEST_F(XcoderTest, InterfaceVersions) {
  void* table = nullptr;
  EXPECT_EQ(xcoder_GetInterface(1, &table), 0u);
  EXPECT_EQ(static_cast<XcoderInterface*>(table)->Convert, xcoder_Convert);
  EXPECT_EQ(xcoder_GetInterface(2, &table), qx::result(0x89D3E001));
  // The CE 5 edition looks at the low 8 bits only, so 0x101 counts as version 1 there and is
  // refused elsewhere.
  EXPECT_EQ(xcoder_GetInterface(0x101, &table), qx::kCe5 ? 0u : qx::result(0x89D3E001));
  SafeHandle cls{};
  EXPECT_EQ(xcoder_ClassOpen(broker, heap, &cls), 0u);
  EXPECT_EQ(cls.tag, uint32_t(kXcoderClassTag));
  EXPECT_STREQ(xcoder_PlatformUcsName(), "UCS-2LE");
}

}  // namespace
