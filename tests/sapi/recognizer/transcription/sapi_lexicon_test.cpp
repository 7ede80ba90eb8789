/*
 * Checks how CSapiLexicon turns a SAPI word entry into a list of pronunciations and how it reports
 * changes in the runtime's lexicon. The fixture registers a lexicon service, writes a small phone
 * table and opens one lexicon over both; tests fill the service's store through add().
 * transcribe() runs WordTranscriptionFromSapi and copies the bytes out of the list before closing
 * it. The last test covers CNoPhoneConvertor, which needs neither table nor store.
 */
#include "sapi/recognizer/transcription/sapi_lexicon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_taskmem.h"
#include "platform/sapi/host/lexicon.h"
#include "runtime/qx_edition.h"
#include "sapi/recognizer/transcription/no_phone_convertor.h"
#include "tests/sapi/recognizer/phone_table_file.h"
#include "tests/support/test_support.h"

namespace {

constexpr LANGID kLanguage = 0x409;
// The table written in SetUp spells these "aa", "b" and "c". Id 9, used further down, has no entry
// there and cannot be converted.
constexpr SPPHONEID a = 1, b = 2, c = 3;

class SapiLexiconTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    service = sapi::host::LexiconService::acquire();
    ASSERT_EQ(service->registration(), S_OK);
    // The table must exist before Open, which answers kPhoneTableMissing without it.
    scratch.root().write("phones.tbl", qtest::phoneTableBytes(1, 3, {{{a}, "aa"}, {{b}, "b"}, {{c}, "c"}}));
    lexicon = std::make_unique<CSapiLexicon>(u"\\phones.tbl");
    ASSERT_EQ(lexicon->Open(), S_OK);
  }
  void TearDown() override {
    // The lexicon is closed and deleted while the service is still held, and store() reaches
    // through the service pointer, so the clearing has to come before its reset.
    EXPECT_EQ(lexicon->Close(), S_OK);
    lexicon.reset();
    store().clear();
    service.reset();
    PlatformTest::TearDown();
  }
  sapi::host::LexiconStore& store() { return service->store(); }

  // The entries' bytes of the list Transcribe makes for a word.
  std::vector<std::string> transcribe(const std::u16string& lexical, std::vector<SPPHONEID> own, HRESULT* hr,
                                      bool* hasList = nullptr) {
    // Phone strings end with a 0. An empty own becomes a lone 0 rather than a null pointer, and
    // the word then takes its pronunciations from the lexicon.
    own.push_back(0);
    std::u16string display = u"shown";
    SPWORDENTRY word{};
    word.LangID = kLanguage;
    word.pszDisplayText = display.data();
    word.pszLexicalForm = const_cast<char16_t*>(lexical.c_str());
    word.aPhoneId = own.data();
    *hr = E_UNEXPECTED;
    // hr goes in as E_UNEXPECTED, so a call that left it untouched would fail the tests'
    // comparisons with S_OK or E_FAIL.
    CPronunciationList* list = WordTranscriptionFromSapi(lexicon.get(), word, hr);
    if (hasList) *hasList = list != nullptr;
    std::vector<std::string> out;
    if (list) {
      for (uint32_t i = 0; i < list->Count(); ++i) {
        const Sapi5PronEntry& e = list->Entries()[i];
        EXPECT_EQ(e.type, kSapi5PronPhonemes);
        // The size is passed because entries end in zero bytes: "aac\0\0" has 5 bytes, and a plain
        // C string would stop after 3.
        out.emplace_back(static_cast<const char*>(e.data), e.size);
      }
      EXPECT_EQ(CloseAndDelete(list), S_OK);
    }
    return out;
  }
  // Each call adds one more pronunciation, so a word added twice has two. An empty one leaves only
  // the terminator, size 1, and is passed to the store as null.
  void add(const std::u16string& word, std::vector<SPPHONEID> pronunciation) {
    pronunciation.push_back(0);
    ASSERT_EQ(store().add(eLEXTYPE_USER, word.c_str(), kLanguage, SPPS_Unknown,
                          pronunciation.size() > 1 ? pronunciation.data() : nullptr),
              S_OK);
  }

  qtest::ScratchPlatform scratch;
  qtest::DebugCapture debug;
  std::shared_ptr<sapi::host::LexiconService> service;
  std::unique_ptr<CSapiLexicon> lexicon;
};

TEST_F(SapiLexiconTest, OwnPronunciationWinsOverTheLexicon) {
  add(u"hello", {b});
  HRESULT hr;
  EXPECT_EQ(transcribe(u"hello", {a, c}, &hr), std::vector<std::string>{std::string("aac\0\0", 5)});
  EXPECT_EQ(hr, S_OK);
  // Neither id is in the fixture's table, yet together they give the single phoneme byte "a"
  // instead of failing as id 9 does.
  EXPECT_EQ(transcribe(u"x", {0xE2B8, 0xE261}, &hr), std::vector<std::string>{std::string("a\0\0", 3)});
}

