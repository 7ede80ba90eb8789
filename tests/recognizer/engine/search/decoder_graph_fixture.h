#pragma once
// A recognizer-like module graph around one search decoder, for the decoder
// tests: the owner, the scorer (module 1) and the decoder (module `kDecoder`)
// reading the flag queue 8 and the feature queue 7 that the owner writes,
// made by the recognizer's module factory, and a state table that hands
// every decoder event (8, 9, 10, 13) to the test. The test gives the
// language data; the scorer is set up over it and fills `scoring_`.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "recognizer/engine/asrspill/asrspill_module_factory.h"
#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/framework/ooc_object.h"
#include "tests/support/test_support.h"
#include "tools/fixtures/langdata_writer.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

struct DecoderEvent {
  uint8_t event;
  TosArg data, arg;
};

template <uint8_t kDecoder>
class DecoderGraphTest : public PlatformTest {
 public:
  struct Owner {
    TosSystem system{};  // first: the owner is its system
    TosQueue* features = nullptr;
    TosQueue* flags = nullptr;
    DecoderGraphTest* test = nullptr;
  } owner_;

  // The state table's action for every decoder event: recorded; event 13
  // fails when asked to, else the test answers it.
  int onEvent(uint8_t event, TosArg data, TosArg arg) {
    events_.push_back({event, data, arg});
    if (event != kDecoderEventCandidate) return 0;
    if (failCandidates_) return 1;
    *reinterpret_cast<uint32_t*>(arg) = onCandidate(data) ? 1 : 0;
    return 0;
  }

