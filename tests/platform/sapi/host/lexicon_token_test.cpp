// The runtime's lexicon as an engine creates and reads it through COM, and
// object tokens over the registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/atl/atl_comptr.h"
#include "platform/com/com_activation.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_registry.h"
#include "platform/sapi/host/lexicon.h"
#include "platform/sapi/host/token.h"
#include "tests/platform/sapi/sapi_fixture.h"

namespace {

using sapi::host::LexiconService;

// Exercises the lexicon through its COM interface and object tokens through registry keys seeded
// for the test. The Lexicon fixture holds a LexiconService, which makes the class available to
// CoCreateInstance, and shares its store with the COM object: words put in on one side are seen on
// the other. Each change raises a generation number, by which a caller later asks what has
// changed. The token tests read values and subkeys, list the recognizer tokens, and create the
// engine a token names, checking the reason given when that fails.
class Lexicon : public qtest::SapiTest {
 protected:
  void SetUp() override {
    SapiTest::SetUp();
    // The service comes before CoCreateInstance, which finds no such class while nobody holds one.
    // The store is then emptied, so each test starts without words.
    service = LexiconService::acquire();
    service->store().clear();
    ASSERT_EQ(CoCreateInstance(CLSID_SpLexicon, nullptr, CLSCTX_ALL, ISpContainerLexicon::iid, lexicon.putVoid()), S_OK);
  }
  void TearDown() override {
    // Released in the reverse order of SetUp: the COM object, then the service behind it, and the
    // base fixture last.
    lexicon.reset();
    service.reset();
    SapiTest::TearDown();
  }
  // The pronunciations as "type:pos:ids" items.
  std::string pronunciations(const char16_t* word, uint32_t types, HRESULT* hr) {
    SPWORDPRONUNCIATIONLIST list{};
    *hr = lexicon->GetPronunciations(word, 0x409, types, &list);
    std::string out;
    for (const SPWORDPRONUNCIATION* p = list.pFirstWordPronunciation; p; p = p->pNextWordPronunciation) {
      out += std::to_string(p->eLexiconType) + ":" + std::to_string(p->ePartOfSpeech) + ":";
      // Phone ids end at a zero, so {40, 12, 33, 0} is written as "40.12.33.".
      for (const SPPHONEID* id = p->szPronunciation; *id; ++id) out += std::to_string(*id) + ".";
      out += " ";
    }
    // The entries and their phone ids lie in this one buffer, so it is freed once, after the walk.
    // The list starts zeroed, and freeing null does nothing.
    CoTaskMemFree(list.pvBuffer);
    return out;
  }

