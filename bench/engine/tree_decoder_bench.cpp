// The tree decoder: one second of speech (100 frames of 10 ms) searched
// through the prefix tree of 10, 100 and 1,000 words, reported as a multiple
// of real time ("realtime": seconds of speech per second of CPU). The model
// is the scorer benchmark's (150 states of 4 components over 24-byte
// features, random means, the full mixture) with the sample units, whose
// words (four to seven units of a and b) share prefixes the way a
// vocabulary does; the features are random, so the search stays crowded.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/engine/bench_model.h"
#include "recognizer/engine/asrspill/asrspill_module_factory.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tree/tree_decoder.h"
#include "recognizer/framework/ooc_object.h"
#include "tools/fixtures/samples.h"

namespace {

using bench::kFeatures;
constexpr uint32_t kComponents = 4;
constexpr int kFramesPerUtterance = 100;
constexpr double kSecondsPerFrame = 0.010;
// Module 1 is the scorer and module 4 the tree decoder; the tos_GetModule calls below rely on
// these ids.
const uint8_t kModules[] = {0, 1, 1, 1, 2, 0, 3, 0, 4, 1, 0xFF, 0};
const uint8_t kQueues[] = {7, 1, 0, 8, 1, 0, 0xFF, 0, 0};
// The decoder reads both queues, the flags (8) and the features (7), and the owner writes both.
const uint8_t kConnections[] = {8, 4, 7, 4, 0xFF, 0};
// Only the decoder is run per frame. The scorer has no queue of its own here; the decoder reaches
// it through the ScoringInterface it is sent.
const uint8_t kRunDecoder[] = {4, 0};
// The decoder's feature size and the frame size of queue 7 must both equal the length of the
// vectors written in utterance(); queue 8 carries one byte per frame.
const TosParamRow kParams[] = {{4, 0, 15, kFeatures}, {7, 0, 2, kFeatures}, {8, 0, 2, 1}, {0xFF, 0, 0, 0}};

std::vector<uint8_t> model() {
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU bench");
  // A shift of 160 samples at 16000 per second is 10 ms, which has to agree with kSecondsPerFrame
  // for the real-time figure to hold.
  d.rate = {{16000, 160}};
  d.units = fixtures::sampleUnitTables();
  d.acoustic = bench::randomModel(kScorerKindFullMixture, kComponents);
  return fixtures::writeLangData(d);
}

struct Search {
  // Kept apart from Search so that the system is the first member of a plain struct, which lets
  // the writer callback cast the TosSystem pointer back to its Owner.
  struct Owner {
    TosSystem system{};
    TosQueue* features = nullptr;
    TosQueue* flags = nullptr;
  } owner;
  std::vector<uint8_t> block = model();
  LangData* ld = nullptr;
  // Never run as a recognizer: it carries just the heap, path length and language data that the
  // tree builder is given here, and receives the finished tree.
  RecognizerInstance builder{};
  std::vector<uint8_t> image;
  ScoringInterface scoring{};
  std::vector<std::vector<uint8_t>> frames;

  explicit Search(int wordCount) {
    OOC_INIT();
    TosCallbacks callbacks{};
    callbacks.moduleFactory = &asrspill_ModuleFactory;
    // Called for the queues whose writer is the owner. Queue 7 is kept as the features, the other
    // one, 8, as the flags.
    callbacks.ownerAsWriter = [](TosSystem* s, TosQueue* q) {
      auto* o = reinterpret_cast<Owner*>(s);
      (q->context.id == 7 ? o->features : o->flags) = q;
      return 0;
    };
    tos_SystemInit(&owner.system, OOC_GetHeap(), &callbacks, kParams, nullptr, kModules, kQueues, kConnections,
                   &asrspill_GetStateTables, nullptr, nullptr, 0, 0);
    ld = langdata_Open(OOC_GetHeap(), block.data(), block.size());
    TosModule* scorer = tos_GetModule(&owner.system, 1);
    // The scorer is set up over the language data first, then fills in the scoring interface that
    // is passed to the decoder further down.
    asrspill_ScorerMessage(scorer, kScorerMsgSetUp, reinterpret_cast<TosArg>(ld), 0);
    asrspill_ScorerMessage(scorer, kScorerMsgInterface, reinterpret_cast<TosArg>(&scoring), 0);
    builder.heap = OOC_GetHeap();
    builder.maxPathLength = 1;
    builder.langData = ld;
    image = fixtures::writeContextImage(fixtures::wordList(fixtures::languageBlock("ENU bench"), bench::sampleWords(wordCount)));
    ContextImageAccessor a{};
    ctxdata_InitImageAccessor(&a);
    a.image = image.data();
    // The outcome shows in builder.treeNetwork, which BM_TreeDecoder tests before it times
    // anything.
    asrspill_BuildTreeNetwork(&builder, &a, nullptr, 0);
    send(kDecoderMsgLangData, reinterpret_cast<TosArg>(ld));
    send(kDecoderMsgScoring, reinterpret_cast<TosArg>(&scoring));
    send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(builder.treeNetwork));
    // The fixed seed gives the same 100 frames for every word count, so the results differ by the
    // size of the tree and not by the input.
    std::mt19937 random(11);
    for (int f = 0; f < kFramesPerUtterance; ++f) {
      std::vector<uint8_t> x(kFeatures);
      for (uint8_t& b : x) b = uint8_t(random());
      frames.push_back(x);
    }
  }
  // The order matters: the decoder lets go of the tree before the builder frees it, the system
  // goes before the language data its scorer was set up with, and the object heap they were made
  // on goes last.
  ~Search() {
    send(kDecoderMsgReleaseNetwork);
    asrspill_ReleaseNetworks(&builder);
    tos_SystemTerm(&owner.system);
    langdata_Close(OOC_GetHeap(), ld);
    OOC_TERMINATE();
  }
  int send(uint8_t message, TosArg data = 0) {
    return asrspill_Decoder4Message(tos_GetModule(&owner.system, 4), message, data, 0);
  }
  // A start message followed by 100 frames, with no end message or result fetched, so the time is
  // that of the search alone. Both queues get their entry before the run, since the decoder reads
  // a flag and a feature vector for the frame.
  void utterance() {
    send(kDecoderMsgStart);
    const uint8_t flag = 1;
    for (const std::vector<uint8_t>& x : frames) {
      tos_QueueWrite(owner.flags, &flag, 1);
      tos_QueueWrite(owner.features, x.data(), 1);
      tos_Run(&owner.system, kRunDecoder);
    }
  }
};

void BM_TreeDecoder(benchmark::State& state) {
  Search s(int(state.range(0)));
  if (!s.builder.treeNetwork) {
    state.SkipWithError("the tree was not built");
    return;
  }
  for (auto _ : state) s.utterance();
  // An iteration stands for 100 * 0.010 = 1 second of speech, so an utterance searched in 20 ms of
  // CPU time reports 50.
  state.counters["realtime"] =
      benchmark::Counter(double(state.iterations()) * kFramesPerUtterance * kSecondsPerFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TreeDecoder)->ArgName("words")->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
