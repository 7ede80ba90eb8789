// SAPI XML grammars through the recognizer server's rule conversion: the
// host hands the grammar to an engine that converts every rule (its graph
// walked through the site, each word transcribed through the SAPI lexicon
// and a phone-set table, the rule description written) and defines it in
// an engine grammar, which is then compiled into a grammar context with
// its image. A 10,000-word list (the words of the grammar compiler's
// BM_ContextOverWordList, in the same executable) and a digit loop; and the
// word list converted but not defined, which leaves the host's and the
// conversion's own share.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/com/com_activation.h"
#include "platform/sapi/host/grammar_xml.h"
#include "platform/sapi/host/reco_host.h"
#include "recognizer/grammar/context/grm_context.h"
#include "tests/sapi/recognizer/conversion_engine.h"
#include "tests/sapi/recognizer/phone_table_file.h"
#include "tests/support/test_support.h"

namespace {

std::string wordListXml(int words) {
  std::string xml = "<GRAMMAR LANGID=\"409\"><RULE NAME=\"list\" TOPLEVEL=\"ACTIVE\"><L>";
  for (int i = 0; i < words; ++i) {
    std::string text = "word";
    for (int k = i; k; k /= 26) text.push_back(char('a' + k % 26));
    xml += "<P>" + text + "</P>";
  }
  return xml + "</L></RULE></GRAMMAR>";
}

std::string digitLoopXml(int) {
  return "<GRAMMAR LANGID=\"409\"><RULE NAME=\"digits\" TOPLEVEL=\"ACTIVE\"><RULEREF NAME=\"digit\"/>"
         "<O><RULEREF NAME=\"digits\"/></O></RULE><RULE NAME=\"digit\"><L><P>zero</P><P>one</P><P>two</P>"
         "<P>three</P><P>four</P><P>five</P><P>six</P><P>seven</P><P>eight</P><P>nine</P></L></RULE></GRAMMAR>";
}

// An engine grammar that takes every description without defining it: the
// cost of the host and the conversion alone.
class UndefinedEngineGrammar : public CEngineGrammar {
 public:
  using CEngineGrammar::CEngineGrammar;
  HRESULT DefineRule(const void*, const char16_t*, const Sapi5GrammarDesc*, uint32_t) override { return S_OK; }
};

template <class Grammar>
HRESULT makeGrammar(qtest::ConversionEngine* engine, LANGID, CEngineGrammar** grammar) {
  const void* grm = qtest::newEngineModeGrammar(engine->resource(), qtest::oneUnitLexicon());
  if (!grm) return E_OUTOFMEMORY;
  *grammar = new Grammar(grm);
  return (*grammar)->Open();
}

// A scratch platform with the engine offered, a phone table and a host on the engine.
struct Session {
  explicit Session(bool define) {
    scratch.root().write("phones.tbl", qtest::phoneTableBytes(1, 3, {{{1}, "a"}, {{2}, "b"}}));
    qtest::ConversionEngine::nextSetup.phoneTable = u"\\phones.tbl";
    qtest::ConversionEngine::nextSetup.makeGrammar =
        define ? makeGrammar<CEngineGrammar> : makeGrammar<UndefinedEngineGrammar>;
    ok = SUCCEEDED(qtest::offerConversionEngine(&cookie)) && SUCCEEDED(host->open(qtest::kConversionToken, nullptr));
  }
  ~Session() {
    host.reset();
    qtest::ConversionEngine::nextSetup = {};
    CoRevokeClassObject(cookie);
    CoFreeUnusedLibraries();
  }
  qtest::ScratchPlatform scratch;
  std::unique_ptr<sapi::host::RecoHost> host = std::make_unique<sapi::host::RecoHost>();
  uint32_t cookie = 0;
  bool ok = false;
};

void convertAndCompile(benchmark::State& state, std::string (*xml)(int), bool define = true) {
  Session s(define);
  const std::string text = xml(int(state.range(0)));
  const sapi::host::GrammarLoad loaded =
      sapi::host::loadGrammarXml(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0x409);
  if (!s.ok || !loaded.ok) {
    state.SkipWithError("no host or no grammar");
    return;
  }
  auto* engine = qtest::ConversionEngine::of(s.host->engine());
  uint32_t imageBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sapi::host::Grammar grammar = loaded.grammar;
    state.ResumeTiming();
    sapi::host::GrammarId id = 0;
    if (FAILED(s.host->loadGrammar(std::move(grammar), &id))) {
      state.SkipWithError("conversion failed");
      break;
    }
    if (!define) {
      state.PauseTiming();
      s.host->deleteGrammar(id);
      state.ResumeTiming();
      continue;
    }
    const void* grm = engine->grammars.back()->EngineGrammar()->Grm();
    GrmHandle* g = ooc::interfaceTable<GrmIface>(grm)->GetHandle(ooc::interfaceObject<GrmIface>(grm));
    GrmCtxHandle* c = nullptr;
    void* image = nullptr;
    if (GrmCtxCreate(engine->resource(), 1, &g, 1, 0, 0, nullptr, nullptr, &image, &c) != 0) {
      state.SkipWithError("compilation failed");
      break;
    }
    imageBytes = c->imageSize;
    GrmCtxDestroy(c);
    state.PauseTiming();
    s.host->deleteGrammar(id);
    state.ResumeTiming();
  }
  state.counters["image bytes"] = double(imageBytes);
}

void BM_SapiConvertedWordList(benchmark::State& state) { convertAndCompile(state, wordListXml); }
void BM_SapiConvertedDigitLoop(benchmark::State& state) { convertAndCompile(state, digitLoopXml); }
void BM_SapiConvertedWordListNotDefined(benchmark::State& state) { convertAndCompile(state, wordListXml, false); }
BENCHMARK(BM_SapiConvertedWordList)->Arg(10000)->ArgName("words")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SapiConvertedWordListNotDefined)->Arg(10000)->ArgName("words")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SapiConvertedDigitLoop)->Arg(10)->ArgName("digits")->Unit(benchmark::kMicrosecond);

}  // namespace
