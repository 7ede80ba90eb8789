// The tree decoder test graph: tables, the event hand-over and the helpers.
#include "tests/recognizer/engine/tree/tree_decoder_fixture.h"

#include <algorithm>
#include <climits>

#include "recognizer/engine/asrspill/asrspill_module_factory.h"
#include "recognizer/engine/langdata/langdata.h"
#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/framework/ooc_object.h"
#include "tools/fixtures/langdata_writer.h"

namespace tdtest {
namespace {

constexpr uint8_t kModules[] = {0, 1, 1, 1, 2, 0, 3, 0, 4, 1, 0xFF, 0};  // 2 and 3 not made
constexpr uint8_t kQueues[] = {7, 1, 0, 8, 1, 0, 0xFF, 0, 0};
constexpr uint8_t kConnections[] = {8, 4, 7, 4, 0xFF, 0};
constexpr uint8_t kRunDecoder[] = {4, 0};

// Every decoder event stays in state 0 and calls action 1.
constexpr TosMessagePair kNoMessages[] = {{0, 0}};
constexpr TosTransition kOn8 = {8, 0, kTosStay, 1, kNoMessages};
constexpr TosTransition kOn9 = {9, 0, kTosStay, 1, kNoMessages};
constexpr TosTransition kOn10 = {10, 0, kTosStay, 1, kNoMessages};
constexpr TosTransition kOn13 = {13, 0, kTosStay, 1, kNoMessages};
constexpr const TosTransition* kDecoderEvents[] = {&kOn8, &kOn9, &kOn10, &kOn13, nullptr};
constexpr TosStateEntry kState0[] = {{4, kDecoderEvents}, {0, nullptr}};
constexpr const TosStateEntry* kStates[] = {kState0};
constexpr TosTableSet kSet = {1, kStates};
constexpr TosStateTables kTables = {1, &kSet};

const TosStateTables* tables(HeapHandle) { return &kTables; }

int action(uint8_t, TosSystem* system, uint8_t, uint8_t event, TosArg data, TosArg arg) {
  return reinterpret_cast<TreeDecoderTest::Owner*>(system)->test->onEvent(event, data, arg);
}

}  // namespace

int TreeDecoderTest::onEvent(uint8_t event, TosArg data, TosArg arg) {
  events_.push_back({event, data, arg});
  if (event == kDecoderEventCandidate) {
    if (failCandidates_) return 1;
    const auto payload = int32_t(intptr_t(data));
    offered_.push_back(payload);
    *reinterpret_cast<uint32_t*>(arg) = accept_(payload) ? 1 : 0;
  }
  return 0;
}

void TreeDecoderTest::SetUp() {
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
  fixtures::Acoustic a;
  a.featureLength = kFeatureBytes;
  a.groups = {{0}};
  a.entries = {{0}};
  a.entryFlags = {0};
  a.extraStates = kModelStates - 1;
  for (uint16_t s = 0; s < kModelStates; ++s)
    a.mixtures.push_back({fixtures::Component{0, std::vector<uint8_t>(kFeatureBytes, meanOf(s))}});
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.rate = {{16000, 160}};
  d.units = fixtures::sampleUnitTables();
  d.acoustic = a;
  d.garbageSwitch = 2;
  block_ = fixtures::writeLangData(d);
  ld_ = langdata_Open(OOC_GetHeap(), block_.data(), block_.size());
  ASSERT_NE(ld_, nullptr);
  TosModule* s = tos_GetModule(&owner_.system, 1);
  ASSERT_EQ(asrspill_ScorerMessage(s, kScorerMsgSetUp, reinterpret_cast<TosArg>(ld_), 0), 1);
  ASSERT_EQ(asrspill_ScorerMessage(s, kScorerMsgInterface, reinterpret_cast<TosArg>(&scoring_), 0), 1);
}

void TreeDecoderTest::TearDown() {
  if (decoder()) send(kDecoderMsgReleaseNetwork);
  for (RecognizerInstance& in : builders_) asrspill_ReleaseNetworks(&in);
  EXPECT_EQ(tos_SystemTerm(&owner_.system), 0);
  if (ld_) langdata_Close(OOC_GetHeap(), ld_);
  OOC_TERMINATE();
  qtest::PlatformTest::TearDown();
}

const TreeNetwork* TreeDecoderTest::build(const Words& words, const std::vector<uint32_t>* active) {
  RecognizerInstance& in = builders_.emplace_back();
  in.heap = OOC_GetHeap();
  in.mode = kAsrModeTree;
  in.maxPathLength = 1;
  in.langData = ld_;
  in.installedContext = &context_;
  images_.push_back(fixtures::writeContextImage(fixtures::wordList(fixtures::languageBlock("ENU test"), words)));
  context_.image = images_.back().data();
  ContextImageAccessor a{};
  ctxdata_InitImageAccessor(&a);
  a.image = images_.back().data();
  const uint32_t r = active ? asrspill_BuildTreeNetwork(&in, &a, active->data(), uint32_t(active->size()))
                            : asrspill_BuildTreeNetwork(&in, &a, nullptr, 0);
  return r == 0 ? in.treeNetwork : nullptr;
}

void TreeDecoderTest::hookUp(const TreeNetwork* net, uint32_t maxNBest, uint32_t width, bool trailing,
                             uint32_t trailingMs) {
  ASSERT_EQ(send(kDecoderMsgLangData, reinterpret_cast<TosArg>(ld_)), 1);
  ASSERT_EQ(send(kDecoderMsgScoring, reinterpret_cast<TosArg>(&scoring_)), 1);
  ASSERT_EQ(send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(net)), 1);
  DecoderConfig c{};
  ASSERT_EQ(send(kDecoderMsgReportConfig, reinterpret_cast<TosArg>(&c)), 1);
  c.accuracy = width;
  c.maxNBest = maxNBest;
  c.trailingSilenceMode = trailing;
  c.minTrailingSilence = trailingMs;
  ASSERT_EQ(send(kDecoderMsgConfigure, reinterpret_cast<TosArg>(&c)), 1);
  ASSERT_EQ(send(kDecoderMsgStart), 1);
}

