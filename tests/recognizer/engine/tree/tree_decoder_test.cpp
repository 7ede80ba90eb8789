// The tree decoder over word-list trees: the best path and its score,
// homophones and the owner's accept word, the N-best limit and the discard
// flag, the activation list, trees loaded from network images, end of
// speech, histogram pruning of a crowded tree, and refused networks.
#include <cstring>

#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/tree/tree_decoder_internal.h"
#include "platform/plat_faults.h"
#include "recognizer/framework/ooc_object.h"
#include "recognizer/engine/tos/tos_queue.h"
#include "tests/recognizer/engine/tree/tree_decoder_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace tdtest {
namespace {

// Entries 2 "b", 3 "a b", 4 "b a", 5 "a b" (a homophone of 3).
const Words kWords = {{{kB}}, {{kA, kB}}, {{kB, kA}}, {{kA, kB}}};
const std::vector<uint16_t> kSilence = {10, 12, 12};

// Every sequence of a and b up to `longest` units.
Words allSequences(uint32_t longest) {
  Words words;
  for (uint32_t length = 1; length <= longest; ++length)
    for (uint32_t bits = 0; bits < (1u << length); ++bits) {
      std::vector<uint16_t> units;
      for (uint32_t i = 0; i < length; ++i) units.push_back((bits >> i) & 1 ? kB : kA);
      words.push_back({units});
    }
  return words;
}

std::vector<uint16_t> concat(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(TreeDecoderTest, BestPathHomophonesAndScore) {
  const TreeNetwork* net = build(kWords);
  ASSERT_NE(net, nullptr);
  hookUp(net);
  // "a b": silence, 10 13, 21, silence.
  const std::vector<uint16_t> frames = run({{10, 4}, {13, 5}, {21, 5}, {10, 6}});
  feed(frames);
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  const std::vector<TreeResultEntry> r = results();
  ASSERT_GE(r.size(), 2u);
  // The homophones tie, ahead of every other word.
  EXPECT_EQ(std::min(r[0].payload, r[1].payload), 3);
  EXPECT_EQ(std::max(r[0].payload, r[1].payload), 5);
  EXPECT_EQ(r[0].score, r[1].score);
  for (size_t i = 2; i < r.size(); ++i) EXPECT_GT(r[i].score, r[0].score);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_LE(r[i - 1].score, r[i].score);
  EXPECT_EQ(eventsOf(kDecoderEventResult)[0].arg, r.size());
  EXPECT_EQ(offered_.size(), r.size());
  // The absolute score is the best alignment through root, word and leaf.
  EXPECT_EQ(r[0].score, oracle(frames, concat({kSilence, {10, 13, 21}, kSilence})));
  // The stop reset the search: the root alone is active again.
  EXPECT_EQ(reinterpret_cast<treedec::Decoder*>(decoder())->listed, 1u);
}

TEST_F(TreeDecoderTest, AcceptWordAndNBestLimit) {
  const TreeNetwork* net = build(kWords);
  ASSERT_NE(net, nullptr);
  const std::vector<uint16_t> frames = run({{10, 4}, {20, 5}, {11, 5}, {12, 3}, {10, 6}});  // "b a"
  struct Case {
    uint32_t maxNBest;
    bool discard;
    std::function<bool(int32_t)> accept;
    std::vector<int32_t> accepted;
    size_t maxOffered;
  };
  const Case cases[] = {
      {1, false, [](int32_t) { return true; }, {4}, 1},
      {1, false, [](int32_t) { return false; }, {}, 3},  // N = 1 keeps three candidates
      {10, true, [](int32_t) { return true; }, {}, 12},      // discarded, yet offered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxNBest);
    events_.clear();
    offered_.clear();
    accept_ = c.accept;
    hookUp(net, c.maxNBest);
    feed(frames);
    ASSERT_EQ(send(kDecoderMsgStop, 0, c.discard), 1);
    ASSERT_FALSE(offered_.empty());
    EXPECT_EQ(offered_[0], 4);
    EXPECT_LE(offered_.size(), c.maxOffered);
    std::vector<int32_t> got;
    for (const TreeResultEntry& e : results()) got.push_back(e.payload);
    EXPECT_EQ(got, c.accepted);
    if (c.accepted.empty()) {
      ASSERT_EQ(eventsOf(kDecoderEventNoResult).size(), 1u);
      EXPECT_EQ(eventsOf(kDecoderEventNoResult)[0].arg, c.discard ? 1u : 0u);
    }
  }
  // A failing candidate post ends the stop with no result and lets go of the network.
  events_.clear();
  failCandidates_ = true;
  hookUp(net);
  feed(frames);
  EXPECT_EQ(send(kDecoderMsgStop, 0, 0), 0);
  EXPECT_TRUE(eventsOf(kDecoderEventResult).empty());
  EXPECT_EQ(reinterpret_cast<treedec::Decoder*>(decoder())->tree, nullptr);
}

TEST_F(TreeDecoderTest, ActivationListLimitsTheWords) {
  const std::vector<uint32_t> active = {2, 4};  // "b" and "b a"
  const TreeNetwork* net = build(kWords, &active);
  ASSERT_NE(net, nullptr);
  hookUp(net);
  feed(run({{10, 4}, {13, 5}, {21, 5}, {10, 6}}));  // "a b", not active
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  for (int32_t p : offered_) EXPECT_TRUE(p == 2 || p == 4) << p;
}

// A tree loaded from a network image decodes like the built one, and the
// image's bytes stay as they were.
TEST_F(TreeDecoderTest, TreeLoadedFromAnImage) {
  const TreeNetwork* built = build(kWords);
  ASSERT_NE(built, nullptr);
  RecognizerInstance& saver = builders_.back();
  uint32_t size = 0;
  ASSERT_EQ(asrspill_WriteNetworkImage(&saver, nullptr, &size, 0), 0u);
  std::vector<uint32_t> image((size + 3) / 4);
  ASSERT_EQ(asrspill_WriteNetworkImage(&saver, image.data(), &size, 0), 0u);
  const std::vector<uint32_t> before = image;
  RecognizerInstance& loader = builders_.emplace_back();
  loader.heap = qtest::objectHeap();
  loader.langData = ld_;
  ASSERT_EQ(asrspill_LoadTreeNetwork(&loader, uint32_t(kWords.size() + 2), image.data(), size), 0u);

  const std::vector<uint16_t> frames = run({{10, 4}, {20, 6}, {10, 6}});  // "b"
  std::vector<std::vector<TreeResultEntry>> got;
  for (const TreeNetwork* net : {built, static_cast<const TreeNetwork*>(loader.treeNetwork)}) {
    events_.clear();
    hookUp(net);
    feed(frames);
    ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
    got.push_back(results());
  }
  ASSERT_FALSE(got[0].empty());
  EXPECT_EQ(got[0][0].payload, 2);
  ASSERT_EQ(got[0].size(), got[1].size());
  for (size_t i = 0; i < got[0].size(); ++i) {
    EXPECT_EQ(got[0][i].payload, got[1][i].payload);
    EXPECT_EQ(got[0][i].score, got[1][i].score);
  }
  EXPECT_EQ(image, before);
  send(kDecoderMsgReleaseNetwork);
}

TEST_F(TreeDecoderTest, EndOfSpeechInALeaf) {
  const TreeNetwork* net = build(kWords);
  ASSERT_NE(net, nullptr);
  // 50 ms at 16000 Hz and 160 samples per frame: 5 frames in a leaf.
  hookUp(net, 10, 3000, true, 50);
  feed(run({{10, 4}, {20, 6}}));
  EXPECT_TRUE(eventsOf(kDecoderEventEndOfSpeech).empty());
  feed(run({{10, 30}}));
  const std::vector<Event> ends = eventsOf(kDecoderEventEndOfSpeech);
  ASSERT_EQ(ends.size(), 1u);
  // The leaf's silence is best from a few frames after the word: the event
  // comes five leaf frames later, well before the silence ends.
  EXPECT_GE(ends[0].data, 10u + 5 - 1);
  EXPECT_LT(ends[0].data, 24u);
  EXPECT_EQ(decoder()->process, &treedec::idleStep);
  ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
  ASSERT_FALSE(results().empty());
  EXPECT_EQ(results()[0].payload, 2);
}

// Every sequence of a and b up to six units: a tree whose active nodes
// crowd past a small width, kept near it by histogram pruning.
TEST_F(TreeDecoderTest, HistogramPruningOfACrowdedTree) {
  const TreeNetwork* net = build(allSequences(6));
  ASSERT_NE(net, nullptr);
  const auto* d = reinterpret_cast<treedec::Decoder*>(decoder());
  const std::vector<uint16_t> frames = run({{10, 4}, {20, 6}, {10, 8}});  // "b"
  uint32_t widest[2] = {0, 0};
  const uint32_t widths[2] = {3000, 40};
  for (int w = 0; w < 2; ++w) {
    events_.clear();
    hookUp(net, 10, widths[w]);
    for (uint16_t s : frames) {
      feed({s});
      widest[w] = std::max(widest[w], d->listed);
    }
    ASSERT_EQ(send(kDecoderMsgStop, 0, 0), 1);
    ASSERT_FALSE(results().empty());
    EXPECT_EQ(results()[0].payload, 3);  // "b" follows "a"
    SCOPED_TRACE(widest[w]);
  }
  EXPECT_GT(widest[0], 160u) << widest[1];  // crowded without the limit
  // Kept near the width: nodes whose scores tie with the last kept one stay too.
  EXPECT_LE(widest[1], 50u) << widest[0];
}

bool restored(const PrefixTree* t) {
  std::vector<const void*> pending = {prefixtree_Root(t)};
  while (!pending.empty()) {
    const void* node = pending.back();
    pending.pop_back();
    if (prefixtree_Instance(t, node)) return false;
    for (uint32_t k = 0; k < prefixtree_ChildCount(t, node); ++k) pending.push_back(prefixtree_Child(t, node, k));
  }
  return true;
}

// Allocations fail one after another while a crowded search runs: a failed
// step records the error, the stop fails with no result and every node of
// the tree is restored; the first run without a failure recognizes the word.
TEST_F(TreeDecoderTest, AllocationFailuresDuringTheSearch) {
  const TreeNetwork* net = build(allSequences(7));
  ASSERT_NE(net, nullptr);
  ASSERT_EQ(send(kDecoderMsgLangData, reinterpret_cast<TosArg>(ld_)), 1);
  ASSERT_EQ(send(kDecoderMsgScoring, reinterpret_cast<TosArg>(&scoring_)), 1);
  const std::vector<uint16_t> frames = run({{10, 4}, {20, 6}, {10, 8}});
  const std::vector<uint8_t> flags(1, 1);
  uint32_t failedStops = 0;
  for (int nth = 1; nth < 400; ++nth) {
    SCOPED_TRACE(nth);
    events_.clear();
    owner_.system.outOfMemory = 0;
    plat::faults::failAllocation(nth);
    const bool hooked = send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(net)) == 1 && send(kDecoderMsgStart) == 1;
    for (uint16_t s : frames) {
      const std::vector<uint8_t> x(kFeatureBytes, meanOf(s));
      tos_QueueWrite(owner_.flags, flags.data(), 1);
      tos_QueueWrite(owner_.features, x.data(), 1);
      tos_Run(&owner_.system, nullptr);
    }
    const bool stopped = hooked && send(kDecoderMsgStop, 0, 0) == 1;
    const bool hit = owner_.system.outOfMemory != 0;
    plat::faults::reset();
    if (hooked && !stopped) {
      ++failedStops;
      EXPECT_TRUE(eventsOf(kDecoderEventResult).empty());
      EXPECT_TRUE(restored(net->tree));
    }
    if (!hit) {
      ASSERT_TRUE(stopped);
      ASSERT_FALSE(results().empty());
      EXPECT_EQ(results()[0].payload, 3);
      EXPECT_GT(failedStops, 0u);
      return;
    }
    send(kDecoderMsgReleaseNetwork);
    EXPECT_TRUE(restored(net->tree));
  }
  FAIL() << "allocations kept failing";
}

TEST_F(TreeDecoderTest, HookUpAndMessages) {
  EXPECT_EQ(send(kDecoderMsgNetwork, 0), 0);
  TreeNetwork empty{};
  EXPECT_EQ(send(kDecoderMsgNetwork, reinterpret_cast<TosArg>(&empty)), 0);
  const TreeNetwork* net = build(kWords);
  ASSERT_NE(net, nullptr);
  hookUp(net, 4, 700, true, 300);
  const auto* d = reinterpret_cast<treedec::Decoder*>(decoder());
  EXPECT_EQ(d->smallWidth, 100u);  // a small tree still gets 100
  EXPECT_EQ(d->resultCapacity, 12u);
  DecoderConfig c{};
  c.setFlags = 77;
  ASSERT_EQ(send(kDecoderMsgReportConfig, reinterpret_cast<TosArg>(&c)), 1);
  EXPECT_EQ(c.accuracy, 700u);
  EXPECT_EQ(c.maxNBest, 4u);
  EXPECT_EQ(c.trailingSilenceMode, 1u);
  EXPECT_EQ(c.minTrailingSilence, 300u);
  EXPECT_EQ(c.initialBeam, 5000u);
  EXPECT_EQ(c.setFlags, 77u);
  EXPECT_EQ(d->trailingFrames, 30u);
  // Activation messages are taken and change nothing.
  for (uint8_t m : {kDecoderMsgSetActive, kDecoderMsgGetActive, kDecoderMsgDeactivate}) EXPECT_EQ(send(m), 1);
  EXPECT_EQ(send(99), 0);
  // Releasing restores every node of the tree.
  feed(run({{10, 4}, {20, 3}}));
  ASSERT_EQ(send(kDecoderMsgReleaseNetwork), 1);
  std::vector<const void*> pending = {prefixtree_Root(net->tree)};
  while (!pending.empty()) {
    const void* node = pending.back();
    pending.pop_back();
    EXPECT_EQ(prefixtree_Instance(net->tree, node), nullptr);
    for (uint32_t k = 0; k < prefixtree_ChildCount(net->tree, node); ++k)
      pending.push_back(prefixtree_Child(net->tree, node, k));
  }
}

}  // namespace
}  // namespace tdtest
