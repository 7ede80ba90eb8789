/*
 * Checks the list calls of an open class, which form a tree: products, a product's languages, a
 * language's voices, documents and custom dictionaries, and a voice's speech databases. Each call
 * below the top takes records of the levels above as its keys, so the set-up fetches the one
 * product and fills in the language and voice by hand. The count goes in as the room in the array
 * and comes back as the number of records written; with a null array it comes back as the number
 * found.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sapi/synthesizer/ttseg/ttseg_fixture.h"

namespace {

class TtsegCatalogueTest : public qtest::TtsegTest {
 protected:
  void SetUp() override {
    TtsegTest::SetUp();
    openClass();
    // Room for one record going in; the check below reads the same variable as the number written.
    uint32_t count = 1;
    ASSERT_EQ(ttseg_GetProductList(cls, 0, 0, &product, &count), 0u);
    ASSERT_EQ(count, 1u);
    // Only the names and the language code are filled in; the other fields stay zero, and the
    // lookups below work without them.
    std::strcpy(english.name, "English");
    std::strcpy(english.code, "enu");
    std::strcpy(anna.name, "anna");
  }

  ProductInfo product{};
  LanguageInfo english{};
  VoiceInfo anna{};
};

TEST_F(TtsegCatalogueTest, Products) {
  EXPECT_STREQ(product.name, "Qolm Speech");
  EXPECT_STREQ(product.key, "eng/qolm");
  EXPECT_STREQ(product.version, "2.1");
  uint32_t count = 0;
  EXPECT_EQ(ttseg_GetProductList(cls, 0, 0, nullptr, &count), 0u);
  EXPECT_EQ(count, 1u);  // eng/other is no text-to-speech engine
  EXPECT_TRUE(qtest::LogLines::has("Get Product List : End"));
}

TEST_F(TtsegCatalogueTest, CountsAndCapacities) {
  struct Case {
    const char* what;
    uint32_t count;
  };
  // With a null array the value going in does not matter: 0 here still comes back as 3.
  uint32_t n = 0;
  ASSERT_EQ(ttseg_GetLanguageList(cls, &product, 0, 0, nullptr, &n), 0u);
  EXPECT_EQ(n, 3u);
  LanguageInfo languages[3] = {};
  // Room for two of the three languages: two are written, the count says 2, and the third record
  // must still be zero.
  n = 2;
  ASSERT_EQ(ttseg_GetLanguageList(cls, &product, 0, 0, languages, &n), 0u);
  EXPECT_EQ(n, 2u);
  EXPECT_STREQ(languages[0].name, "English");
  EXPECT_STREQ(languages[0].code, "enu");
  EXPECT_STREQ(languages[0].version, "1");
  EXPECT_STREQ(languages[1].name, "German");
  EXPECT_STREQ(languages[1].version, "");  // no VERSION tag
  EXPECT_EQ(languages[2].name[0], 0);

  // A product the class does not list has nothing.
  ProductInfo unknown = product;
  std::strcpy(unknown.key, "eng/none");
  // Starts at a wrong value, so the 0 below must come from the call. An unknown key is a success
  // with no records, not an error.
  n = 9;
  ASSERT_EQ(ttseg_GetLanguageList(cls, &unknown, 0, 0, nullptr, &n), 0u);
  EXPECT_EQ(n, 0u);

  // Voices count once per name; databases and documents per component.
  ASSERT_EQ(ttseg_GetVoiceList(cls, &product, &english, 0, 0, nullptr, &n), 0u);
  EXPECT_EQ(n, 3u);
  ASSERT_EQ(ttseg_GetDocumentList(cls, &product, &english, 0, 0, nullptr, &n), 0u);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(ttseg_GetCustomG2PList(cls, &product, &english, 0, 0, nullptr, &n), 0u);
  EXPECT_EQ(n, 3u);
  ASSERT_EQ(ttseg_GetSpeechDBList(cls, &product, &english, &anna, 0, 0, nullptr, &n), 0u);
  EXPECT_EQ(n, 4u);
  // Changes this test's own copy only, since each test gets a new fixture object.
  std::strcpy(english.code, "ENU");  // the catalogue compares with case
  ASSERT_EQ(ttseg_GetVoiceList(cls, &product, &english, 0, 0, nullptr, &n), 0u);
  EXPECT_EQ(n, 0u);
}

TEST_F(TtsegCatalogueTest, Records) {
  VoiceInfo voices[4] = {};
  uint32_t n = 4;
  ASSERT_EQ(ttseg_GetVoiceList(cls, &product, &english, 0, 0, voices, &n), 0u);
  // The null-array count for the same language is 3, so it is only an upper limit; a caller must
  // go by the number that comes back with the records.
  ASSERT_EQ(n, 2u);  // carl has no VOICEAGE
  EXPECT_STREQ(voices[0].name, "anna");
  EXPECT_STREQ(voices[0].languageName, "English");
  EXPECT_STREQ(voices[0].age, "Adult");
  EXPECT_STREQ(voices[0].type, "Female");
  EXPECT_STREQ(voices[1].name, "bert");

  DocumentInfo documents[2];
  // Filled with a visible character, so the empty strings expected below must have been written by
  // the call and are not left over from initialisation.
  std::memset(documents, '#', sizeof documents);
  n = 2;
  ASSERT_EQ(ttseg_GetDocumentList(cls, &product, &english, 0, 0, documents, &n), 0u);
  ASSERT_EQ(n, 2u);
  EXPECT_STREQ(documents[0].name, "Text");
  EXPECT_STREQ(documents[0].manufacturer, "Qolm");
  EXPECT_STREQ(documents[0].command, "txt");
  EXPECT_STREQ(documents[1].name, "EMail");
  EXPECT_STREQ(documents[1].manufacturer, "");  // without a manufacturer no command is listed
  EXPECT_STREQ(documents[1].command, "");

  CustomG2PInfo dictionaries[1];
  // Room for one of the three dictionaries; the first one found is returned.
  n = 1;
  ASSERT_EQ(ttseg_GetCustomG2PList(cls, &product, &english, 0, 0, dictionaries, &n), 0u);
  ASSERT_EQ(n, 1u);
  EXPECT_STREQ(dictionaries[0].name, "names");
  EXPECT_STREQ(dictionaries[0].version, "3");

  SpeechDBInfo databases[4] = {};
  n = 4;
  ASSERT_EQ(ttseg_GetSpeechDBList(cls, &product, &english, &anna, 0, 0, databases, &n), 0u);
  // One voice has several databases, which are told apart by fields such as frequency and coder.
  ASSERT_EQ(n, 4u);
  EXPECT_STREQ(databases[0].name, "anna");
  EXPECT_STREQ(databases[0].languageName, "English");
  EXPECT_STREQ(databases[0].coder, "pcm");
  EXPECT_STREQ(databases[0].reduction, "full");
  EXPECT_EQ(databases[0].frequency, 22);
  EXPECT_EQ(databases[1].frequency, 16);
  EXPECT_STREQ(databases[3].coder, "wide");
}

TEST_F(TtsegCatalogueTest, RefusedArguments) {
  uint32_t n = 1;
  LanguageInfo languages[1];
  ProductInfo products[1];
  // The pointer is that of the open class and only the tag is wrong, so the refusal rests on the
  // tag.
  EXPECT_EQ(ttseg_GetProductList(SafeHandle{cls.ptr, kTtsegObjectTag}, 0, 0, products, &n), qx::result(0x81202008));
  EXPECT_NE(ttseg_GetProductList(cls, 0, 0, products, nullptr), 0u);
  EXPECT_TRUE(qtest::LogLines::has("Pointer to parameter number is not OK"));
  EXPECT_NE(ttseg_GetLanguageList(cls, nullptr, 0, 0, languages, &n), 0u);
  EXPECT_TRUE(qtest::LogLines::has("Pointer to product parameter is not OK"));
  // A null array is allowed, so the missing language is the only reason to refuse; the log line
  // shows which argument was meant.
  EXPECT_NE(ttseg_GetVoiceList(cls, &product, nullptr, 0, 0, nullptr, &n), 0u);
  EXPECT_TRUE(qtest::LogLines::has("Pointer to language info. is not OK"));
  EXPECT_NE(ttseg_GetSpeechDBList(cls, &product, &english, nullptr, 0, 0, nullptr, &n), 0u);
  EXPECT_TRUE(qtest::LogLines::has("Pointer to voice info. is not OK"));
  // A key without its NUL is read only within its field.
  ProductInfo unterminated = product;
  std::memset(unterminated.key, 'k', sizeof unterminated.key);
  // Set again so that the 0 below shows the call wrote the count; the overlong key ends like any
  // unknown one.
  n = 1;
  EXPECT_EQ(ttseg_GetLanguageList(cls, &unterminated, 0, 0, languages, &n), 0u);
  EXPECT_EQ(n, 0u);
}

}  // namespace
