// A compiled context image installed in the low-level recognizer and
// recognised on the fixture language data's synthetic features.
//
// The fixture language data (see the engine tests) scores state s best on
// the feature byte 11 s; its sample units expand as: the pause key 10 12
// 12, the unit 1 ("b") alone 20, the unit 0 ("a") alone 11 12 12. The data
// lacks feature 256, which tree networks would otherwise need flag 4 for.
#include "runtime/qx_heap.h"
#include "tests/recognizer/grammar/recognition_fixture.h"

namespace qtest {
namespace {

// A kind-2 pronunciation of 16-bit unit numbers in place of the word's own.
void pronounce(GrmHandle* g, const char16_t* text, std::vector<uint16_t> units) {
  for (uint32_t i = 0; i < g->wordCount; ++i) {
    GrmWord* w = g->words[i];
    if (!grm::wideEqual(w->text, text)) continue;
    ASSERT_EQ(w->recordCount, 1u);
    heap_Free(grm::heapOf(g), w->records[0].data);
    const uint32_t bytes = uint32_t(units.size() * 2);
    w->records[0] = {2, 0, bytes, heap_Alloc(grm::heapOf(g), bytes)};
    std::memcpy(w->records[0].data, units.data(), bytes);
    return;
  }
  FAIL() << "no such word";
}

// The boundary pronunciation (of the start and end states) as one 16-bit
// value of the given record kind.
void setBoundary(GrmHandle* g, uint32_t kind, uint16_t value) {
  g->boundary.kind = kind;
  std::memcpy(g->boundary.data, &value, 2);
  g->boundary.size = 2;
}

std::vector<uint8_t> said(std::vector<std::pair<uint16_t, int>> word) {
  std::vector<std::pair<uint16_t, int>> runs = {{10, 3}, {12, 4}};
  runs.insert(runs.end(), word.begin(), word.end());
  runs.insert(runs.end(), {{10, 3}, {12, 4}});
  return asrtest::utterance(runs);
}

class ContextRecognizeTest : public RecognitionTest {
 protected:
  void SetUp() override {
    RecognitionTest::SetUp();
    useLanguage(asrtest::language());
  }
  // The first hypothesis's word states.
  std::vector<uint32_t> recognize(const std::vector<uint8_t>& frames) {
    run(frames);
    std::vector<uint32_t> words;
    if (result && result->hypothesisCount)
      for (uint32_t i = 0; i < result->hypotheses[0].itemCount; ++i)
        words.push_back(result->hypotheses[0].items[i].alternatives[0].word);
    return words;
  }
  uint32_t mode() {
    uint32_t m = 0;
    asrspill_GetMode(in, &m);
    return m;
  }
};

// The start and end states carry the boundary pronunciation as the
// lexicon gives it (the pause unit), or no string at all: either way the
// list runs on the prefix tree at its default path length of one word,
// before and after the active states are handed over.
TEST_F(ContextRecognizeTest, AWordListImageIsRecognisedAsATree) {
  struct Case {
    const char* what;
    uint32_t boundaryKind;
  };
  const Case cases[] = {{"the pause", 2}, {"no string", 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GrmHandle* g = grammar(u"1 <top> = a:10 | b:20");
    pronounce(g, u"a", {0});
    pronounce(g, u"b", {1});
    setBoundary(g, k.boundaryKind, 0);  // the pause unit
    GrmCtxHandle* c = context({g});
    ASSERT_EQ(word(c, 180), 2u);
    ASSERT_NO_FATAL_FAILURE(install(c));
    EXPECT_EQ(mode(), uint32_t(kAsrModeTree));
    int32_t silence = 0;
    EXPECT_EQ(asrspill_GetParamEffective(in, kAsrParamMinTrailingSilence, &silence), 0u);
    EXPECT_EQ(silence, 400);  // twice word 34

    EXPECT_EQ(recognize(said({{20, 4}})), (std::vector<uint32_t>{0, 3, 1}));
    EXPECT_EQ(recognize(said({{11, 4}, {12, 4}, {12, 4}})), (std::vector<uint32_t>{0, 2, 1}));
    ASSERT_NO_FATAL_FAILURE(activate(c));
    EXPECT_EQ(recognize(said({{20, 4}})), (std::vector<uint32_t>{0, 3, 1}));
    EXPECT_EQ(text(c, 3), u"b");
    EXPECT_EQ(ctxdata_ContextDestroy(installed), kCtxInUse);
    ASSERT_NO_FATAL_FAILURE(uninstall());
  }
}

// A sequence is a general network, run as a word network: the start and
// end states carry the silence state as a literal item (kind 4).
TEST_F(ContextRecognizeTest, AGeneralImageIsRecognisedAsAWordNetwork) {
  GrmHandle* g = grammar(u"1 <top> = a bb");
  pronounce(g, u"a", {0});
  pronounce(g, u"bb", {1, 1});
  setBoundary(g, 4, asrtest::kSilence);
  GrmCtxHandle* c = context({g});
  ASSERT_EQ(word(c, 180), 0u);
  ASSERT_NO_FATAL_FAILURE(install(c));
  EXPECT_EQ(mode(), uint32_t(kAsrModeWordNet));
  EXPECT_EQ(recognize(asrtest::sampleUtterance()), (std::vector<uint32_t>{0, 2, 3, 1}));
  ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
}

}  // namespace
}  // namespace qtest