TEST_F(SapiLexiconTest, LexiconPronunciationsInTheirOrder) {
  add(u"hello", {b, a});
  add(u"hello", {c});
  HRESULT hr;
  const std::vector<std::string> expected{std::string("baa\0\0", 5), std::string("c\0\0", 3)};
  EXPECT_EQ(transcribe(u"hello", {}, &hr), expected);
  EXPECT_EQ(hr, S_OK);
}

TEST_F(SapiLexiconTest, WordsWithoutPronunciation) {
  add(u"bare", {});
  const std::u16string longest(128, u'w'), tooLong(129, u'w');
  add(longest, {a});
  add(tooLong, {a});
  HRESULT hr;
  // Starts as true, so that the false below has to come from the call.
  bool hasList = true;
  EXPECT_TRUE(transcribe(u"unknown", {}, &hr, &hasList).empty());
  EXPECT_FALSE(hasList);
  EXPECT_EQ(hr, S_OK);
  // In the lexicon without pronunciation: no list (the CE 5 edition makes an empty one).
  EXPECT_TRUE(transcribe(u"bare", {}, &hr, &hasList).empty());
  EXPECT_EQ(hasList, qx::kCe5);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(transcribe(longest, {}, &hr).size(), 1u);
  // 129 characters are not looked up (the CE 5 edition looks up any length).
  EXPECT_EQ(transcribe(tooLong, {}, &hr).size(), qx::kCe5 ? 1u : 0u);
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(transcribe(u"", {}, &hr, &hasList).empty());
  EXPECT_TRUE(debug.text().empty());
}

TEST_F(SapiLexiconTest, UnconvertiblePronunciationFailsTheWord) {
  // The first pronunciation would convert, but 9 does not, and one bad entry costs the word its
  // whole list.
  add(u"odd", {a});
  add(u"odd", {9});
  HRESULT hr = S_OK;
  bool hasList = true;
  EXPECT_TRUE(transcribe(u"odd", {}, &hr, &hasList).empty());
  EXPECT_FALSE(hasList);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_TRUE(transcribe(u"own", {a, 9}, &hr, &hasList).empty());
  EXPECT_EQ(hr, E_FAIL);
  if (qx::kCe5) {
    EXPECT_TRUE(debug.text().empty());
  } else {
    EXPECT_EQ(debug.utf8(),
              "KestErr: Create Word Transcription (SAPI lexicon) failed for display: shown word: odd (err:0x80004005)\n"
              "KestErr: Create Word Transcription (SAPI lexicon) failed for display: shown word: own (err:0x80004005)\n");
  }
}

TEST_F(SapiLexiconTest, ChangesAreHeldUntilReset) {
  HRESULT hr = S_OK;
  EXPECT_FALSE(lexicon->HasChanged(&hr));
  EXPECT_EQ(lexicon->GetChanges(&hr), nullptr);
  add(u"new", {a});
  EXPECT_TRUE(lexicon->HasChanged(&hr));
  // Asking twice shows that the question does not use up the change; ResetGeneration does that.
  EXPECT_TRUE(lexicon->HasChanged(&hr));
  const SPWORDLIST* changes = lexicon->GetChanges(&hr);
  ASSERT_NE(changes, nullptr);
  ASSERT_NE(changes->pFirstWord, nullptr);
  EXPECT_EQ(std::u16string(changes->pFirstWord->pszWord), u"new");
  EXPECT_EQ(lexicon->ResetGeneration(), S_OK);
  EXPECT_FALSE(lexicon->HasChanged(&hr));
  EXPECT_EQ(hr, S_OK);

  // A lexicon that no longer remembers the generation counts as changed.
  store().setOutOfSync(true);
  add(u"other", {b});
  EXPECT_TRUE(lexicon->HasChanged(&hr));
  EXPECT_EQ(hr, S_OK);
  // The lexicon counts as changed, but there is no list to say which words did.
  EXPECT_EQ(lexicon->GetChanges(&hr), nullptr);
  store().setOutOfSync(false);
  EXPECT_EQ(lexicon->ResetGeneration(), S_OK);
  EXPECT_FALSE(lexicon->HasChanged(&hr));
}

TEST_F(SapiLexiconTest, MissingTableFailsTheOpen) {
  CSapiLexicon missing(u"\\absent.tbl");
  EXPECT_EQ(missing.Open(), kPhoneTableMissing);
  // Close succeeds after a failed Open too.
  EXPECT_EQ(missing.Close(), S_OK);
}

TEST(NoPhoneConvertor, LeavesEveryWordToTheEngine) {
  CNoPhoneConvertor none;
  EXPECT_EQ(none.Open(), S_OK);
  SPPHONEID own[] = {1, 0};
  SPWORDENTRY word{};
  word.aPhoneId = own;
  // An arbitrary value that shows Transcribe leaves hr alone, even for a word with its own
  // pronunciation; GetChanges then sets E_FAIL.
  HRESULT hr = 12345;
  EXPECT_EQ(none.Transcribe(word, &hr), nullptr);
  EXPECT_EQ(hr, 12345);
  EXPECT_FALSE(none.HasChanged(&hr));
  EXPECT_EQ(none.ResetGeneration(), S_OK);
  EXPECT_EQ(none.GetChanges(&hr), nullptr);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(none.Close(), S_OK);
}

}  // namespace
