// The English plug-in over espeak-ng, as the recognizer reaches it: loaded
// by the grapheme-to-phoneme object for the code ENU, answering words in
// the demo phone set (espeak-ng 1.51's accents), through the lexicon into
// speech units of the demo language data, and refusing what is not a word
// or not a well-formed request.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "platform/g2p/espeak_g2p.h"
#include "platform/plat_debug.h"
#include "recognizer/api/lng_object.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "tests/platform/g2p/espeak_g2p_fixture.h"
#include "tools/train/espeak_phones.h"
#include "tests/recognizer/object_heap.h"

namespace {

using qtest::EspeakG2pTest;

constexpr uint32_t kSpeechUnits = 8;  // the public type of speech-unit answers

// The phone symbols of a transcription, its notation's group taken apart.
std::vector<std::string> symbols(const std::string& t) {
  // Brackets and bars turn into blanks before the split, so "(t @|t A:)" gives t, @, t, A:. The
  // grouping is lost, which does not matter for looking each symbol up in the phone set.
  std::string plain = t;
  for (char& c : plain) {
    if (c == '(' || c == ')' || c == '|') c = ' ';
  }
  std::istringstream in(plain);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

TEST_F(EspeakG2pTest, LoadsForTheLanguageCodeAsTheObjectNamesIt) {
  for (const char16_t* code : {u"ENU", u"enu"}) {
    FacBigG2P* g = open(code);
    ASSERT_NE(g, nullptr);
#if QX_EDITION_CE5
    // The CE 5 G2P interface has the result methods alone.
    EXPECT_EQ(std::u16string(FacBigG2P_GetLanguage(g)), code);
#else
    // The code comes back in the spelling it was opened with, so "enu" is not turned into capitals
    // although both spellings load the plug-in.
    EXPECT_EQ(std::u16string(g2p(g).GetLanguage(g)), code);
#endif
    EXPECT_EQ(transcribe(g, u"kitchen"), "k I t&S @ n");
    EXPECT_EQ(HeapObject__Delete(g), 0u);
  }
}

// Where the accents agree, the answer is one plain phone string; where they differ, it is a group
// in which each alternative is written out whole, as for tomato.
TEST_F(EspeakG2pTest, WordsComeOutInTheDemoPhoneSetWithEachAccentsOwnPronunciation) {
  FacBigG2P* g = open();
  ASSERT_NE(g, nullptr);
  // transcribe shows a refusal as its number in brackets, so refused words can stand in the same
  // table as answered ones.
  const std::string none = failure(espeakg2p::kNoPronunciation);
  const struct {
    const char16_t* word;
    std::string phones;
  } cases[] = {
      {u"kitchen", "k I t&S @ n"},
      {u"KITCHEN", "k I t&S @ n"},
      {u"Kitchen", "k I t&S @ n"},
      {u"iPhone", "a&I f o&U n"},
      {u"don't", "d o&U n t"},
      {u"don\u2019t", "d o&U n t"},  // the typographic apostrophe
      {u"O'Brien", "o&U b r a&I @ n"},
      {u"Wi-Fi", "w a&I f a&I"},
      {u"Wi\u2011Fi", "w a&I f a&I"},  // the non-breaking hyphen
      {u"B2B", "b i: t u: b i:"},
      {u"caf\u00E9", "k a f e&I"},
      {u"turn on", "(t @: n Q n|t V r n Q n)"},  // Scottish English says the r
      {u"42", "(f O: t I t u:|f O: r t I t u:)"},
      {u"tomato", "(t @ m e&I t o&U|t @ m A: t o&U)"},
      // Nothing a voice would say, another script, no word at all.
      {u"--", none},
      {u"'", none},
      {u"\u6771\u4EAC", none},
      {u"k\u0430t", none},  // a Cyrillic letter among Latin ones
      {u"", none},
  };
  // A second check that does not depend on the expected strings: each symbol answered must be in
  // the phone set of the training tool, or the language data would have no unit for it.
  const std::vector<std::string>& phoneSet = train::espeakPhoneSet();
  for (const auto& c : cases) {
    const std::string t = transcribe(g, c.word);
    EXPECT_EQ(t, c.phones) << plat::utf16ToUtf8(c.word);
    // The bracketed number holds no phones and would fail the lookup below.
    if (t == none) continue;
    for (const std::string& s : symbols(t))
      EXPECT_NE(std::find(phoneSet.begin(), phoneSet.end(), s), phoneSet.end()) << s;
  }
  EXPECT_EQ(HeapObject__Delete(g), 0u);
}

TEST_F(EspeakG2pTest, LongWordsAnswerPhonesOrTheFailureWord) {
  FacBigG2P* g = open();
  ASSERT_NE(g, nullptr);
  const std::vector<std::string>& phoneSet = train::espeakPhoneSet();
  // Each filler is repeated up to the longest word allowed. One of two or three characters can
  // overshoot that length, so the word is then cut to it exactly.
  for (const char16_t* fill : {u"a", u"9", u"x-", u"Q9'"}) {
    std::u16string word;
    while (word.size() < kG2pLongestWord) word += fill;
    word.resize(kG2pLongestWord);
    const std::string t = transcribe(g, word);
    // Either outcome is accepted at this length. What must not happen is an answer with a symbol
    // outside the phone set, such as one cut short at the end of a buffer.
    if (t == failure(espeakg2p::kNoPronunciation)) continue;
    for (const std::string& s : symbols(t))
      EXPECT_NE(std::find(phoneSet.begin(), phoneSet.end(), s), phoneSet.end()) << s;
  }
  EXPECT_EQ(HeapObject__Delete(g), 0u);
}

// The demo language data's lexicon with the plug-in behind its dictionary.
class EspeakLexiconTest : public EspeakG2pTest {
 protected:
  // The order matters: the lexicon is constructed over the language object, and the plug-in is
  // attached last, through its interface, once both it and the lexicon exist.
  void SetUp() override {
    EspeakG2pTest::SetUp();
    std::ifstream in(std::string(QOLM_DATA_DIRECTORY) + "/enu-demo.langdata", std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(data.empty());
    lng = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
    ASSERT_EQ(LngObject_Con(lng, nullptr, ResourceHandle{}, data.data(), uint32_t(data.size())), 0u);
    lex = static_cast<LexObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LexObject)));
    ASSERT_EQ(LexObject_Con(lex, nullptr, env.resource, lng, "demo", nullptr), 0u);
    // The assertion also makes the assignment, so TearDown finds the object in g.
    ASSERT_NE(g = open(), nullptr);
    ASSERT_EQ(LexObject_SetG2P(lex, ooc::interfaceOf(g, kG2pInterfaceId)), 0u);
  }
  void TearDown() override {
    // The lexicon goes first because it was given the other two. TearDown also runs after a failed
    // assertion in SetUp, when the later pointers are still null, so those are skipped.
    for (void* o : {static_cast<void*>(lex), static_cast<void*>(g), static_cast<void*>(lng)}) {
      if (o) {
        EXPECT_EQ(HeapObject__Delete(o), 0u);
      }
    }
    EspeakG2pTest::TearDown();
  }
  // The word's speech-unit pronunciations as the data's symbols.
  std::set<std::string> units(const char16_t* word) {
    // The lexicon hands out the array, and it has to go back through LexObject_FreePronunciations
    // once its text is copied.
    PublicTranscription* array = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(LexObject_GetPronunciations(lex, word, kSpeechUnits, &array, &count), 0u);
    uint16_t symbolCount, width;
    // The header is read as raw bytes: a 16-bit symbol count at offset 0 and a 16-bit cell width
    // at offset 4. Copying avoids any demand on the alignment of the data.
    std::memcpy(&symbolCount, lng->phonemeHeader, 2);
    std::memcpy(&width, lng->phonemeHeader + 4, 2);
    std::set<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
      std::string text;
      // size counts bytes and a unit takes two of them, so a size of 12 means six units.
      for (uint32_t u = 0; u < array[i].size / 2; ++u) {
        const uint16_t unit = static_cast<const uint16_t*>(array[i].data)[u];
        EXPECT_LT(unit, symbolCount);
        // The symbols lie in cells of equal width, so a unit is an index: with a width of 8, unit
        // 3 would start at byte 24. Each cell is read as a string up to its null.
        const char* symbol = reinterpret_cast<const char*>(lng->phonemeSymbols) + unit * width;
        text.append(text.empty() ? "" : " ").append(symbol);
      }
      // A set makes the comparison independent of the order of the pronunciations, and it also
      // hides repeated ones.
      out.insert(text);
    }
    EXPECT_EQ(LexObject_FreePronunciations(lex, array), 0u);
    return out;
  }
  std::vector<uint8_t> data;
  LngObject* lng = nullptr;
  LexObject* lex = nullptr;
  FacBigG2P* g = nullptr;
};

