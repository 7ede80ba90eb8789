// A compiled context image installed in the low-level recognizer and
// recognised on the fixture language data's synthetic features.
//
// The fixture language data (see the engine tests) scores state s best on
// the feature byte 11 s; its sample units expand as: the pause key 10 12
// 12, the unit 1 ("b") alone 20, the unit 0 ("a") alone 11 12 12. The data
// lacks feature 256, which tree networks would otherwise need flag 4 for.
#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/asrspill/asrspill_instance.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/engine/asrspill/engine_fixture.h"
#include "tests/recognizer/grammar/context/context_fixture.h"
#include "tools/fixtures/langdata_writer.h"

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

std::vector<uint8_t> said(std::vector<std::pair<uint16_t, int>> word) {
  std::vector<std::pair<uint16_t, int>> runs = {{10, 3}, {12, 4}};
  runs.insert(runs.end(), word.begin(), word.end());
  runs.insert(runs.end(), {{10, 3}, {12, 4}});
  return asrtest::utterance(runs);
}

class ContextRecognizeTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    const fixtures::LanguageBlock block = fixtures::languageBlock("ENU test");
    std::memcpy(language, block.data(), block.size());
    data = fixtures::writeLangData(asrtest::language());
    ASSERT_EQ(ctxdata_DataCreate(heap, data.data(), &dataHandle), 0u);
  }
  void TearDown() override {
    if (in) {
      EXPECT_EQ(asrspill_Destroy(in), 0u);
    }
    if (installed) {
      installed->inUse = 0;  // left installed by a failed test
      EXPECT_EQ(ctxdata_ContextDestroy(installed), 0u);
    }
    ctxdata_DataDestroy(dataHandle);
    ContextTest::TearDown();
  }
  static QxResult accept(const uint32_t*, uint32_t, uint32_t* ok, AsrOwnerPair*) {
    *ok = 1;
    return 0;
  }
  // The first hypothesis's word states.
  std::vector<uint32_t> recognize(const std::vector<uint8_t>& frames) {
    EXPECT_EQ(asrspill_Start(in), 0u);
    uint32_t flags = 0;
    EXPECT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
    EXPECT_EQ(asrspill_EndOfData(in), 0u);
    LowLevelResult* r = nullptr;
    EXPECT_EQ(asrspill_GetResult(in, &r), 0u);
    std::vector<uint32_t> words;
    if (r && r->hypothesisCount)
      for (uint32_t i = 0; i < r->hypotheses[0].itemCount; ++i)
        words.push_back(r->hypotheses[0].items[i].alternatives[0].word);
    asrspill_FreeResult(in, r);
    return words;
  }

  // The image installed in a new recognizer instance, second pass off.
  void install(const GrmCtxHandle* c) {
    ASSERT_EQ(ctxdata_ContextCreate(heap, c->image, c->imageSize, nullptr, &installed), 0u);
    in = asrspill_Create(heap, &owner, this);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(asrspill_SetData(in, dataHandle), 0u);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, 0), 0u);
    ASSERT_EQ(asrspill_SetContext(in, installed, 0, nullptr), 0u);
  }
  uint32_t mode() {
    uint32_t m = 0;
    asrspill_GetMode(in, &m);
    return m;
  }

  std::vector<uint8_t> data;
  CtxDataHandle* dataHandle = nullptr;
  CtxContextHandle* installed = nullptr;
  RecognizerInstance* in = nullptr;
  AsrOwnerCallbacks owner{nullptr, nullptr, nullptr, accept};
};

TEST_F(ContextRecognizeTest, AWordListImageIsRecognisedAsATree) {
  GrmHandle* g = grammar(u"1 <top> = a:10 | b:20");
  pronounce(g, u"a", {0});
  pronounce(g, u"b", {1});
  g->boundary.kind = 8;  // the start and end states carry no string
  GrmCtxHandle* c = context({g});
  ASSERT_EQ(word(c, 180), 2u);
  ASSERT_NO_FATAL_FAILURE(install(c));
  EXPECT_EQ(mode(), uint32_t(kAsrModeTree));
  int32_t silence = 0;
  EXPECT_EQ(asrspill_GetParamEffective(in, kAsrParamMinTrailingSilence, &silence), 0u);
  EXPECT_EQ(silence, 400);  // twice word 34

  EXPECT_EQ(recognize(said({{20, 4}})), (std::vector<uint32_t>{0, 3, 1}));
  EXPECT_EQ(recognize(said({{11, 4}, {12, 4}, {12, 4}})), (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(text(c, 3), u"b");
  EXPECT_EQ(ctxdata_ContextDestroy(installed), kCtxInUse);
  ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
}

// A sequence is a general network, run as a word network: the start and
// end states carry the silence state as a literal item (kind 4).
TEST_F(ContextRecognizeTest, AGeneralImageIsRecognisedAsAWordNetwork) {
  GrmHandle* g = grammar(u"1 <top> = a bb");
  pronounce(g, u"a", {0});
  pronounce(g, u"bb", {1, 1});
  const uint16_t silence = asrtest::kSilence;
  g->boundary.kind = 4;
  std::memcpy(g->boundary.data, &silence, 2);
  g->boundary.size = 2;
  GrmCtxHandle* c = context({g});
  ASSERT_EQ(word(c, 180), 0u);
  ASSERT_NO_FATAL_FAILURE(install(c));
  EXPECT_EQ(mode(), uint32_t(kAsrModeWordNet));
  EXPECT_EQ(recognize(asrtest::sampleUtterance()), (std::vector<uint32_t>{0, 2, 3, 1}));
  ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
}

}  // namespace
}  // namespace qtest