  std::shared_ptr<LexiconService> service;
  atl::ComPtr<ISpContainerLexicon> lexicon;
};

const SPPHONEID kOne[] = {40, 12, 33, 0};
const SPPHONEID kOther[] = {41, 0};

TEST_F(Lexicon, AnswersPronunciationsUserLexiconFirst) {
  HRESULT hr = S_OK;
  EXPECT_EQ(pronunciations(u"one", 3, &hr), "");
  EXPECT_EQ(hr, SPERR_NOT_IN_LEX);
  ASSERT_EQ(service->store().add(eLEXTYPE_APP, u"one", 0x409, SPPS_Noun, kOther), S_OK);
  ASSERT_EQ(lexicon->AddPronunciation(u"one", 0x409, SPPS_Unknown, kOne), S_OK);
  // The 3 asks for both lexicon types, 1 for the user's and 2 for the application's. The user's
  // entry comes first although it was added second. Its part of speech is 0, unknown; 4096 is
  // SPPS_Noun.
  EXPECT_EQ(pronunciations(u"one", 3, &hr), "1:0:40.12.33. 2:4096:41. ");
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(pronunciations(u"one", eLEXTYPE_APP, &hr), "2:4096:41. ");
  EXPECT_EQ(pronunciations(u"One", 3, &hr), "");
  EXPECT_EQ(hr, SPERR_NOT_IN_LEX) << "words compare exactly";
  // A word without pronunciation.
  ASSERT_EQ(lexicon->AddPronunciation(u"two", 0x409, SPPS_Unknown, nullptr), S_OK);
  EXPECT_EQ(pronunciations(u"two", 3, &hr), "");
  EXPECT_EQ(hr, SP_WORD_EXISTS_WITHOUT_PRONUNCIATION);
  // A buffer too small is grown; a big one is reused.
  SPWORDPRONUNCIATIONLIST list{};
  // Four bytes cannot hold even one entry. The size field tells the lexicon so, and after the call
  // it holds the size of the larger buffer.
  list.pvBuffer = static_cast<uint8_t*>(CoTaskMemAlloc(4));
  list.ulSize = 4;
  ASSERT_EQ(lexicon->GetPronunciations(u"one", 0x409, 3, &list), S_OK);
  EXPECT_GT(list.ulSize, 4u);
  uint8_t* grown = list.pvBuffer;
  ASSERT_EQ(lexicon->GetPronunciations(u"one", 0x409, 3, &list), S_OK);
  EXPECT_EQ(list.pvBuffer, grown);
  CoTaskMemFree(list.pvBuffer);
  EXPECT_EQ(lexicon->GetPronunciations(u"", 0x409, 3, &list), E_INVALIDARG);
  // A request that names no lexicon type is a bad argument, not a word that was not found.
  EXPECT_EQ(lexicon->GetPronunciations(u"one", 0x409, 0, &list), E_INVALIDARG);
}

TEST_F(Lexicon, TellsTheWordsChangedSinceAGeneration) {
  uint32_t start = 0;
  ASSERT_EQ(lexicon->GetGeneration(&start), S_OK);
  ASSERT_EQ(lexicon->AddPronunciation(u"one", 0x409, SPPS_Unknown, kOne), S_OK);
  ASSERT_EQ(lexicon->AddPronunciation(u"two", 0x409, SPPS_Unknown, kOther), S_OK);
  ASSERT_EQ(lexicon->AddPronunciation(u"two", 0x409, SPPS_Unknown, kOther), S_OK);  // no change
  ASSERT_EQ(lexicon->RemovePronunciation(u"one", 0x409, SPPS_Unknown, nullptr), S_OK);
  EXPECT_EQ(lexicon->RemovePronunciation(u"one", 0x409, SPPS_Unknown, nullptr), SPERR_NOT_IN_LEX);
  uint32_t now = 0;
  lexicon->GetGeneration(&now);
  // Three calls changed something: adding "one", adding "two" and removing "one". The repeated add
  // and the second removal leave the generation alone.
  EXPECT_EQ(now, start + 3);

  uint32_t generation = start;
  SPWORDLIST list{};
  // The generation goes in as the one the caller knows and comes back as the current one, ready
  // for the next call.
  ASSERT_EQ(lexicon->GetGenerationChange(0, &generation, &list), S_OK);
  EXPECT_EQ(generation, now);
  std::string words;
  for (const SPWORD* w = list.pFirstWord; w; w = w->pNextWord) {
    // The words here are only "one" and "two", so the first letter is enough to tell them apart.
    words += std::string(w->eWordType == eWORDTYPE_ADDED ? "+" : "-") + (w->pszWord[0] == u'o' ? "one" : "two");
    for (const SPWORDPRONUNCIATION* p = w->pFirstWordPronunciation; p; p = p->pNextWordPronunciation) {
      words.append("(").append(std::to_string(p->szPronunciation[0])).append(")");
    }
    words += " ";
  }
  // Each word appears once with its net change. "one" was added and removed again, so it is listed
  // as removed and without phones; "two" carries 41, the first id of kOther.
  EXPECT_EQ(words, "+two(41) -one ");
  // Nothing changed since: an empty list.
  ASSERT_EQ(lexicon->GetGenerationChange(0, &generation, &list), S_OK);
  EXPECT_EQ(list.pFirstWord, nullptr);
  CoTaskMemFree(list.pvBuffer);
}

TEST_F(Lexicon, IsOutOfSyncForGenerationsItNoLongerRemembers) {
  uint32_t start = 0;
  lexicon->GetGeneration(&start);
  // The loop runs to kHistory inclusive, which makes one change more than the store remembers, so
  // the step right after the starting generation is gone.
  for (size_t i = 0; i <= sapi::host::LexiconStore::kHistory; ++i) {
    // The index is spelled in base 26, lowest digit first: 0 gives "waaa" and 27 gives "wbba".
    // Each word must be new, because adding the same one again would not raise the generation.
    const std::u16string w{u'w', char16_t(u'a' + i % 26), char16_t(u'a' + i / 26 % 26), char16_t(u'a' + i / 676)};
    ASSERT_EQ(lexicon->AddPronunciation(w.c_str(), 0x409, SPPS_Unknown, i % 2 ? kOne : nullptr), S_OK);
  }
  SPWORDLIST list{};
  uint32_t generation = start;
  EXPECT_EQ(lexicon->GetGenerationChange(0, &generation, &list), SPERR_LEX_VERY_OUT_OF_SYNC);
  uint32_t future = start + 5000;
  EXPECT_EQ(lexicon->GetGenerationChange(0, &future, &list), SPERR_LEX_VERY_OUT_OF_SYNC);
  // The fault switch: even the current generation.
  lexicon->GetGeneration(&generation);
  service->store().setOutOfSync(true);
  EXPECT_EQ(lexicon->GetGenerationChange(0, &generation, &list), SPERR_LEX_VERY_OUT_OF_SYNC);
  service->store().setOutOfSync(false);
  // The same generation is answered once the switch is off, so the refusal before came from the
  // switch alone.
  EXPECT_EQ(lexicon->GetGenerationChange(0, &generation, &list), S_OK);
  CoTaskMemFree(list.pvBuffer);
}

TEST_F(Lexicon, IsOfferedOnlyWhileAServiceIsHeld) {
  lexicon.reset();
  service.reset();
  atl::ComPtr<ISpLexicon> none;
  EXPECT_EQ(CoCreateInstance(CLSID_SpLexicon, nullptr, CLSCTX_ALL, ISpLexicon::iid, none.putVoid()), REGDB_E_CLASSNOTREG);
  auto a = LexiconService::acquire();
  auto b = LexiconService::acquire();
  EXPECT_EQ(a, b) << "hosts share one store";
  ASSERT_EQ(CoCreateInstance(CLSID_SpLexicon, nullptr, CLSCTX_ALL, ISpLexicon::iid, none.putVoid()), S_OK);
}

using Tokens = qtest::SapiTest;

TEST_F(Tokens, ReadTheirValuesAndKeysChecked) {
  const std::u16string path = qtest::kMockRecognizerToken;
  ASSERT_EQ(plat::registrySeedDword(plat::kHkeyLocalMachine, (path + u"\\Parameters").c_str(), u"G2PCacheCapacity", 500), 0u);
  // Three bytes cannot be UTF-16 text, whose units are two bytes each. This gives the value a
  // string type with a size that does not fit it.
  ASSERT_EQ(plat::registrySeed(plat::kHkeyLocalMachine, (path + u"\\Parameters").c_str(), u"Broken", plat::kRegSz, "ab\0c", 3),
            0u);
  atl::ComPtr<ISpObjectToken> token;
  ASSERT_EQ(sapi::host::createToken(path, token.put()), S_OK);
  char16_t* text = nullptr;
  ASSERT_EQ(token->GetId(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"HKEY_LOCAL_MACHINE\\" + path);
  CoTaskMemFree(text);
  // A null name reads the key's default value.
  ASSERT_EQ(token->GetStringValue(nullptr, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"mock recognizer");
  CoTaskMemFree(text);
  EXPECT_EQ(token->GetStringValue(u"Missing", &text), SPERR_NOT_FOUND);
  // The pointer still held the address freed above, so the failed read has to set it to null.
  EXPECT_EQ(text, nullptr);

  atl::ComPtr<ISpDataKey> parameters;
  ASSERT_EQ(token->OpenKey(u"Parameters", parameters.put()), S_OK);
  uint32_t v = 0;
  ASSERT_EQ(parameters->GetDWORD(u"G2PCacheCapacity", &v), S_OK);
  EXPECT_EQ(v, 500u);
  // 1630 is ERROR_UNSUPPORTED_TYPE: the value exists but is a number. The 13 below is
  // ERROR_INVALID_DATA, for a string whose bytes do not fit.
  EXPECT_EQ(parameters->GetStringValue(u"G2PCacheCapacity", &text), HRESULT_FROM_WIN32(1630)) << "another type";
  EXPECT_EQ(parameters->GetStringValue(u"Broken", &text), HRESULT_FROM_WIN32(13)) << "an odd size";
  EXPECT_EQ(parameters->GetDWORD(u"Broken", &v), HRESULT_FROM_WIN32(1630));
  atl::ComPtr<ISpDataKey> missing;
  EXPECT_EQ(token->OpenKey(u"Overrides", missing.put()), SPERR_NOT_FOUND);

  std::vector<std::u16string> values;
  for (uint32_t i = 0; parameters->EnumValues(i, &text) == S_OK; ++i) {
    values.push_back(text);
    CoTaskMemFree(text);
  }
  EXPECT_EQ(values, (std::vector<std::u16string>{u"G2PCacheCapacity", u"Broken"}));
  // Two values were seeded, at 0 and 1, so index 2 is the first past the end and is what stops the
  // loop above.
  EXPECT_EQ(parameters->EnumValues(2, &text), SPERR_NO_MORE_ITEMS);
  ASSERT_EQ(token->EnumKeys(0, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Attributes");
  CoTaskMemFree(text);
  EXPECT_EQ(sapi::host::createToken(path + u"x", token.put()), SPERR_NOT_FOUND);
}

TEST_F(Tokens, AreListedWithWhatTheRuntimePicksThemBy) {
  const auto tokens = sapi::host::listTokens(sapi::kRecognizerTokens);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].key, u"MockRecognizer");
  EXPECT_EQ(tokens[0].language, 0x409);
  EXPECT_EQ(tokens[0].name, u"mock");
  EXPECT_EQ(tokens[0].clsid, com::guidText(mock::kMockRecognizer));
}

TEST_F(Tokens, NameTheEngineToCreateOrSayWhyNot) {
  struct Case {
    std::u16string clsid;  // empty: none written
    std::string why;
  };
  const std::u16string path = std::u16string(sapi::kRecognizerTokens) + u"\\Other";
  const std::string name = "the token HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Recognizers\\Tokens\\Other";
  const Case cases[] = {
      {u"", name + " names no engine class (it has no CLSID value): its server is not installed"},
      {u"{bad}", name + " has the CLSID value \"{bad}\", which is not a class id"},
      {u"{00000000-1111-2222-3333-444444444444}",
       "the engine class {00000000-1111-2222-3333-444444444444} of " + name + " is not registered: its server is not installed"},
  };
  for (const Case& c : cases) {
    // Clears what the previous case wrote, so that no CLSID is carried over into the next one.
    plat::regDeleteKey(plat::kHkeyLocalMachine, path.c_str());
    // Writing the default value creates the key. Without it, the case that has no CLSID would fail
    // because the token does not exist, with a different reason.
    ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, path.c_str(), nullptr, u"other"), 0u);
    if (!c.clsid.empty()) plat::registrySeedString(plat::kHkeyLocalMachine, path.c_str(), sapi::kTokenClsid, c.clsid);
    void* engine = nullptr;
    atl::ComPtr<ISpObjectToken> token;
    std::string why;
    EXPECT_TRUE(FAILED(sapi::host::createEngine(path, ISpSREngine::iid, &engine, token.put(), &why)));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(engine, nullptr);
  }
  void* engine = nullptr;
  atl::ComPtr<ISpObjectToken> token;
  std::string why;
  // "Other2" was never seeded, so this fails at the token itself, before any class id is looked
  // at.
  EXPECT_EQ(sapi::host::createEngine(path + u"2", ISpSREngine::iid, &engine, token.put(), &why), SPERR_NOT_FOUND);
  EXPECT_EQ(why, name + "2 does not exist");
  ASSERT_EQ(sapi::host::createEngine(qtest::kMockRecognizerToken, ISpSREngine::iid, &engine, token.put(), &why), S_OK);
  // The engine comes back as a plain pointer of the interface asked for, holding a reference that
  // no smart pointer will give up, so it is released by hand.
  static_cast<ISpSREngine*>(engine)->Release();
}

}  // namespace
