/*
 * Checks that ids survive the way from text to GUID and back, that malformed text is refused, and
 * how system error codes map to result codes. The runtime parsers insist on the braces, while
 * com::guid() also takes text without them.
 */
#include <gtest/gtest.h>

#include "platform/com/com_guid.h"

namespace {

constexpr GUID kId = com::guid("{6B29FC40-CA47-1067-B31D-00DD010662DA}");

TEST(GuidTest, TextFormRoundTrips) {
  EXPECT_EQ(kId.d1, 0x6B29FC40u);
  EXPECT_EQ(kId.d2, 0xCA47u);
  EXPECT_EQ(kId.d3, 0x1067u);
  // The last two groups of the text fill d4 byte by byte: B3 1D, then 00 DD 01 06 62 DA.
  EXPECT_EQ(kId.d4[0], 0xB3u);
  EXPECT_EQ(kId.d4[7], 0xDAu);
  EXPECT_EQ(com::guid("6b29fc40-ca47-1067-b31d-00dd010662da"), kId);
  EXPECT_EQ(com::guidText(kId), u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  GUID parsed{};
  ASSERT_TRUE(com::parseGuid(u"{6b29fc40-ca47-1067-b31d-00dd010662da}", &parsed));
  EXPECT_EQ(parsed, kId);

  char16_t buffer[39];
  // The text has 38 characters and its terminator makes 39, so a buffer of 38 gets the answer 0.
  EXPECT_EQ(StringFromGUID2(kId, buffer, 39), 39);
  EXPECT_EQ(std::u16string(buffer), com::guidText(kId));
  EXPECT_EQ(StringFromGUID2(kId, buffer, 38), 0);
}

TEST(GuidTest, OtherTextsAreNoIds) {
  const char16_t* const texts[] = {
      u"",
      u"6B29FC40-CA47-1067-B31D-00DD010662DA",     // no braces
      u"{6B29FC40-CA47-1067-B31D-00DD010662DA",    // one missing
      u"{6B29FC40-CA47-1067-B31D-00DD010662DA}x",  // something after
      u"{6B29FC40-CA47-1067-B31D_00DD010662DA}",   // another separator
      u"{6B29FC4G-CA47-1067-B31D-00DD010662DA}",   // no hex digit
      u"{6B29FC40-CA47-1067-B31D-00DD010662D }",
      u"{+B29FC40-CA47-1067-B31D-00DD010662DA}",
  };
  for (const char16_t* t : texts) {
    GUID g = kId;
    EXPECT_FALSE(com::parseGuid(t, &g));
    EXPECT_EQ(g, kId);  // untouched
    CLSID c{};
    // The same bad text gives a different code from each of these two calls.
    EXPECT_EQ(CLSIDFromString(t, &c), CO_E_CLASSSTRING);
    EXPECT_EQ(IIDFromString(t, &c), E_INVALIDARG);
  }
  CLSID c{};
  EXPECT_EQ(CLSIDFromString(nullptr, &c), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}", &c), S_OK);
  EXPECT_EQ(c, kId);
}

TEST(GuidTest, ResultCodes) {
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  // A nonzero code gets the failure bit and facility 7 above its low 16 bits, so 2 becomes
  // 0x80070002; 0 stays S_OK.
  EXPECT_EQ(HRESULT_FROM_WIN32(2), HRESULT(0x80070002u));
  EXPECT_EQ(HRESULT_FROM_WIN32(5), E_ACCESSDENIED);
  EXPECT_EQ(HRESULT_FROM_WIN32(14), E_OUTOFMEMORY);
}

}  // namespace
