// The decoder test graph: tables, the event hand-over and the helpers.
#include "tests/recognizer/engine/wordnet/wordnet_fixture.h"

#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/framework/ooc_object.h"

namespace wntest {
namespace {

constexpr uint8_t kModules[] = {0, 1, 1, 1, 2, 1, 0xFF, 0};
constexpr uint8_t kQueues[] = {7, 1, 0, 8, 1, 0, 0xFF, 0, 0};
constexpr uint8_t kConnections[] = {8, 2, 7, 2, 0xFF, 0};
constexpr uint8_t kRunDecoder[] = {2, 0};

// Every decoder event stays in state 0 and calls action 1.
constexpr TosMessagePair kNoMessages[] = {{0, 0}};
constexpr TosTransition kOn8 = {8, 0, kTosStay, 1, kNoMessages};
constexpr TosTransition kOn9 = {9, 0, kTosStay, 1, kNoMessages};
constexpr TosTransition kOn10 = {10, 0, kTosStay, 1, kNoMessages};
constexpr TosTransition kOn13 = {13, 0, kTosStay, 1, kNoMessages};
constexpr const TosTransition* kDecoderEvents[] = {&kOn8, &kOn9, &kOn10, &kOn13, nullptr};
constexpr TosStateEntry kState0[] = {{2, kDecoderEvents}, {0, nullptr}};
constexpr const TosStateEntry* kStates[] = {kState0};
constexpr TosTableSet kSet = {1, kStates};
constexpr TosStateTables kTables = {1, &kSet};

const TosStateTables* tables(HeapHandle) { return &kTables; }

int action(uint8_t, TosSystem* system, uint8_t, uint8_t event, TosArg data, TosArg arg) {
  DecoderTest* test = reinterpret_cast<DecoderTest::Owner*>(system)->test;
  return test->onEvent(event, data, arg);
}

}  // namespace

int DecoderTest::onEvent(uint8_t event, TosArg data, TosArg arg) {
  events_.push_back({event, data, arg});
  if (event == kDecoderEventCandidate) {
    if (failCandidates_) return 1;
    const auto* first = reinterpret_cast<const PathItem*>(data);
    candidates_.push_back(itemsOf(first));
    *reinterpret_cast<uint32_t*>(arg) = accept_(first) ? 1 : 0;
  }
  return 0;
}

void DecoderTest::SetUp() {
  qtest::PlatformTest::SetUp();
  ASSERT_EQ(OOC_INIT(), 0u);
  owner_.test = this;
  callbacks_.moduleFactory = &asrspill_ModuleFactory;
  callbacks_.ownerAsWriter = [](TosSystem* s, TosQueue* q) {
    auto* o = reinterpret_cast<Owner*>(s);
    (q->context.id == 7 ? o->features : o->flags) = q;
    return 0;
  };
  ASSERT_EQ(tos_SystemInit(&owner_.system, OOC_GetHeap(), &callbacks_, params_.data(), nullptr, kModules, kQueues,
                           kConnections, &tables, nullptr, &action, 0, 0),
            0);
  std::vector<std::vector<fixtures::Component>> mixtures;
  for (uint8_t m : kMeans) mixtures.push_back({sctest::mean(m)});
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.acoustic = sctest::model(kScorerKindFullMixture, mixtures);
  d.garbageSwitch = 2;
  block_ = fixtures::writeLangData(d);
  ld_ = langdata_Open(OOC_GetHeap(), block_.data(), block_.size());
  ASSERT_NE(ld_, nullptr);
  ASSERT_EQ(asrspill_ScorerMessage(tos_GetModule(&owner_.system, 1), kScorerMsgSetUp, reinterpret_cast<TosArg>(ld_), 0), 1);
  ASSERT_EQ(asrspill_ScorerMessage(tos_GetModule(&owner_.system, 1), kScorerMsgInterface,
                                   reinterpret_cast<TosArg>(&scoring_), 0),
            1);
}

void DecoderTest::TearDown() {
  EXPECT_EQ(tos_SystemTerm(&owner_.system), 0);
  if (ld_) langdata_Close(OOC_GetHeap(), ld_);
  OOC_TERMINATE();
  qtest::PlatformTest::TearDown();
}

void DecoderTest::hookUp(const WordNetwork* net, uint32_t maxNBest, uint32_t trailingMs, bool trailing) {
  ASSERT_EQ(send(kDecoderMsgLangData, reinterpret_cast<TosArg>(ld_)), 1);
  ASSERT_EQ(send(kDecoderMsgScoring, reinterpret_cast<TosArg>(&scoring_)), 1);
  ASSERT_EQ(send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(net)), 1);
  DecoderConfig c{};
  ASSERT_EQ(send(kDecoderMsgReportConfig, reinterpret_cast<TosArg>(&c)), 1);
  c.maxNBest = maxNBest;
  c.trailingSilenceMode = trailing;
  c.minTrailingSilence = trailingMs;
  ASSERT_EQ(send(kDecoderMsgConfigure, reinterpret_cast<TosArg>(&c)), 1);
  ASSERT_EQ(send(kDecoderMsgStart), 1);
}

void DecoderTest::feed(const std::vector<uint8_t>& frames) {
  for (uint8_t x : frames) {
    const uint8_t flag = 0;
    ASSERT_EQ(tos_QueueWrite(owner_.flags, &flag, 1), 1);
    ASSERT_EQ(tos_QueueWrite(owner_.features, &x, 1), 1);
    ASSERT_EQ(tos_Run(&owner_.system, kRunDecoder), 0);
  }
}

int32_t DecoderTest::oracle(const std::vector<uint8_t>& frames, const std::vector<uint16_t>& states) {
  int16_t* cache = asrspill_ScorerScoreCache(scorer(), nullptr);
  int32_t total = 0;
  for (size_t f = 0; f < states.size(); ++f) {
    asrspill_ScorerSetFrame(scorer(), cache, &frames[f], 0, 0, uint32_t(f));
    total += asrspill_ScoreState(scorer(), states[f]);
  }
  return total;
}

std::vector<uint8_t> DecoderTest::stream(std::initializer_list<std::pair<uint16_t, int>> runs) {
  std::vector<uint8_t> out;
  for (auto [state, n] : runs) out.insert(out.end(), size_t(n), kMeans[state]);
  return out;
}

std::vector<uint16_t> DecoderTest::alignment(std::initializer_list<std::pair<uint16_t, int>> runs) {
  std::vector<uint16_t> out;
  for (auto [state, n] : runs) out.insert(out.end(), size_t(n), state);
  return out;
}

std::vector<Event> DecoderTest::eventsOf(uint8_t event) const {
  std::vector<Event> out;
  for (const Event& e : events_)
    if (e.event == event) out.push_back(e);
  return out;
}

const Decoder2Result* DecoderTest::result() const {
  for (const Event& e : events_)
    if (e.event == kDecoderEventResult) return reinterpret_cast<const Decoder2Result*>(e.data);
  return nullptr;
}

std::vector<std::pair<int32_t, uint32_t>> itemsOf(const PathItem* first) {
  std::vector<std::pair<int32_t, uint32_t>> out;
  for (const PathItem* i = first; i; i = i->next) out.push_back({i->element, i->endFrame});
  return out;
}

}  // namespace wntest
