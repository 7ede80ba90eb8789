// The low-level recognizer over a small word network: utterances of 280
// frames (silence, two words, silence, ten times over, against a network
// that holds it once) recognized per CPU
// second, with one pass and with the second pass, from Start to the fetched
// and freed result.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine/bench_toy_model.h"
#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/framework/ooc_object.h"

namespace {

QxResult accept(const uint32_t*, uint32_t, uint32_t* flag, AsrOwnerPair*) {
  *flag = 1;
  return 0;
}

void Recognize(benchmark::State& state) {
  OOC_INIT();
  const HeapHandle heap = OOC_GetHeap();
  std::vector<uint8_t> block = fixtures::writeLangData(bench::toyLanguage());
  std::vector<uint8_t> image = fixtures::writeContextImage(bench::toyNetwork());
  CtxDataHandle* data = nullptr;
  CtxContextHandle* context = nullptr;
  ctxdata_DataCreate(heap, block.data(), &data);
  ctxdata_ContextCreate(heap, image.data(), image.size(), nullptr, &context);
  const AsrOwnerCallbacks owner{nullptr, nullptr, nullptr, accept};
  RecognizerInstance* in = asrspill_Create(heap, &owner, nullptr);
  asrspill_SetData(in, data);
  asrspill_SetContext(in, context, 0, nullptr);
  asrspill_SetParam(in, kAsrParamSecondPassEnable, int32_t(state.range(0)));
  std::vector<uint8_t> frames;
  for (int repeat = 0; repeat < 10; ++repeat) {
    for (auto [s, n] : std::vector<std::pair<uint16_t, int>>{{5, 6}, {11, 4}, {13, 4}, {20, 4}, {21, 4}, {5, 6}}) {
      for (int i = 0; i < n; ++i) frames.insert(frames.end(), {bench::toyMeanOf(s), 0});
    }
  }
  for (auto _ : state) {
    uint32_t flags = 0;
    asrspill_Start(in);
    asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags);
    asrspill_EndOfData(in);
    LowLevelResult* r = nullptr;
    asrspill_GetResult(in, &r);
    benchmark::DoNotOptimize(r);
    asrspill_FreeResult(in, r);
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()) * double(frames.size() / 2), benchmark::Counter::kIsRate);
  asrspill_SetContext(in, nullptr, 0, nullptr);
  asrspill_Destroy(in);
  ctxdata_ContextDestroy(context);
  ctxdata_DataDestroy(data);
  OOC_TERMINATE();
}
BENCHMARK(Recognize)->Arg(0)->Arg(1)->ArgName("secondPass");

}  // namespace
