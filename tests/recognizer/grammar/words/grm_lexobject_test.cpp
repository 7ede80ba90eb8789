// Phonetic completion through the engine's lexicon object over fixture
// language data with a built-in dictionary.
#include <memory>

#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/grammar/grammar_fixture.h"
#include "tests/recognizer/lexicon/p2su/language_fixture.h"
#include "tools/fixtures/dictionary_writer.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

// Builds language data whose dictionary holds one word, constructs a lexicon object over it, and
// completes grammar words through that object. The base SetUp runs first because the lexicon
// object is built on rsrc; the grammar is then opened on the object's lexIface. Tear-down goes in
// reverse: the lexicon object is deleted before the language data it was built over, and the base
// fixture ends last.
class GrmLexObjectTest : public GrammarTest {
 protected:
  void SetUp() override {
    GrammarTest::SetUp();
    symbols = narrowInventory();
    fixtures::LangDataDesc d = LanguageFixture::describe(symbols, {}, "Broad");
    d.dictionary = {fixtures::phonemeEntry(u"hello", {"h E l O"}, "ENU")};
    languageData = std::make_unique<LanguageFixture>(d);
    ASSERT_EQ(languageData->status, 0u);
    lexObject = static_cast<LexObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexObject)));
    ASSERT_EQ(LexObject_Con(lexObject, nullptr, rsrc, languageData->object(), "test data 1", nullptr), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(HeapObject__Delete(lexObject), 0u);
    languageData.reset();
    GrammarTest::TearDown();
  }
  GrmHandle* openOverLexObject() {
    GrmHandle* g = nullptr;
    EXPECT_EQ(GrmOpen(rsrc, SafeHandle{}, "BNF+EMV1.0", nullptr, nullptr, 0, &lexObject->lexIface, language,
                      &GrammarTest::logMessage, this, kGrmNoCompile, nullptr, &g),
              0u);
    return g;
  }
  std::vector<std::string> symbols;
  std::unique_ptr<LanguageFixture> languageData;
  LexObject* lexObject = nullptr;
};

TEST_F(GrmLexObjectTest, DictionaryWordsGetSpeechUnitsAndUnknownWordsFail) {
  GrmHandle* g = openOverLexObject();
  GrmWord *hello, *unknown;
  ASSERT_EQ(GrmAddWord(g, u"hello", nullptr, 0, kGrmWordPending, 1, &hello), 0u);
  ASSERT_EQ(GrmCompletePhonetics(g), 0u);
  bool units = false;
  for (uint32_t i = 0; i < hello->recordCount; ++i) {
    if (hello->records[i].kind != 2) continue;
    units = true;
    // The record holds four 16-bit indices into symbols, 4 * 2 = 8 bytes, so the reads below stay
    // inside it; joined, the names give back the dictionary's h E l O.
    ASSERT_EQ(hello->records[i].size, 8u);
    const auto* u = static_cast<const uint16_t*>(hello->records[i].data);
    EXPECT_EQ(symbols.at(u[0]) + symbols.at(u[1]) + symbols.at(u[2]) + symbols.at(u[3]), "hElO");
  }
  EXPECT_TRUE(units);
  // The earlier word has been completed, so the failure of the next call comes from this word,
  // which the dictionary lacks.
  ASSERT_EQ(GrmAddWord(g, u"zyxw", nullptr, 0, kGrmWordPending, 1, &unknown), 0u);
  EXPECT_EQ(GrmCompletePhonetics(g), 0x8210f40cu);
  EXPECT_EQ(lastMessage(), "Error getting phonetic transcription for word (zyxw).");
  ASSERT_EQ(GrmClose(&g), 0u);
}

}  // namespace
}  // namespace qtest
