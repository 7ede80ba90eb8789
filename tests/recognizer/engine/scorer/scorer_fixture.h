#pragma once
// A recognizer-like graph for the scorer and the extra-event detector: the
// owner, the scorer (1), three modules not created (2-4) and the detector
// (5) reading the feature queue 7 that the owner writes, all made by the
// recognizer's module factory; a language data object written by the
// fixture writer from an acoustic description.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "recognizer/engine/asrspill/asrspill_module_factory.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/framework/ooc_object.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/langdata_writer.h"
#include "tests/recognizer/object_heap.h"

namespace sctest {

inline constexpr uint8_t kModules[] = {0, 1, 1, 1, 2, 0, 3, 0, 4, 0, 5, 1, 0xFF, 0};
inline constexpr uint8_t kQueues[] = {7, 1, 0, 0xFF, 0, 0};
inline constexpr uint8_t kConnections[] = {7, 5, 0xFF, 0};
inline constexpr uint8_t kFeatureQueue = 7;

// Component of distance d to a zero feature byte: d = (m^2 + 80 w) >> 4.
inline fixtures::Component distance(unsigned d) {
  static constexpr uint8_t kMeanForRemainder[] = {0, 4, 6, 7, 8};
  return {uint8_t(d / 5), {kMeanForRemainder[d % 5]}};
}
inline fixtures::Component mean(uint8_t m, uint8_t weight = 0) { return {weight, {m}}; }

// One entry (0) of one group (0) holding state 0, and further states
// beyond the entries; feature length 1 unless said otherwise.
inline fixtures::Acoustic model(uint16_t kind, std::vector<std::vector<fixtures::Component>> mixtures) {
  fixtures::Acoustic a;
  a.modelKind = kind;
  a.featureLength = 1;
  a.groups = {{0}};
  a.entries = {{0}};
  a.entryFlags = {0};
  a.extraStates = uint32_t(mixtures.size()) - 1;
  a.mixtures = std::move(mixtures);
  return a;
}

class ScorerTest : public qtest::PlatformTest {
 protected:
  void SetUp() override {
    qtest::PlatformTest::SetUp();
    ASSERT_EQ(qtest::startObjects(), 0u);
    callbacks_.moduleFactory = &asrspill_ModuleFactory;
    callbacks_.ownerAsWriter = [](TosSystem* s, TosQueue* q) {
      reinterpret_cast<Owner*>(s)->features = q;
      return 0;
    };
    ASSERT_EQ(tos_SystemInit(&owner_.system, qtest::objectHeap(), &callbacks_, params_.data(), nullptr, kModules, kQueues,
                             kConnections, &asrspill_GetStateTables, nullptr, nullptr, 0, 0),
              0);
  }
  void TearDown() override {
    EXPECT_EQ(tos_SystemTerm(&owner_.system), 0);
    if (ld_) langdata_Close(qtest::objectHeap(), ld_);
    qtest::stopObjects();
    qtest::PlatformTest::TearDown();
  }

  TosModule* scorerModule() { return tos_GetModule(&owner_.system, 1); }
  void* scorer() { return scorerModule(); }
  TosModule* detector() { return tos_GetModule(&owner_.system, 5); }
  int send(uint8_t message, TosArg data = 0, TosArg arg = 0) {
    return asrspill_ScorerMessage(scorerModule(), message, data, arg);
  }

  // Writes the language data and sets the scorer up from it (message 5).
  int setUp(const fixtures::Acoustic& a, std::optional<uint16_t> garbageSwitch = 2,
            std::optional<std::array<uint16_t, 2>> scale = std::nullopt) {
    if (!openData(a, garbageSwitch, scale)) return -1;
    return send(kScorerMsgSetUp, reinterpret_cast<TosArg>(ld_));
  }
  // Writes and opens the language data only.
  bool openData(const fixtures::Acoustic& a, std::optional<uint16_t> garbageSwitch = 2,
                std::optional<std::array<uint16_t, 2>> scale = std::nullopt) {
    fixtures::LangDataDesc d;
    d.language = fixtures::languageBlock("ENU test");
    d.acoustic = a;
    d.garbageSwitch = garbageSwitch;
    d.scorerScale = scale;
    return openDesc(d);
  }
  bool openDesc(const fixtures::LangDataDesc& d) {
    block_ = fixtures::writeLangData(d);
    if (ld_) langdata_Close(qtest::objectHeap(), ld_);
    ld_ = langdata_Open(qtest::objectHeap(), block_.data(), block_.size());
    return ld_ != nullptr;
  }
  // Destroys the scorer and makes it again, as the graph does on demand.
  void remakeScorer() {
    const TosMessagePair destroy{1, kTosMsgDestroy}, create{1, kTosMsgExists};
    ASSERT_NE(tos_SendMessage(&owner_.system, &destroy, 0, 0), 0);
    ASSERT_NE(tos_SendMessage(&owner_.system, &create, 0, 0), 0);
  }
  int16_t* cache() { return asrspill_ScorerScoreCache(scorer(), nullptr); }
  void lazy(std::vector<uint8_t> x, uint32_t frame, int16_t bias = 0) {
    asrspill_ScorerSetFrame(scorer(), cache(), x.data(), 0, bias, frame);
  }
  void batch(std::vector<uint8_t> x, uint32_t frame, int16_t bias = 0, uint32_t flag = 1) {
    asrspill_ScoreBatch(scorer(), cache(), x.data(), flag, bias, frame);
  }
  int16_t score(uint32_t state) { return asrspill_ScoreState(scorer(), state); }

  struct Owner {
    TosSystem system{};  // first: the owner is its system
    TosQueue* features = nullptr;
  } owner_;
  TosCallbacks callbacks_{};
  std::vector<TosParamRow> params_ = {{5, 0, 15, 1}, {0xFF, 0, 0, 0}};
  std::vector<uint8_t> block_;
  LangData* ld_ = nullptr;
};

}  // namespace sctest