 protected:
  // The graph over the test's parameter rows; the test then gives the
  // language data.
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(qtest::startObjects(), 0u);
    owner_.test = this;
    callbacks_.moduleFactory = &asrspill_ModuleFactory;
    callbacks_.ownerAsWriter = [](TosSystem* s, TosQueue* q) {
      auto* o = reinterpret_cast<Owner*>(s);
      (q->context.id == 7 ? o->features : o->flags) = q;
      return 0;
    };
    ASSERT_EQ(tos_SystemInit(&owner_.system, qtest::objectHeap(), &callbacks_, params(), nullptr, kModules.data(), kQueues,
                             kConnections, &tables, nullptr, &action, 0, 0),
              0);
  }
  // The language data of `d`, and the scorer set up over it.
  void setUpLangData(const fixtures::LangDataDesc& d) {
    block_ = fixtures::writeLangData(d);
    ld_ = langdata_Open(qtest::objectHeap(), block_.data(), block_.size());
    ASSERT_NE(ld_, nullptr);
    TosModule* s = tos_GetModule(&owner_.system, 1);
    ASSERT_EQ(asrspill_ScorerMessage(s, kScorerMsgSetUp, reinterpret_cast<TosArg>(ld_), 0), 1);
    ASSERT_EQ(asrspill_ScorerMessage(s, kScorerMsgInterface, reinterpret_cast<TosArg>(&scoring_), 0), 1);
  }
  void TearDown() override {
    EXPECT_EQ(tos_SystemTerm(&owner_.system), 0);
    if (ld_) langdata_Close(qtest::objectHeap(), ld_);
    qtest::stopObjects();
    PlatformTest::TearDown();
  }
  // The parameter rows of the system, alive as long as it is.
  virtual const TosParamRow* params() const = 0;
  // Whether the test accepts the candidate of an event 13.
  virtual bool onCandidate(TosArg candidate) = 0;

  TosModule* decoder() { return tos_GetModule(&owner_.system, kDecoder); }
  void* scorer() { return tos_GetModule(&owner_.system, 1); }
  // Language data, scorer and network, then the configuration as reported
  // with `change` applied, then the start.
  template <class Change>
  void hookUp(TosArg network, Change change) {
    ASSERT_EQ(send(kDecoderMsgLangData, reinterpret_cast<TosArg>(ld_)), 1);
    ASSERT_EQ(send(kDecoderMsgScoring, reinterpret_cast<TosArg>(&scoring_)), 1);
    ASSERT_EQ(send(kDecoderMsgNetwork, network), 1);
    DecoderConfig c{};
    ASSERT_EQ(send(kDecoderMsgReportConfig, reinterpret_cast<TosArg>(&c)), 1);
    change(c);
    ASSERT_EQ(send(kDecoderMsgConfigure, reinterpret_cast<TosArg>(&c)), 1);
    ASSERT_EQ(send(kDecoderMsgStart), 1);
  }
  int send(uint8_t message, TosArg data = 0, TosArg arg = 0) {
    return decoder()->message(decoder(), message, data, arg);
  }
  // One frame: its flag byte and feature bytes on the queues, then a run of
  // the decoder.
  void frame(uint8_t flag, const uint8_t* features) {
    ASSERT_EQ(tos_QueueWrite(owner_.flags, &flag, 1), 1);
    ASSERT_EQ(tos_QueueWrite(owner_.features, features, 1), 1);
    ASSERT_EQ(tos_Run(&owner_.system, kRunDecoder), 0);
  }
  std::vector<DecoderEvent> eventsOf(uint8_t event) const {
    std::vector<DecoderEvent> out;
    for (const DecoderEvent& e : events_)
      if (e.event == event) out.push_back(e);
    return out;
  }

  TosCallbacks callbacks_{};
  std::vector<uint8_t> block_;
  LangData* ld_ = nullptr;
  ScoringInterface scoring_{};
  std::vector<DecoderEvent> events_;
  bool failCandidates_ = false;  // the state machine fails event 13

 private:
  // Modules 0 (the owner), 1 (the scorer) and the decoder are made; any
  // module number between them is not.
  static constexpr std::array<uint8_t, 2 * kDecoder + 4> modules() {
    std::array<uint8_t, 2 * kDecoder + 4> m{};
    for (uint8_t id = 0; id <= kDecoder; ++id) {
      m[2 * id] = id;
      m[2 * id + 1] = id <= 1 || id == kDecoder ? 1 : 0;
    }
    m[2 * kDecoder + 2] = 0xFF;
    return m;
  }
  static constexpr std::array<uint8_t, 2 * kDecoder + 4> kModules = modules();
  static constexpr uint8_t kQueues[] = {7, 1, 0, 8, 1, 0, 0xFF, 0, 0};
  static constexpr uint8_t kConnections[] = {8, kDecoder, 7, kDecoder, 0xFF, 0};
  static constexpr uint8_t kRunDecoder[] = {kDecoder, 0};

  // Every decoder event stays in state 0 and calls action 1.
  static constexpr TosMessagePair kNoMessages[] = {{0, 0}};
  static constexpr TosTransition kOn8 = {8, 0, kTosStay, 1, kNoMessages};
  static constexpr TosTransition kOn9 = {9, 0, kTosStay, 1, kNoMessages};
  static constexpr TosTransition kOn10 = {10, 0, kTosStay, 1, kNoMessages};
  static constexpr TosTransition kOn13 = {13, 0, kTosStay, 1, kNoMessages};
  static constexpr const TosTransition* kDecoderEvents[] = {&kOn8, &kOn9, &kOn10, &kOn13, nullptr};
  static constexpr TosStateEntry kState0[] = {{kDecoder, kDecoderEvents}, {0, nullptr}};
  static constexpr const TosStateEntry* kStates[] = {kState0};
  static constexpr TosTableSet kSet = {1, kStates};
  static constexpr TosStateTables kTables = {1, &kSet};

  static const TosStateTables* tables(HeapHandle) { return &kTables; }
  static int action(uint8_t, TosSystem* system, uint8_t, uint8_t event, TosArg data, TosArg arg) {
    return reinterpret_cast<Owner*>(system)->test->onEvent(event, data, arg);
  }
};

}  // namespace qtest
