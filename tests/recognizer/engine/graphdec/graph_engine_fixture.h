#pragma once
// A low-level recognizer in the graph mode over fixture data: the engine
// fixture's language data (state s scores best on the byte 11 s, silence is
// state 5, here also the reference states), a context whose setting words 0
// and 6 carry a hand-built unit graph and grammar graph, and the engine
// fixture's utterances.
//
// Grammar: 0 start, 1 "a", 2 "b b", 3 end; start -> a, b; a -> b, end; b -> a, end.
// Unit graph: a silence root whose children are the word starts: the start
// word (silence), "a" (states 11 13) and "b b" (state 20, then a child of
// state 21). Each word node's sequence record holds its word-end node.
#include <vector>

#include "recognizer/engine/graph/graph_network.h"
#include "recognizer/engine/graphdec/graph_decoder_internal.h"
#include "tests/recognizer/engine/asrspill/engine_fixture.h"
#include "tools/fixtures/context_image_writer.h"
#include "tools/fixtures/graph_image_writers.h"
#include "tools/fixtures/langdata_writer.h"

namespace graphtest {

enum : uint32_t { kStart = 0, kA = 1, kB = 2, kEnd = 3 };

class GraphEngineTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    fixtures::LangDataDesc language = asrtest::language();
    for (uint32_t w : {7u, 8u, 9u}) language.acoustic->words[w] = asrtest::kSilence;
    block = fixtures::writeLangData(language);
    image = fixtures::writeContextImage(asrtest::network());
    ASSERT_EQ(ctxdata_DataCreate(heap, block.data(), &data), 0u);
    lang = langdata_Open(heap, block.data(), block.size());
    ASSERT_NE(lang, nullptr);
    ASSERT_EQ(seqtab_Create(heap, lang, 0, 0, 200, &table), 0u);
    buildGrammar();
    buildUnits();
    uintptr_t settings[kCtxSettingWords] = {};
    settings[kGraphSettingUnitGraph] = reinterpret_cast<uintptr_t>(units);
    settings[kGraphSettingGrammarGraph] = reinterpret_cast<uintptr_t>(grammar);
    ASSERT_EQ(ctxdata_ContextCreate(heap, image.data(), image.size(), settings, &context), 0u);
  }
  void TearDown() override {
    if (in) {
      EXPECT_EQ(asrspill_Destroy(in), 0u);
    }
    if (context) context->inUse = 0;
    ctxdata_ContextDestroy(context);
    ugraph_Destroy(units);
    grgraph_Destroy(grammar);
    seqtab_Destroy(table);
    langdata_Close(heap, lang);
    ctxdata_DataDestroy(data);
    TosTest::TearDown();
  }

  uint16_t label(std::vector<uint16_t> states) {
    uint16_t id = 0;
    EXPECT_EQ(seqtab_InternLiteral(table, states.data(), uint32_t(states.size()), &id), 0u);
    return id;
  }
  void buildGrammar() {
    fixtures::GrammarGraphDesc d;
    d.nodes.resize(4);
    d.nodes[kStart].successors = std::vector<uint32_t>{kA, kB};
    d.nodes[kA].successors = std::vector<uint32_t>{kB, kEnd};
    d.nodes[kB].successors = std::vector<uint32_t>{kA, kEnd};
    d.start = kStart;
    d.end = kEnd;
    const std::vector<uint8_t> g = fixtures::writeGrammarGraph(d);
    ASSERT_EQ(grgraph_Load(heap, g.data(), g.size(), &grammar), 0u);
  }
  void buildUnits() {
    const uint16_t silence = label({asrtest::kSilence});
    fixtures::UnitGraphNodeDesc root{silence, false,
                                     {{silence, true, {}},
                                      {label({11, 13}), true, {}},
                                      {label({20}), false, {{label({21}), true, {}}}}}};
    const std::vector<uint8_t> u = fixtures::writeUnitGraph({0, 3, 3, false, root});
    ASSERT_EQ(ugraph_Load(heap, u.data(), u.size(), table, &units), 0u);
    UnitNode* starts = static_cast<UnitNode*>(units->root->pointer);
    startWord = &starts[0];
    aWord = &starts[1];
    bFirst = &starts[2];
    UnitNode* bLast = static_cast<UnitNode*>(bFirst->pointer);
    for (auto [node, entry] : {std::pair{startWord, kStart}, std::pair{aWord, kA}, std::pair{bLast, kB}}) {
      for (UnitNode* n = node; n != units->root; n = n->parent) {
        if (n->parent == units->root) n->count |= kUgWordStart;
      }
      ASSERT_EQ(ugraph_SetWordEndSimple(units, node, reinterpret_cast<uintptr_t>(grgraph_NodeAt(grammar, entry))), 0u);
      // The word's pronunciation, for the second pass.
      GrammarNode* word = grgraph_NodeAt(grammar, entry);
      ASSERT_EQ(grgraph_GrowSequence(grammar, word, 1), 0u);
      grgraph_Sequence(word)->items[0] = node;
    }
  }

  // Created with the data attached and the context installed in the graph mode.
  void ready(uint32_t secondPass = 0) {
    in = asrspill_Create(heap, &owner, this);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(asrspill_SetData(in, data), 0u);
    ASSERT_EQ(asrspill_SetContext(in, context, kAsrModeGraph, nullptr), 0u);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, int32_t(secondPass)), 0u);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamMaxNBestSecondPass, 5), 0u);
  }
  // Start, the frames in one call, end of input.
  void recognize(const std::vector<uint8_t>& frames) {
    ASSERT_EQ(asrspill_Start(in), 0u);
    uint32_t flags = 0;
    ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
    ASSERT_EQ(asrspill_EndOfData(in), 0u);
  }
  graphdec::Decoder* decoder() const {
    return reinterpret_cast<graphdec::Decoder*>(in->system.modules[kAsrModuleDecoder6 - in->system.firstModuleId]);
  }
  // Feeds the frames one at a time, calling `each` after every frame.
  template <class F>
  void feed(const std::vector<uint8_t>& frames, F each) {
    for (size_t at = 0; at < frames.size(); at += 2) {
      uint32_t flags = 0;
      ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data() + at, 2, &flags), 0u);
      each();
    }
  }
  static std::vector<uint32_t> words(const AsrHypothesis& h) {
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < h.itemCount; ++i) w.push_back(h.items[i].alternatives[0].word);
    return w;
  }

  AsrOwnerCallbacks owner{};
  std::vector<uint8_t> block, image;
  CtxDataHandle* data = nullptr;
  CtxContextHandle* context = nullptr;
  RecognizerInstance* in = nullptr;
  LangData* lang = nullptr;
  UnitSeqTable* table = nullptr;
  UnitGraph* units = nullptr;
  GrammarGraph* grammar = nullptr;
  UnitNode* startWord = nullptr;
  UnitNode* aWord = nullptr;
  UnitNode* bFirst = nullptr;
};

}  // namespace graphtest
