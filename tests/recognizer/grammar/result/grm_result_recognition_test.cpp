// End to end: a grammar compiled into a context image, installed into the
// engine's context data, recognised by the low-level recognizer on
// synthetic features, and read back through the result grammar.
#include <cstring>

#include "recognizer/grammar/result/grm_result.h"
#include "tests/recognizer/grammar/recognition_fixture.h"

namespace qtest {
namespace {

using asrtest::kSilence;

// Phone units without context: unit 0 the model states 11 13, unit 1 the
// states 20 21, unit 2 the silence state.
fixtures::LangDataDesc silenceLanguage() {
  fixtures::LangDataDesc d = asrtest::language();
  fixtures::UnitTables& u = *d.units;
  u.statesPerUnit = {2, 2, 1};
  u.trees = {{fixtures::leaf(11), fixtures::leaf(13)}, {fixtures::leaf(20), fixtures::leaf(21)}, {fixtures::leaf(kSilence)}};
  return d;
}

std::string units(std::initializer_list<uint16_t> list) {
  std::string bytes;
  for (uint16_t v : list) bytes += std::string(reinterpret_cast<const char*>(&v), 2);
  return bytes;
}

class GrmResultRecognitionTest : public RecognitionTest {
 protected:
  void SetUp() override {
    RecognitionTest::SetUp();
    // The pronunciations the lexicon gives: the boundary is silence.
    lexicon.table[std::string("##\0##\0\0", 7)] = {{2, units({2})}};
    lexicon.table[TableLexicon::text(u"a")] = {{2, units({0})}};
    lexicon.table[TableLexicon::text(u"b")] = {{2, units({1})}};
    useLanguage(silenceLanguage());
    owner.endOfUtterance = endOfUtterance;
  }
  void TearDown() override {
    if (res) {
      EXPECT_EQ(GrmResDestroy(&res), 0u);
    }
    RecognitionTest::TearDown();
  }

  // Installs the context's image into the engine (once) and recognises
  // the frames; the previous result is released.
  void recognise(GrmCtxHandle* c, const std::vector<uint8_t>& frames) {
    if (in) {
      ASSERT_EQ(GrmResDestroy(&res), 0u);
    } else {
      ASSERT_NO_FATAL_FAILURE(install(c));
      ASSERT_NO_FATAL_FAILURE(activate(c));
    }
    ASSERT_NO_FATAL_FAILURE(run(frames));
    ASSERT_NE(result, nullptr);
    // The result object's record: the kind first, then the engine's list.
    record = GrmResultRecord{result->flag, result->hypothesisCount, result->hypotheses};
    ASSERT_EQ(GrmResCreate(c, 3, &record, 0, 0, &res), 0u);
  }

  static QxResult endOfUtterance(uint32_t, AsrOwnerPair*) { return 0; }

  GrmResultRecord record{};
  GrmResHandle* res = nullptr;
};

TEST_F(GrmResultRecognitionTest, RecognisedWordsAndTagsComeBackThroughTheGrammar) {
  struct Case {
    std::vector<std::pair<uint16_t, int>> runs;
    std::string rule;
    std::vector<std::string> items;  // tags as #name
  } cases[] = {
      {{{kSilence, 6}, {11, 4}, {13, 4}, {20, 4}, {21, 4}, {kSilence, 6}}, "<pair>", {"a", "#first", "b", "#second"}},
      {{{kSilence, 6}, {20, 4}, {21, 4}, {kSilence, 6}}, "<single>", {"b"}},
  };
  GrmHandle* g = grammar(u"9 <pair> = ~a {first} ~b {second}; 9 <single> = ~b");
  ASSERT_NE(g, nullptr);
  int ownerMark = 0;
  g->owner = &ownerMark;
  GrmCtxHandle* c = context({g});
  ASSERT_NE(c, nullptr);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rule);
    recognise(c, asrtest::utterance(k.runs));
    ASSERT_GE(res->utteranceCount, 1u);
    const GrmUtterance* u = nullptr;
    ASSERT_EQ(GrmResGetUtterance(res, 0, &u), 0u);
    EXPECT_EQ(u->owner, &ownerMark);
    EXPECT_EQ(narrow(u->ruleId), k.rule);
    std::vector<std::string> items;
    for (uint32_t i = 0; i < u->itemCount; ++i)
      items.push_back(std::string(u->items[i].tag ? "#" : "").append(narrow(u->items[i].entries[0].text)));
    EXPECT_EQ(items, k.items);
    // Words follow one another; each tag sits at the end of its word.
    for (uint32_t i = 0; i < u->itemCount; ++i) {
      const GrmResultItem& it = u->items[i];
      if (it.tag) {
        ASSERT_GT(i, 0u);
        EXPECT_EQ(it.start, u->items[i - 1].end);
        EXPECT_EQ(it.end, u->items[i - 1].end);
      } else {
        EXPECT_LT(it.start, it.end);
        EXPECT_GE(it.start, u->start);
      }
    }
  }
}

}  // namespace
}  // namespace qtest
