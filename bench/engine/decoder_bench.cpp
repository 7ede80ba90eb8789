// The word-network decoder with the scorer: frames decoded per CPU second
// through first-pass word networks of 10, 100 and 1000 words (5 units of 3
// states per word, between a silence entry that starts and ends the
// utterance), over the 150-state best-two model of 4 components. The
// feature stream runs through random words, two frames on the first
// component's mean of each state, five frames of silence between words; a
// new utterance starts every 300 frames. "xRealTime" is the rate as a
// multiple of real time at the language data's frame rate.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/engine/bench_model.h"
#include "recognizer/engine/asrspill/asrspill_module_factory.h"
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"
#include "recognizer/framework/ooc_object.h"
#include "tools/fixtures/word_network_fixture.h"

namespace {

constexpr uint32_t kStatesPerWord = 5 * 3;
constexpr uint32_t kUtteranceFrames = 300;
constexpr uint16_t kSilenceState = 1;
constexpr uint16_t kBoundaryState = 0;
const uint8_t kModules[] = {0, 1, 1, 1, 2, 1, 0xFF, 0};
const uint8_t kQueues[] = {7, 1, 0, 8, 1, 0, 0xFF, 0, 0};
const uint8_t kConnections[] = {8, 2, 7, 2, 0xFF, 0};
const uint8_t kRunDecoder[] = {2, 0};
// The recognizer's own rows for the decoder: 10000 tokens, gain 20 %, beam
// 2500, pruning offset 512, 24-byte features.
const TosParamRow kParams[] = {{2, 0, 9, 10000}, {2, 0, 10, 20},  {2, 0, 11, 2500}, {2, 0, 14, 512},
                               {2, 0, 15, 24},   {7, 0, 2, 24},   {8, 0, 2, 1},     {0xFF, 0, 0, 0}};

std::vector<fixtures::NetEntry> words(uint32_t count, std::mt19937& random) {
  std::vector<fixtures::NetEntry> entries;
  std::vector<uint32_t> all;
  for (uint32_t w = 1; w <= count; ++w) all.push_back(w);
  entries.push_back({3, {fixtures::NetPron({kSilenceState})}, all});
  for (uint32_t w = 0; w < count; ++w) {
    std::vector<uint16_t> states;
    for (uint32_t s = 0; s < kStatesPerWord; ++s) states.push_back(uint16_t(2 + random() % (bench::kStates - 2)));
    entries.push_back({0, {fixtures::NetPron(states)}, {0}});
  }
  return entries;
}

struct Decoding {
  TosSystem system{};
  std::vector<uint8_t> block = bench::model(kScorerKindBestTwo, 4);
  fixtures::Acoustic acoustic = bench::randomModel(kScorerKindBestTwo, 4);
  LangData* ld = nullptr;
  TosQueue* features = nullptr;
  TosQueue* flags = nullptr;
  std::mt19937 random{5};
  fixtures::HandNetwork network;
  std::vector<std::vector<uint8_t>> stream;
  ScoringInterface scoring{};

  explicit Decoding(uint32_t wordCount) : network(kWordNetFirstPass, words(wordCount, random), kBoundaryState) {
    OOC_INIT();
    TosCallbacks callbacks{};
    callbacks.moduleFactory = &asrspill_ModuleFactory;
    callbacks.ownerAsWriter = [](TosSystem* s, TosQueue* q) {
      auto* d = reinterpret_cast<Decoding*>(s);
      (q->context.id == 7 ? d->features : d->flags) = q;
      return 0;
    };
    tos_SystemInit(&system, OOC_GetHeap(), &callbacks, kParams, nullptr, kModules, kQueues, kConnections,
                   &asrspill_GetStateTables, nullptr, nullptr, 0, 0);
    ld = langdata_Open(OOC_GetHeap(), block.data(), block.size());
    TosModule* scorer = tos_GetModule(&system, 1);
    asrspill_ScorerMessage(scorer, kScorerMsgSetUp, reinterpret_cast<TosArg>(ld), 0);
    asrspill_ScorerMessage(scorer, kScorerMsgInterface, reinterpret_cast<TosArg>(&scoring), 0);
    send(kDecoderMsgLangData, reinterpret_cast<TosArg>(ld));
    send(kDecoderMsgScoring, reinterpret_cast<TosArg>(&scoring));
    send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(&network.net));
    // The stream: random words between silences.
    const auto frameOf = [&](uint16_t state) { return acoustic.mixtures[state][0].mean; };
    while (stream.size() < 20 * kUtteranceFrames) {
      for (int i = 0; i < 5; ++i) stream.push_back(frameOf(kSilenceState));
      const uint32_t w = 1 + random() % wordCount;
      for (uint32_t e = network.prons[network.prons[w]]; !(network.elements[e] & kWordNetEndBit); ++e) {
        const uint16_t state = uint16_t(network.elements[e] >> kWordNetStateShift);
        stream.push_back(frameOf(state));
        stream.push_back(frameOf(state));
      }
    }
  }
  ~Decoding() {
    tos_SystemTerm(&system);
    langdata_Close(OOC_GetHeap(), ld);
    OOC_TERMINATE();
  }
  int send(uint8_t message, TosArg data = 0, TosArg arg = 0) {
    return asrspill_Decoder2Message(tos_GetModule(&system, 2), message, data, arg);
  }
  void frame(const std::vector<uint8_t>& x) {
    const uint8_t flag = 0;
    tos_QueueWrite(flags, &flag, 1);
    tos_QueueWrite(features, x.data(), 1);
    tos_Run(&system, kRunDecoder);
  }
};

void BM_WordNetDecoder(benchmark::State& state) {
  Decoding d(uint32_t(state.range(0)));
  uint64_t frames = 0;
  for (auto _ : state) {
    if (frames % kUtteranceFrames == 0) d.send(kDecoderMsgStart);
    d.frame(d.stream[frames % d.stream.size()]);
    ++frames;
  }
  const double frameRate = double(d.ld->slots.sampleRate(d.ld)) / d.ld->slots.frameShift(d.ld);
  state.SetItemsProcessed(int64_t(frames));
  state.counters["xRealTime"] = benchmark::Counter(double(frames) / frameRate, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WordNetDecoder)->ArgName("words")->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
