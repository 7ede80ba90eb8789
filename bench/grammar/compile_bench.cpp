// Compiling rules into a grammar network and minimising it: a word list of
// one rule, and digit strings whose rules refer to each other and loop.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "recognizer/framework/ooc_object.h"
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/compile/grm_compile.h"
#include "recognizer/grammar/minimize/grm_fsm.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_words.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"

namespace {

struct Resources {
  HeapHandle heap = nullptr;
  CritsecClass locks = 0;
  ResourceHandle rsrc{};
  Resources() {
    OOC_INIT();
    heap_Open2(&heap);
    critsec_ClassOpen(&locks);
    rsrc_Open(heap, locks, nullptr, nullptr, &rsrc);
  }
  ~Resources() {
    rsrc_Close(rsrc);
    heap_Close(heap);
    OOC_TERMINATE();
  }
};

GrmHandle* emptyGrammar(const Resources& r) {
  static const uint8_t language[kGrmLanguageBlockSize] = {};
  GrmHandle* g = nullptr;
  GrmOpen(r.rsrc, SafeHandle{}, "BNF+EMV1.0", nullptr, nullptr, 0, nullptr, language, nullptr, nullptr, kGrmNoCompile,
          nullptr, &g);
  return g;
}

GrmNode* wordNode(GrmHandle* g, GrmRule* rule, const std::u16string& text, uint32_t flags) {
  GrmWord* w = nullptr;
  GrmAddWord(g, text.c_str(), nullptr, 0, 0, 1, &w);
  GrmNode* n = nullptr;
  GrmAddWordArc(g, rule, w, flags, &n);
  return n;
}

GrmNode* refNode(GrmHandle* g, GrmRule* rule, GrmRule* target, uint32_t flags) {
  GrmNode* n = nullptr;
  GrmAddRuleRefArc(g, rule, target, flags, &n);
  return n;
}

GrmRule* newRule(GrmHandle* g, const char16_t* name, uint32_t flags) {
  GrmRule* rule = nullptr;
  GrmCreateRule(g, name, &rule);
  rule->defined = 1;
  GrmSetRuleFlags(rule, flags);
  return rule;
}

// One root rule whose body is a list of distinct words.
GrmHandle* wordList(const Resources& r, int words) {
  GrmHandle* g = emptyGrammar(r);
  GrmRule* list = newRule(g, u"<list>", kGrmRuleRoot);
  for (int i = 0; i < words; ++i) {
    std::u16string text = u"word";
    for (int k = i; k; k /= 26) text.push_back(char16_t(u'a' + k % 26));
    wordNode(g, list, text, kGrmNodeInitial | kGrmNodeFinal);
  }
  return g;
}

// <digit> is one of ten words; <digits> is a digit then optionally more
// digits (a reference to itself at its end, which becomes a loop); <dial>
// is "dial" and digits, <pin> four digits, <code> "code", digits, "end".
GrmHandle* digitStrings(const Resources& r) {
  static const char16_t* const kDigits[] = {u"zero", u"one", u"two",   u"three", u"four",
                                            u"five", u"six", u"seven", u"eight", u"nine"};
  GrmHandle* g = emptyGrammar(r);
  GrmRule* digit = newRule(g, u"<digit>", 0);
  for (const char16_t* d : kDigits) wordNode(g, digit, d, kGrmNodeInitial | kGrmNodeFinal);
  GrmRule* digits = newRule(g, u"<digits>", 0);
  GrmNode* first = refNode(g, digits, digit, kGrmNodeInitial | kGrmNodeFinal);
  GrmNodeLinkArc(g, first, refNode(g, digits, digits, kGrmNodeFinal));
  GrmRule* dial = newRule(g, u"<dial>", kGrmRuleRoot);
  GrmNodeLinkArc(g, wordNode(g, dial, u"dial", kGrmNodeInitial), refNode(g, dial, digits, kGrmNodeFinal));
  GrmRule* pin = newRule(g, u"<pin>", kGrmRuleRoot);
  GrmNode* at = refNode(g, pin, digit, kGrmNodeInitial);
  for (int i = 1; i < 4; ++i) {
    GrmNode* next = refNode(g, pin, digit, i == 3 ? uint32_t(kGrmNodeFinal) : 0u);
    GrmNodeLinkArc(g, at, next);
    at = next;
  }
  GrmRule* code = newRule(g, u"<code>", kGrmRuleRoot);
  GrmNode* c = wordNode(g, code, u"code", kGrmNodeInitial);
  GrmNode* d = refNode(g, code, digits, 0);
  GrmNodeLinkArc(g, c, d);
  GrmNodeLinkArc(g, d, wordNode(g, code, u"end", kGrmNodeFinal));
  return g;
}

void compileAndMinimize(benchmark::State& state, GrmHandle* (*build)(const Resources&, int), int size) {
  Resources r;
  uint32_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GrmHandle* g = build(r, size);
    state.ResumeTiming();
    GrmNode** network = nullptr;
    uint32_t count = 0;
    GrmCompileRules(g, 0, 0, nullptr, 0, &network, &count, 1);
    GrmRule* shared = nullptr;
    GrmFindNetworkRule(g, &shared);
    GrmFsmMinimize(grm::heapOf(g), &g->network, &g->networkCount);
    if (shared) {
      shared->nodes = g->network;
      shared->nodeCount = g->networkCount;
    }
    nodes = g->networkCount;
    state.PauseTiming();
    GrmClose(&g);
    state.ResumeTiming();
  }
  state.counters["nodes"] = double(nodes);
}

void BM_WordList(benchmark::State& state) { compileAndMinimize(state, wordList, int(state.range(0))); }
void BM_DigitStrings(benchmark::State& state) {
  compileAndMinimize(
      state, [](const Resources& r, int) { return digitStrings(r); }, 0);
}
BENCHMARK(BM_WordList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitStrings)->Unit(benchmark::kMicrosecond);

}  // namespace