TEST_F(EspeakLexiconTest, EveryAccentsPronunciationBecomesSpeechUnitsOfTheDemoData) {
  using Units = std::set<std::string>;
  EXPECT_EQ(units(u"kitchen"), Units{"k I t&S @ n"});
  EXPECT_EQ(units(u"Wi-Fi"), Units{"w a&I f a&I"});
  // The plug-in's single answer "(a|b)" arrives here as two separate pronunciations.
  EXPECT_EQ(units(u"tomato"), (Units{"t @ m e&I t o&U", "t @ m A: t o&U"}));
  // The plug-in's failure reaches the lexicon's caller.
  PublicTranscription* array = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(LexObject_GetPronunciations(lex, u"--", kSpeechUnits, &array, &count), espeakg2p::kNoPronunciation);
}

// Calls the plug-in's function table directly, without the object that normally stands in front of
// it, so that bad arguments reach the plug-in itself.
TEST_F(EspeakG2pTest, MalformedRequestsAndUnknownInstancesAreRefused) {
  FacBigG2P* g = open();
  ASSERT_NE(g, nullptr);
  const G2pPlugin& table = *g->big.plugin;
  void* entry = nullptr;
  // Looked up in the library that g has already loaded, so the entry point belongs to the same
  // plug-in as the table above.
  ASSERT_EQ(ooc::classAs<BrokLibraryClass>(g->library)->library.GetSymbol(g->library, "g2p_GetInterface", &entry), 0u);
  const G2pPlugin* other = nullptr;
  EXPECT_EQ(reinterpret_cast<G2pGetInterface>(entry)(1, &other), espeakg2p::kBadArgument);
  EXPECT_EQ(reinterpret_cast<G2pGetInterface>(entry)(kG2pInterfaceVersion, nullptr), espeakg2p::kBadArgument);
  EXPECT_EQ(other, nullptr);
  // These two entries are null in this plug-in, so a caller has to test them before calling.
  EXPECT_EQ(table.Command, nullptr);
  EXPECT_EQ(table.TranscribeTts, nullptr);
  EXPECT_EQ(table.ObjOpen(SafeHandle{}, env.resource, nullptr), espeakg2p::kBadArgument);

  MessageObject* m = nullptr;
  ASSERT_EQ(msg_ObjOpen(0, qtest::objectHeap(), &m), 0u);
  int stranger = 0;
  // No word block; an unknown instance.
  EXPECT_EQ(table.TranscribeBroadQxp(g->big.instance, m), espeakg2p::kBadArgument);
  // Room for eight characters: the seven letters of kitchen and the null behind them. used counts
  // the letters alone, which is why 7 is accepted below and 9, more than the block holds, is
  // refused.
  ASSERT_EQ(msg_AllocBlock(m, kG2pWordTag, 8), 0u);
  MessageBlock* word = nullptr;
  uint16_t capacity = 0;
  ASSERT_EQ(msg_GetpBlock(m, kG2pWordTag, &word, &capacity), 0u);
  std::memcpy(word->data, u"kitchen", 8 * sizeof(char16_t));
  word->used = 7;
  // An address that is readable but was never handed out as an instance must be answered with an
  // error, just like null.
  EXPECT_EQ(table.TranscribeBroadQxp(&stranger, m), espeakg2p::kBadArgument);
  EXPECT_EQ(table.TranscribeBroadQxp(nullptr, m), espeakg2p::kBadArgument);
  EXPECT_EQ(table.TranscribeBroadQxp(g->big.instance, nullptr), espeakg2p::kBadArgument);
  // A count beyond the block is not read.
  word->used = 9;
  EXPECT_EQ(table.TranscribeBroadQxp(g->big.instance, m), espeakg2p::kBadArgument);
  word->used = 7;
  // The same message works after all those refusals, so a refused request leaves the message
  // usable.
  ASSERT_EQ(table.TranscribeBroadQxp(g->big.instance, m), 0u);
  MessageBlock* result = nullptr;
  ASSERT_EQ(msg_GetpBlock(m, kG2pResultTag, &result, &capacity), 0u);
  // The result is taken by its length in used and not by a closing null.
  EXPECT_EQ(std::string(static_cast<const char*>(result->data), result->used), "k I t&S @ n");
  EXPECT_EQ(msg_ObjClose(m), 0u);

  // Neither call may disturb the real instance, which is still open here and goes with g.
  EXPECT_EQ(table.ObjClose(&stranger), espeakg2p::kBadArgument);
  EXPECT_EQ(table.ObjClose(nullptr), espeakg2p::kBadArgument);
  EXPECT_EQ(HeapObject__Delete(g), 0u);
}

}  // namespace
