#pragma once
// The acoustic scorer of the scorer benchmarks, in either edition: a system
// of the owner and the scorer alone on the test objects' heap, the scorer set
// up over the given language data, and 64 random feature vectors.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bench/engine/bench_model.h"
#include "recognizer/engine/asrspill/asrspill_module_factory.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/scorer/scorer.h"
#include "tests/recognizer/object_heap.h"

namespace bench {

constexpr uint32_t kFrames = 64;  // distinct feature vectors cycled through

struct Scorer {
  TosSystem system{};
  std::vector<uint8_t> block;
  LangData* ld = nullptr;
  void* scorer = nullptr;
  int16_t* cache = nullptr;
  std::vector<std::vector<uint8_t>> frames;
  std::mt19937 random{11};
  bool ready = false;  // false: a step of the set-up failed

  explicit Scorer(std::vector<uint8_t> data) : block(std::move(data)) {
    static const uint8_t kModules[] = {0, 1, 1, 1, 0xFF, 0};
    static const uint8_t kNoQueues[] = {0xFF, 0, 0};
    static const uint8_t kNoConnections[] = {0xFF, 0};
    if (qtest::startObjects() != 0) return;
    started_ = true;
    TosCallbacks callbacks{};
    callbacks.moduleFactory = &asrspill_ModuleFactory;
    if (tos_SystemInit(&system, qtest::objectHeap(), &callbacks, nullptr, nullptr, kModules, kNoQueues,
                       kNoConnections, &asrspill_GetStateTables, nullptr, nullptr, 0, 0) != 0)
      return;
    systemMade_ = true;
    ld = langdata_Open(qtest::objectHeap(), block.data(), block.size());
    TosModule* module = tos_GetModule(&system, 1);
    if (!ld || !module || asrspill_ScorerMessage(module, kScorerMsgSetUp, reinterpret_cast<TosArg>(ld), 0) != 1)
      return;
    scorer = module;
    cache = asrspill_ScorerScoreCache(scorer, nullptr);
    for (uint32_t f = 0; f < kFrames; ++f) {
      std::vector<uint8_t> x(kFeatures);
      for (uint8_t& b : x) b = uint8_t(random());
      frames.push_back(x);
    }
    ready = true;
  }
  Scorer(uint16_t kind, unsigned components) : Scorer(model(kind, components)) {}
  ~Scorer() {
    if (systemMade_) tos_SystemTerm(&system);
    if (ld) langdata_Close(qtest::objectHeap(), ld);
    if (started_) qtest::stopObjects();
  }
  Scorer(const Scorer&) = delete;
  Scorer& operator=(const Scorer&) = delete;

 private:
  bool started_ = false, systemMade_ = false;
};

}  // namespace bench
