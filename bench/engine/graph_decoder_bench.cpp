// The graph decoder through the low-level recognizer: one second of speech
// (100 frames) searched over a unit graph of 10 and 100 words under a
// grammar in which every word may follow every word, reported as a multiple
// of real time ("realtime": seconds of speech per second of CPU). The model
// is the recognizer benchmarks' toy model (bench_toy_model.h); the words are
// three to five single-state units long and share prefixes, and the frames
// are random, so the search stays crowded.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "bench/engine/bench_toy_model.h"
#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/graph/graph_network.h"
#include "recognizer/framework/ooc_object.h"
#include "tools/fixtures/graph_image_writers.h"

namespace {

constexpr int kFrames = 100;
constexpr double kSecondsPerFrame = 0.010;
constexpr uint16_t kSilence = bench::kToySilence;

fixtures::LangDataDesc language() {
  fixtures::LangDataDesc d = bench::toyLanguage();
  // The word ends are carried over pauses on the silence state.
  for (uint32_t w : {7u, 8u, 9u}) d.acoustic->words[w] = kSilence;
  return d;
}

// A trie of label sequences; `word` is the grammar index of a word ending here.
struct Trie {
  uint16_t label = 0;
  int word = -1;
  std::map<uint16_t, Trie> children;
};

fixtures::UnitGraphNodeDesc describe(const Trie& t) {
  fixtures::UnitGraphNodeDesc d{t.label, t.word >= 0, {}};
  for (const auto& [label, child] : t.children) d.children.push_back(describe(child));
  return d;
}

// The loaded graph has the trie's order: give each word end its grammar node.
void setPayloads(UnitGraph* g, UnitNode* node, const Trie& t, GrammarGraph* grammar) {
  UnitNode* kids = static_cast<UnitNode*>(node->pointer);
  uint32_t k = 0;
  for (const auto& [label, child] : t.children) {
    UnitNode* n = kids + k++;
    if (node == g->root) n->count |= kUgWordStart;
    setPayloads(g, n, child, grammar);
  }
  if (t.word >= 0) ugraph_SetWordEndSimple(g, node, reinterpret_cast<uintptr_t>(grgraph_NodeAt(grammar, uint32_t(t.word))));
}

struct Setup {
  HeapHandle heap;
  std::vector<uint8_t> block = fixtures::writeLangData(language());
  std::vector<uint8_t> image = fixtures::writeContextImage(bench::toyNetwork());
  CtxDataHandle* data = nullptr;
  CtxContextHandle* context = nullptr;
  LangData* ld = nullptr;
  UnitSeqTable* table = nullptr;
  UnitGraph* units = nullptr;
  GrammarGraph* grammar = nullptr;
  RecognizerInstance* in = nullptr;
  std::vector<uint8_t> frames;

  explicit Setup(int wordCount) : heap((OOC_INIT(), OOC_GetHeap())) {
    ctxdata_DataCreate(heap, block.data(), &data);
    ld = langdata_Open(heap, block.data(), block.size());
    seqtab_Create(heap, ld, 0, 0, 200, &table);
    std::vector<uint16_t> labels;
    for (uint16_t s = 0; s < 23; ++s) {
      uint16_t id = 0;
      seqtab_InternLiteral(table, &s, 1, &id);
      labels.push_back(id);
    }
    // Words 1 .. n; 0 is the start word (silence), n + 1 the end node.
    std::mt19937 random(11);
    std::set<std::vector<uint16_t>> spelt;
    Trie root;
    root.label = labels[kSilence];
    Trie& startWord = root.children[labels[kSilence]];
    startWord.label = labels[kSilence];
    startWord.word = 0;
    while (int(spelt.size()) < wordCount) {
      std::vector<uint16_t> w(3 + random() % 3);
      for (uint16_t& u : w) u = uint16_t(random() % 23);
      if (w[0] == kSilence || !spelt.insert(w).second) continue;
      Trie* t = &root;
      for (uint16_t u : w) {
        Trie& c = t->children[labels[u]];
        c.label = labels[u];
        t = &c;
      }
      t->word = int(spelt.size());
    }
    fixtures::GrammarGraphDesc g;
    g.nodes.resize(size_t(wordCount) + 2);
    std::vector<uint32_t> all;
    for (uint32_t i = 1; i <= uint32_t(wordCount) + 1; ++i) all.push_back(i);
    for (auto& n : g.nodes) {
      n.successors = all;
      n.setBits = 1u << 26;
    }
    g.nodes.back().successors.reset();
    g.start = 0;
    g.end = uint32_t(wordCount) + 1;
    const std::vector<uint8_t> gi = fixtures::writeGrammarGraph(g);
    grgraph_Load(heap, gi.data(), gi.size(), &grammar);
    const std::vector<uint8_t> ui = fixtures::writeUnitGraph({0, 3, 3, false, describe(root)});
    ugraph_Load(heap, ui.data(), ui.size(), table, &units);
    setPayloads(units, units->root, root, grammar);
    uintptr_t settings[kCtxSettingWords] = {};
    settings[kGraphSettingUnitGraph] = reinterpret_cast<uintptr_t>(units);
    settings[kGraphSettingGrammarGraph] = reinterpret_cast<uintptr_t>(grammar);
    ctxdata_ContextCreate(heap, image.data(), image.size(), settings, &context);
    const AsrOwnerCallbacks owner{};
    in = asrspill_Create(heap, &owner, nullptr);
    asrspill_SetData(in, data);
    asrspill_SetContext(in, context, kAsrModeGraph, nullptr);
    asrspill_SetParam(in, kAsrParamSecondPassEnable, 0);
    for (int f = 0; f < kFrames; ++f) {
      frames.push_back(uint8_t(random()));
      frames.push_back(1);
    }
  }
  ~Setup() {
    asrspill_Destroy(in);
    context->inUse = 0;
    ctxdata_ContextDestroy(context);
    ugraph_Destroy(units);
    grgraph_Destroy(grammar);
    seqtab_Destroy(table);
    langdata_Close(heap, ld);
    ctxdata_DataDestroy(data);
    OOC_TERMINATE();
  }
};

void GraphDecoder(benchmark::State& state) {
  Setup s(int(state.range(0)));
  if (!s.in || !s.in->graphNetwork) {
    state.SkipWithError("the graph context was not installed");
    return;
  }
  for (auto _ : state) {
    uint32_t flags = 0;
    asrspill_Start(s.in);
    asrspill_ProcessFrames(s.in, kAsrInput16000, s.frames.data(), uint32_t(s.frames.size()), &flags);
    asrspill_EndOfData(s.in);
    LowLevelResult* r = nullptr;
    if (asrspill_GetResult(s.in, &r) == 0) asrspill_FreeResult(s.in, r);
  }
  state.counters["realtime"] =
      benchmark::Counter(kFrames * kSecondsPerFrame * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(GraphDecoder)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
