// End to end: a grammar compiled into a context image, installed into the
// engine's context data, recognised by the low-level recognizer on
// synthetic features, and read back through the result grammar.
#include <cstring>

#include "recognizer/grammar/result/grm_result.h"
#include "tests/recognizer/engine/asrspill/engine_fixture.h"
#include "tests/recognizer/grammar/context/compiled_context_fixture.h"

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

class GrmResultRecognitionTest : public CompiledContextTest {
 protected:
  void SetUp() override {
    CompiledContextTest::SetUp();
    // The language block of the grammars and of the language data agree.
    const fixtures::LanguageBlock block = fixtures::languageBlock("ENU test");
    std::memcpy(language, block.data(), sizeof language);
    // The pronunciations the lexicon gives: the boundary is silence.
    lexicon.table[std::string("##\0##\0\0", 7)] = {{2, units({2})}};
    lexicon.table[TableLexicon::text(u"a")] = {{2, units({0})}};
    lexicon.table[TableLexicon::text(u"b")] = {{2, units({1})}};
    langData = fixtures::writeLangData(silenceLanguage());
    ASSERT_EQ(ctxdata_DataCreate(heap, langData.data(), &data), 0u);
  }
  void TearDown() override {
    if (res) {
      EXPECT_EQ(GrmResDestroy(&res), 0u);
    }
    if (in) {
      if (engineResult) {
        EXPECT_EQ(asrspill_FreeResult(in, engineResult), 0u);
      }
      EXPECT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
      EXPECT_EQ(asrspill_Destroy(in), 0u);
    }
    ctxdata_ContextDestroy(engineContext);
    ctxdata_DataDestroy(data);
    CompiledContextTest::TearDown();
  }

  // Installs the context's image into the engine (once) and recognises
  // the frames; the previous result is released.
  void recognise(GrmCtxHandle* c, const std::vector<uint8_t>& frames) {
    if (in) {
      ASSERT_EQ(GrmResDestroy(&res), 0u);
      ASSERT_EQ(asrspill_FreeResult(in, engineResult), 0u);
      engineResult = nullptr;
    } else {
      install(c);
    }
    ASSERT_EQ(asrspill_Start(in), 0u);
    uint32_t flags = 0;
    ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
    ASSERT_EQ(asrspill_EndOfData(in), 0u);
    ASSERT_EQ(asrspill_GetResult(in, &engineResult), 0u);
    ASSERT_NE(engineResult, nullptr);
    // The result object's record: the kind first, then the engine's list.
    record = GrmResultRecord{engineResult->flag, engineResult->hypothesisCount, engineResult->hypotheses};
    ASSERT_EQ(GrmResCreate(c, 3, &record, 0, 0, &res), 0u);
  }

  void install(GrmCtxHandle* c) {
    ASSERT_EQ(ctxdata_ContextCreate(heap, c->image, c->imageSize, nullptr, &engineContext), 0u);
    in = asrspill_Create(heap, &owner, this);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(asrspill_SetData(in, data), 0u);
    ASSERT_EQ(asrspill_SetContext(in, engineContext, 0, nullptr), 0u);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, 0), 0u);
    // The reachable states are the active entries, as the recognizer
    // object hands them on.
    uint32_t* active = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(GrmCtxGetActiveRuleIndices(c, &active, &count), 0u);
    const uint32_t status = asrspill_SetActivation(in, active, int32_t(count));
    EXPECT_EQ(GrmCtxFreeMemory(c, active), 0u);
    ASSERT_EQ(status, 0u);
  }

  static QxResult endOfUtterance(uint32_t, AsrOwnerPair*) { return 0; }
  static QxResult candidate(const uint32_t*, uint32_t, uint32_t* accept, AsrOwnerPair*) {
    *accept = 1;
    return 0;
  }

  AsrOwnerCallbacks owner{endOfUtterance, nullptr, nullptr, candidate};
  std::vector<uint8_t> langData;
  CtxDataHandle* data = nullptr;
  CtxContextHandle* engineContext = nullptr;
  RecognizerInstance* in = nullptr;
  LowLevelResult* engineResult = nullptr;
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
      items.push_back((u->items[i].tag ? "#" : "") + narrow(u->items[i].entries[0].text));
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