void TreeDecoderTest::feed(const std::vector<uint16_t>& states) {
  for (uint16_t s : states) {
    const uint8_t flag = 1;
    const std::vector<uint8_t> x(kFeatureBytes, meanOf(s));
    ASSERT_EQ(tos_QueueWrite(owner_.flags, &flag, 1), 1);
    ASSERT_EQ(tos_QueueWrite(owner_.features, x.data(), 1), 1);
    ASSERT_EQ(tos_Run(&owner_.system, kRunDecoder), 0);
  }
}

int32_t TreeDecoderTest::oracle(const std::vector<uint16_t>& frames, const std::vector<uint16_t>& states) {
  int16_t* cache = asrspill_ScorerScoreCache(scorer(), nullptr);
  const int64_t kNone = INT64_MAX / 4;
  std::vector<int64_t> cost(states.size(), kNone);
  for (size_t f = 0; f < frames.size(); ++f) {
    const std::vector<uint8_t> x(kFeatureBytes, meanOf(frames[f]));
    asrspill_ScorerSetFrame(scorer(), cache, x.data(), 0, 0, uint32_t(f));
    for (size_t j = states.size(); j-- > 0;) {
      const int64_t from = f == 0 ? (j == 0 ? 0 : kNone) : std::min(cost[j], j ? cost[j - 1] : kNone);
      cost[j] = from >= kNone ? kNone : from + asrspill_ScoreState(scorer(), states[j]);
    }
  }
  return int32_t(cost.back());
}

std::vector<uint16_t> TreeDecoderTest::run(std::initializer_list<std::pair<uint16_t, int>> runs) {
  std::vector<uint16_t> out;
  for (auto [state, n] : runs) out.insert(out.end(), size_t(n), state);
  return out;
}

std::vector<Event> TreeDecoderTest::eventsOf(uint8_t event) const {
  std::vector<Event> out;
  for (const Event& e : events_)
    if (e.event == event) out.push_back(e);
  return out;
}

std::vector<TreeResultEntry> TreeDecoderTest::results() const {
  for (const Event& e : events_) {
    if (e.event != kDecoderEventResult) continue;
    const auto* r = reinterpret_cast<const Decoder4Result*>(e.data);
    return std::vector<TreeResultEntry>(r->entries, r->entries + e.arg);
  }
  return {};
}

}  // namespace tdtest
