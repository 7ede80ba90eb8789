// SAPI rule descriptions through the grammar object: a 10,000-word list
// and a digit loop, each defined in a new EngineModeGrammar by the SAPI 5
// grammar parser and compiled into a grammar context with its image. The
// grammar compiler's BM_ContextOverWordList, in the same executable,
// compiles an equal word list built directly in the store.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/grammar/bench_grammars.h"
#include "recognizer/api/factory/parser_factory.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/lexicon/chain/lex_chain.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/api/rule_description.h"

namespace {

// Every word is one speech unit.
QxResult answerAll(void*, TranscriptionRecord*, uint32_t mask, void* queue) {
  static const uint8_t kUnit[2] = {1, 0};
  return (mask & kTrecSpeechUnits) ? lex::queueCopy(queue, kUnit, sizeof kUnit, kTrecSpeechUnits, 0) : 0;
}
const LexIface kLexicon = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           answerAll, 0};
const LexIface* const kLexiconField = &kLexicon;

const ParserFactoryIface kParsers = {Sapi5Factory_CreateParser, 0};
const ParserFactoryIface* const kParsersField = &kParsers;

std::u16string wordText(int i) {
  std::u16string text = u"word";
  for (int k = i; k; k /= 26) text.push_back(char16_t(u'a' + k % 26));
  return text;
}

void wordList(qtest::RuleDescription& d, int words) {
  for (int i = 0; i < words; ++i) d.wordArc(d.word(wordText(i)), kSapi5ArcBegins | kSapi5ArcEnds, uint32_t(i));
}

// One or more digits.
void digitLoop(qtest::RuleDescription& d, int) {
  static const char16_t* const kDigits[] = {u"zero", u"one", u"two",   u"three", u"four",
                                            u"five", u"six", u"seven", u"eight", u"nine"};
  std::vector<uint32_t> all;
  for (uint32_t i = 0; i < 10; ++i) all.push_back(i);
  for (uint32_t i = 0; i < 10; ++i) d.wordArc(d.word(kDigits[i]), kSapi5ArcBegins | kSapi5ArcEnds, i, all);
}

void parseAndCompile(benchmark::State& state, void (*describe)(qtest::RuleDescription&, int)) {
  bench::Resources r;
  qtest::RuleDescription d;
  describe(d, int(state.range(0)));
  const Sapi5GrammarDesc* desc = d.desc();
  const Sapi5GrammarHeader header{kSapi5DescKind, u"bench"};
  uint32_t imageBytes = 0;
  for (auto _ : state) {
    auto* grammar = static_cast<EngineModeGrammar*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(EngineModeGrammar)));
    GrmCtxHandle* c = nullptr;
    void* image = nullptr;
    QxResult result = EngineModeGrammar_Con(grammar, nullptr, r.rsrc, nullptr, &kParsersField, "838860801",
                                            &kLexiconField, &header, 0, 0, nullptr, nullptr);
    if (result == 0) result = GrmObject_DefineRule(grammar, &kLexiconField, u"<R1>", desc, kGrmRuleRoot);
    if (!grm::failed(result))
      result = GrmCtxCreate(r.rsrc, 1, &grammar->grm.grammar, 1, 0, 0, nullptr, nullptr, &image, &c);
    if (result != 0) {
      state.SkipWithError("parse or compile failed");
      heap_Free(OOC_GetHeap(), grammar);
      break;
    }
    imageBytes = c->imageSize;
    GrmCtxDestroy(c);
    // The compiler's benchmark keeps its grammar: closing this one is not timed.
    state.PauseTiming();
    HeapObject__Delete(grammar);
    state.ResumeTiming();
  }
  state.counters["image bytes"] = double(imageBytes);
}

void BM_Sapi5WordList(benchmark::State& state) { parseAndCompile(state, wordList); }
void BM_Sapi5DigitLoop(benchmark::State& state) { parseAndCompile(state, digitLoop); }
BENCHMARK(BM_Sapi5WordList)->Arg(10000)->ArgName("words")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sapi5DigitLoop)->Arg(10)->ArgName("digits")->Unit(benchmark::kMicrosecond);

}  // namespace
