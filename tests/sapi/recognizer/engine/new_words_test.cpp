// Grammar words transcribed again when the runtime's lexicon changes: the
// next grammar's creation finds the change, and the words of the grammars
// already there take the lexicon's pronunciations through the phone table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/sapi/host/phone_set.h"
#include "recognizer/grammar/words/grm_words.h"
#include "tests/sapi/recognizer/engine/sr_engine_fixture.h"
#include "tests/sapi/recognizer/phone_table_file.h"

namespace {

class NewWordsTest : public qtest::SrEngineTest {
 protected:
  void SetUp() override {
    SrEngineTest::SetUp();
    // The host's phones of the tone language's sounds.
    const sapi::host::PhoneSet* phones = sapi::host::PhoneSet::forLanguage(0x409);
    ASSERT_NE(phones, nullptr);
    std::vector<qtest::PhoneTableEntry> entries;
    for (auto [symbol, text] : {std::pair{u"aa", "a"}, {u"eh", "e"}, {u"ow", "o"}, {u"uw", "u"}}) {
      std::vector<SPPHONEID> id;
      std::string why;
      ASSERT_TRUE(phones->parse(symbol, &id, &why)) << why;
      ids[symbol] = id[0];
      entries.push_back({id, text});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    scratch.root().write("phones.tbl", qtest::phoneTableBytes(1, 2, entries));
    tokenString(u"Sapi5PhoneIDToQXPlusConvertor", u"1033", u"phones.tbl");
  }
  // The phonetic transcriptions the engine grammar holds for the word.
  std::vector<std::string> transcriptions(CEngineGrammar* g, const std::u16string& word) {
    const GrmIface& t = *ooc::interfaceTable<GrmIface>(g->Grm());
    void* o = ooc::interfaceObject<GrmIface>(g->Grm());
    void* buffer = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(t.GetWords(o, &buffer, &count), 0u);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
      const GrmWordEntry& w = static_cast<const GrmWordEntry*>(buffer)[i];
      if (word != w.text) continue;
      PublicTranscription* array = nullptr;
      uint32_t n = 0;
      EXPECT_EQ(t.GetWordTranscriptions(o, w, 1, &array, &n), 0u);
      for (uint32_t k = 0; k < n; ++k) out.emplace_back(static_cast<const char*>(array[k].data), array[k].size);
      t.FreeWordTranscriptions(o, array);
    }
    t.FreeWords(o, buffer);
    return out;
  }
  std::map<std::u16string, SPPHONEID> ids;
};

TEST_F(NewWordsTest, ALexiconChangeReachesTheGrammarsWords) {
  ASSERT_EQ(open(), S_OK);
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  CEngineGrammar* first = machine().Grammars().front()->EngineGrammar();
  const std::vector<std::string> before = transcriptions(first, u"alpha");
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(machine().ApplyGrammars(), S_OK);

  // The user gives "alpha" the sounds of "bravo".
  const SPPHONEID bravo[] = {ids[u"ow"], ids[u"uw"], 0};
  ASSERT_EQ(host->lexicon().add(eLEXTYPE_USER, u"alpha", 0x409, SPPS_Unknown, bravo), S_OK);
  ASSERT_EQ(loadRules("<RULE NAME=\"more\" TOPLEVEL=\"ACTIVE\"><P>bravo</P></RULE>"), S_OK);
  const std::vector<std::string> after = transcriptions(first, u"alpha");
  EXPECT_NE(after, before);
  EXPECT_EQ(after, std::vector<std::string>{std::string("ou\0\0", 4)});
  // The context is built again from the new words.
  EXPECT_FALSE(machine().ContextCurrent());
  // Words the lexicon does not hold keep the engine's own.
  EXPECT_FALSE(transcriptions(first, u"bravo").empty());

  // Nothing changed since: nothing is transcribed again.
  ASSERT_EQ(machine().ApplyGrammars(), S_OK);
  ASSERT_EQ(machine().TranscribeNewWords(false), S_OK);
  EXPECT_TRUE(machine().ContextCurrent());
}

TEST_F(NewWordsTest, AMissingPhoneTableFailsTheSetUp) {
  tokenString(u"Sapi5PhoneIDToQXPlusConvertor", u"1033", u"absent.tbl");
  EXPECT_EQ(open(), HRESULT(0x80000002u));
}

}  // namespace
