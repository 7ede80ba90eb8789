// The tree decoder test graph: its language data, the tree builds and the
// helpers.
#include "tests/recognizer/engine/tree/tree_decoder_fixture.h"

#include <algorithm>
#include <climits>

#include "recognizer/engine/networks/network_setup.h"
#include "tests/recognizer/object_heap.h"

namespace tdtest {

// The payload is recorded before accept_ is asked, so offered_ also holds the candidates the rule
// turns down and can be checked when no result follows.
bool TreeDecoderTest::onCandidate(TosArg candidate) {
  const auto payload = int32_t(intptr_t(candidate));
  offered_.push_back(payload);
  return accept_(payload);
}

void TreeDecoderTest::SetUp() {
  DecoderGraphTest::SetUp();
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
  setUpLangData(d);
}

void TreeDecoderTest::TearDown() {
  // The decoder lets go first, because it hangs search state on the nodes of the tree that the
  // next line frees.
  if (decoder()) send(kDecoderMsgReleaseNetwork);
  for (RecognizerInstance& in : builders_) asrspill_ReleaseNetworks(&in);
  DecoderGraphTest::TearDown();
}
const TreeNetwork* TreeDecoderTest::build(const Words& words, const std::vector<uint32_t>* active) {
  // The lists builders_ and images_ keep their elements in place as they grow, so networks and
  // image pointers from earlier builds stay valid. The builders share context_, which points at
  // the newest image only.
  RecognizerInstance& in = builders_.emplace_back();
  in.heap = qtest::objectHeap();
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
  DecoderGraphTest::hookUp(reinterpret_cast<TosArg>(net), [&](DecoderConfig& c) {
    c.accuracy = width;
    c.maxNBest = maxNBest;
    c.trailingSilenceMode = trailing;
    c.minTrailingSilence = trailingMs;
  });
}

void TreeDecoderTest::feed(const std::vector<uint16_t>& states) {
  for (uint16_t s : states) {
    const std::vector<uint8_t> x(kFeatureBytes, meanOf(s));
    frame(1, x.data());
  }
}

int32_t TreeDecoderTest::oracle(const std::vector<uint16_t>& frames, const std::vector<uint16_t>& states) {
  int16_t* cache = asrspill_ScorerScoreCache(scorer(), nullptr);
  // Marks a state no path has reached; a quarter of the maximum leaves room to add a score without
  // overflow.
  const int64_t kNone = INT64_MAX / 4;
  std::vector<int64_t> cost(states.size(), kNone);
  for (size_t f = 0; f < frames.size(); ++f) {
    const std::vector<uint8_t> x(kFeatureBytes, meanOf(frames[f]));
    asrspill_ScorerSetFrame(scorer(), cache, x.data(), 0, 0, uint32_t(f));
    // Going down from the last state lets one array serve two frames: cost[j - 1] still holds the
    // previous frame's value when cost[j] reads it.
    for (size_t j = states.size(); j-- > 0;) {
      const int64_t from = f == 0 ? (j == 0 ? 0 : kNone) : std::min(cost[j], j ? cost[j - 1] : kNone);
      cost[j] = from >= kNone ? kNone : from + asrspill_ScoreState(scorer(), states[j]);
    }
  }
  // Needs at least one state and no fewer frames than states: 10 13 21 is first complete in the
  // third frame. Before that the last cost is still kNone, and narrowing it gives no score.
  return int32_t(cost.back());
}

// {{10, 2}, {13, 1}} becomes 10 10 13. Counts must not be negative, since they are cast to size_t.
std::vector<uint16_t> TreeDecoderTest::run(std::initializer_list<std::pair<uint16_t, int>> runs) {
  std::vector<uint16_t> out;
  for (auto [state, n] : runs) out.insert(out.end(), size_t(n), state);
  return out;
}

// Reads the first result event only, so a test that stops more than once clears events_ between
// runs. Without such an event the list is empty.
std::vector<TreeResultEntry> TreeDecoderTest::results() const {
  for (const Event& e : events_) {
    if (e.event != kDecoderEventResult) continue;
    const auto* r = reinterpret_cast<const Decoder4Result*>(e.data);
    return std::vector<TreeResultEntry>(r->entries, r->entries + e.arg);
  }
  return {};
}

}  // namespace tdtest
