// The graph mode end to end: a context carrying its unit graph and grammar
// graph installed through asrspill_SetContext, an utterance recognized by
// the graph decoder, and the kind-7 result with its closing end-word item;
// the refusal of graph contexts without their setting words; the
// word-conditioned copies and the pruning of the search.
#include <algorithm>
#include <set>

#include "platform/plat_faults.h"

#include "tests/recognizer/engine/graphdec/graph_engine_fixture.h"

namespace graphtest {
namespace {

using asrtest::kSilence;
using asrtest::utterance;

// Silence, "a", "b b", silence.
std::vector<uint8_t> sample() { return utterance({{kSilence, 6}, {11, 4}, {13, 4}, {20, 4}, {21, 4}, {kSilence, 6}}); }
constexpr uint32_t kSampleFrames = 28;

TEST_F(GraphEngineTest, RecognizesTheUtteranceThroughTheContextsGraphs) {
  ready();
  uint32_t mode = 0;
  asrspill_GetMode(in, &mode);
  EXPECT_EQ(mode, kAsrModeGraph);
  ASSERT_NE(in->graphNetwork, nullptr);
  const std::vector<uint8_t> frames = sample();
  recognize(frames);
  EXPECT_EQ(in->system.state, kAsrStateReady);
  EXPECT_EQ(int32_t(in->pendingKind), 7);

  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  ASSERT_NE(r, nullptr);
  ASSERT_GE(r->hypothesisCount, 1u);
  const ContextImageAccessor* a = &in->contextImage;
  const uint32_t endWord = a->getEndEntry(a);
  const AsrHypothesis& best = r->hypotheses[0];
  EXPECT_EQ(words(best), (std::vector<uint32_t>{kStart, kA, kB, endWord}));
  // The closing item: the end word at the utterance's last position, no scores.
  const AsrItem& closing = best.items[best.itemCount - 1];
  EXPECT_EQ(closing.start, kSampleFrames * 160);
  EXPECT_EQ(closing.end, kSampleFrames * 160);
  EXPECT_EQ(closing.alternatives[0].confidence, -1);
  EXPECT_EQ(closing.alternatives[0].score, -1);
  // The words run forward in sample positions; "a" ends where "b b" starts.
  for (uint32_t i = 0; i + 1 < best.itemCount; ++i) {
    EXPECT_LE(best.items[i].start, best.items[i].end);
    EXPECT_LE(best.items[i].end, best.items[i + 1].start);
    EXPECT_GE(best.items[i].alternatives[0].confidence, 0);
    EXPECT_LE(best.items[i].alternatives[0].confidence, 10000);
  }
  EXPECT_EQ(best.items[1].end, best.items[2].start);
  EXPECT_GE(best.items[2].start, 14u * 160);
  EXPECT_LE(best.items[2].start, 16u * 160);
  EXPECT_EQ(best.start, 0u);
  EXPECT_EQ(best.end, best.items[best.itemCount - 2].end);
  // Every hypothesis is closed alike; confidences never rise down the list.
  for (uint32_t k = 0; k < r->hypothesisCount; ++k) {
    const AsrHypothesis& h = r->hypotheses[k];
    EXPECT_EQ(h.items[h.itemCount - 1].alternatives[0].word, endWord);
    EXPECT_GE(h.confidence, 0);
    EXPECT_LE(h.confidence, 10000);
    if (k) {
      EXPECT_LE(h.confidence, r->hypotheses[k - 1].confidence);
      EXPECT_GE(h.score, r->hypotheses[k - 1].score);
    }
  }

  // Offsets re-order the hypotheses by their new scores.
  {
    const uint32_t n = r->hypothesisCount;
    ASSERT_GE(n, 2u);
    std::vector<int32_t> values(n, 0);
    values[0] = 1000000;
    const AsrScoreOffsets offsets{n, values.data()};
    LowLevelResult* sorted = nullptr;
    ASSERT_EQ(asrspill_GetResultEx(in, &offsets, &sorted), 0u);
    EXPECT_EQ(words(sorted->hypotheses[0]), words(r->hypotheses[1]));
    EXPECT_EQ(words(sorted->hypotheses[n - 1]), words(best));
    asrspill_FreeResult(in, sorted);
  }
  EXPECT_EQ(asrspill_FreeResult(in, r), 0u);

  // A second utterance on the same search, and the context removed.
  recognize(frames);
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{kStart, kA, kB, endWord}));
  asrspill_FreeResult(in, r);
  ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(in->graphNetwork, nullptr);
  // Every node of the unit graph is the graph's own again.
  EXPECT_EQ(units->root->label & kGraphLabelAttached, 0u);
  EXPECT_EQ(static_cast<UnitNode*>(units->root->pointer), startWord);
}

TEST_F(GraphEngineTest, RefusesAGraphContextWithoutItsSettingWords) {
  in = asrspill_Create(heap, &owner, this);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(asrspill_SetData(in, data), 0u);
  const struct {
    const char* what;
    bool units, grammar;
  } cases[] = {{"none", false, false}, {"unit graph only", true, false}, {"grammar graph only", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uintptr_t settings[kCtxSettingWords] = {};
    if (c.units) settings[kGraphSettingUnitGraph] = reinterpret_cast<uintptr_t>(units);
    if (c.grammar) settings[kGraphSettingGrammarGraph] = reinterpret_cast<uintptr_t>(grammar);
    CtxContextHandle* bare = nullptr;
    ASSERT_EQ(ctxdata_ContextCreate(heap, image.data(), image.size(), settings, &bare), 0u);
    EXPECT_EQ(asrspill_SetContext(in, bare, kAsrModeGraph, nullptr), kAsrNoNetwork);
    EXPECT_EQ(in->installedContext, nullptr);
    EXPECT_EQ(in->graphNetwork, nullptr);
    EXPECT_EQ(in->system.state, kAsrStateNoContext);
    EXPECT_EQ(bare->inUse, 0u);
    ctxdata_ContextDestroy(bare);
  }
  // A refused context leaves the installed one in place.
  ASSERT_EQ(asrspill_SetContext(in, context, kAsrModeGraph, nullptr), 0u);
  CtxContextHandle* bare = nullptr;
  ASSERT_EQ(ctxdata_ContextCreate(heap, image.data(), image.size(), nullptr, &bare), 0u);
  EXPECT_EQ(asrspill_SetContext(in, bare, kAsrModeGraph, nullptr), kAsrNoNetwork);
  EXPECT_EQ(in->installedContext, context);
  EXPECT_NE(in->graphNetwork, nullptr);
  ctxdata_ContextDestroy(bare);
}

TEST_F(GraphEngineTest, KeepsOneCopyOfANodePerWordHistory) {
  ready();
  ASSERT_EQ(asrspill_Start(in), 0u);
  // "b b" begins after the start word and after "a": its first node holds a
  // copy for each history at once.
  std::set<uintptr_t> seen;
  size_t most = 0;
  const auto start = reinterpret_cast<uintptr_t>(grgraph_NodeAt(grammar, kStart));
  feed(utterance({{kSilence, 6}, {11, 4}, {13, 4}, {20, 3}}), [&] {
    // The grammar keeps the start word from following itself.
    WordHistRecord** records = nullptr;
    uint32_t count = 0;
    wordhist_List(in->graphNetwork->history, &records, &count);
    for (uint32_t i = 0; i < count; ++i) {
      for (uint32_t h = 0; h < records[i]->countB; ++h) {
        EXPECT_FALSE(records[i]->entry == grgraph_NodeAt(grammar, kStart) && records[i]->b[h].handle == start);
      }
    }
    const graphdec::NodeRecord* r = graphdec::recordOf(bFirst);
    if (!r) return;
    std::set<uintptr_t> now;
    for (uint32_t k = 0; k < r->copies; ++k) now.insert(r->copy[k]->history);
    EXPECT_EQ(now.size(), r->copies) << "one copy per history";
    most = std::max(most, now.size());
    seen.insert(now.begin(), now.end());
  });
  EXPECT_GE(most, 2u);
  EXPECT_TRUE(seen.count(start));
  EXPECT_TRUE(seen.count(reinterpret_cast<uintptr_t>(grgraph_NodeAt(grammar, kA))));
  ASSERT_EQ(asrspill_Stop(in), 0u);
}

TEST_F(GraphEngineTest, EntersOnlyTheWordStartsThatLeadToAGrammarSuccessor) {
  ready();
  ASSERT_EQ(asrspill_Start(in), 0u);
  // Only the start word may begin the utterance, and it follows no word: the
  // root's copy enters it alone, and no word end enters it again.
  const auto a = reinterpret_cast<uintptr_t>(grgraph_NodeAt(grammar, kA));
  bool bAfterA = false;
  feed(sample(), [&] {
    if (const graphdec::NodeRecord* r = graphdec::recordOf(startWord)) {
      for (uint32_t k = 0; k < r->copies; ++k) EXPECT_EQ(r->copy[k]->history, 0u);
    }
    for (const UnitNode* node : {aWord, bFirst}) {
      const graphdec::NodeRecord* r = graphdec::recordOf(node);
      for (uint32_t k = 0; r && k < r->copies; ++k) {
        EXPECT_NE(r->copy[k]->history, 0u);
        bAfterA = bAfterA || (node == bFirst && r->copy[k]->history == a);
      }
    }
    // The root's copy asked the grammar once and kept its children's bitmap.
    const graphdec::NodeRecord* root = graphdec::recordOf(units->root);
    if (root && root->copies && (root->copy[0]->flags & graphdec::kCopyExpanded)) {
      EXPECT_NE(root->copy[0]->flags & graphdec::kCopyHasBitmap, 0u);
      EXPECT_EQ(*graphdec::bitmapOf(root->copy[0], root), 1u) << "the start word's branch alone";
    }
  });
  EXPECT_TRUE(bAfterA) << "the word end of \"a\" entered its successor";
  ASSERT_EQ(asrspill_EndOfData(in), 0u);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  EXPECT_EQ(words(r->hypotheses[0]).at(1), kA);
  asrspill_FreeResult(in, r);
}

uint32_t liveCopies(const graphdec::Decoder* d) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < d->listed; ++i) n += d->list[i]->copies;
  return n;
}

TEST_F(GraphEngineTest, HistogramPruningHoldsTheLiveCopiesNearTheWidth) {
  ready();
  const std::vector<uint8_t> frames = sample();
  uint32_t wide = 0;
  ASSERT_EQ(asrspill_Start(in), 0u);
  feed(frames, [&] { wide = std::max(wide, liveCopies(decoder())); });
  ASSERT_EQ(asrspill_EndOfData(in), 0u);

  constexpr uint32_t kWidth = 4;
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamAccuracy, kWidth), 0u);
  ASSERT_EQ(asrspill_Start(in), 0u);
  EXPECT_EQ(decoder()->configuredWidth, kWidth);
  uint32_t narrow = 0;
  bool lowered = false;
  feed(frames, [&] {
    narrow = std::max(narrow, liveCopies(decoder()));
    lowered = lowered || decoder()->window < decoder()->windowMax;
  });
  EXPECT_TRUE(lowered);
  EXPECT_LT(narrow, wide);
  ASSERT_EQ(asrspill_EndOfData(in), 0u);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  EXPECT_EQ(words(r->hypotheses[0]).at(1), kA);
  asrspill_FreeResult(in, r);
}

}  // namespace
}  // namespace graphtest

namespace graphtest {
namespace {

TEST_F(GraphEngineTest, ActivationKeepsOnlyTheListedWordsUntilTheContextGoes) {
  ready();
  const uint32_t listed[] = {kStart, kB};
  ASSERT_EQ(asrspill_SetActivation(in, listed, 2), 0u);
  EXPECT_EQ(grgraph_NodeAt(grammar, kA)->word & kGrActiveBit, 0u);
  // The graph mode reports no activation list.
  uint32_t* list = nullptr;
  uint32_t count = 77;
  EXPECT_EQ(asrspill_GetActivation(in, &list, &count), 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 77u);
  const std::vector<uint8_t> frames = sample();
  recognize(frames);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  ASSERT_GE(r->hypothesisCount, 1u);
  EXPECT_EQ(words(r->hypotheses[0]).at(1), kB);
  for (uint32_t k = 0; k < r->hypothesisCount; ++k) {
    std::vector<uint32_t> w = words(r->hypotheses[k]);
    w.pop_back();  // the closing end word
    EXPECT_EQ(std::count(w.begin(), w.end(), uint32_t(kA)), 0);
  }
  asrspill_FreeResult(in, r);
  // Removing the context gives the grammar back with every word active.
  ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
  for (uint32_t i = 0; i < grgraph_NodeCount(grammar); ++i) {
    EXPECT_NE(grgraph_NodeAt(grammar, i)->word & kGrActiveBit, 0u) << i;
  }
}

}  // namespace
}  // namespace graphtest

namespace graphtest {
namespace {

// Every word entered costs the word penalty (here 200). The results take off
// the penalties of the first path only (two words entered: 400), from every
// path alike, so the list stays in the order of the search's keys: a path of
// more words than the first keeps the penalties of its extra words, one of
// fewer gets back what it did not pay.
TEST_F(GraphEngineTest, TheFirstPathsWordPenaltiesComeOffEveryPath) {
  ready();
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamActivationPenalty, 200), 0u);
  ASSERT_EQ(asrspill_SetContext(in, context, kAsrModeGraph, nullptr), 0u);  // built with the penalty
  recognize(sample());
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  std::vector<int32_t> scores;
  std::vector<uint32_t> items;
  for (uint32_t k = 0; k < r->hypothesisCount; ++k) {
    scores.push_back(r->hypotheses[k].score);
    items.push_back(r->hypotheses[k].itemCount);
  }
  asrspill_FreeResult(in, r);
  // The words and the closing item: start a b; start a b a; start b; ...
  EXPECT_EQ(items, (std::vector<uint32_t>{4, 5, 3, 5, 3}));
  EXPECT_EQ(scores, (std::vector<int32_t>{840, 1208, 1208, 1346, 1400}));
}

TEST_F(GraphEngineTest, TrailingSilenceAfterAResultWordEndsTheSpeech) {
  ready();
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamTrailingSilenceMode, 1), 0u);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamMinTrailingSilence, 30), 0u);
  ASSERT_EQ(asrspill_Start(in), 0u);
  const std::vector<uint8_t> frames = utterance({{kSilence, 6}, {11, 4}, {13, 4}, {20, 4}, {21, 4}, {kSilence, 20}});
  int ended = -1, frame = 0;
  uint32_t flags = 0;
  for (size_t at = 0; at < frames.size() && ended < 0; at += 2, ++frame) {
    ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data() + at, 2, &flags), 0u);
    if (flags & kAsrFlagEndOfUtterance) ended = frame;
  }
  // Not in the leading silence (the start word ties with the silence root),
  // but three frames (30 ms) after "b b" ends at frame 21.
  EXPECT_GE(ended, 22);
  EXPECT_LE(ended, 26);
  // The decoder stopped at once: the result is ready without an end of input.
  EXPECT_NE(flags & kAsrFlagResultReady, 0u);
  EXPECT_EQ(in->system.state, kAsrStateReady);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  const ContextImageAccessor* a = &in->contextImage;
  EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{kStart, kA, kB, a->getEndEntry(a)}));
  asrspill_FreeResult(in, r);
}

}  // namespace
}  // namespace graphtest

namespace graphtest {
namespace {

TEST_F(GraphEngineTest, TheSecondPassDecodesTheFirstPassPathsAgain) {
  ready(1);
  const std::vector<uint8_t> frames = sample();
  recognize(frames);
  EXPECT_EQ(in->system.state, kAsrStateReady);
  EXPECT_EQ(in->secondPassPending, 0u);
  ASSERT_NE(in->secondPassNetwork, nullptr);
  // The main decoder's result over the grammar's words, closed by the end node.
  EXPECT_EQ(int32_t(in->pendingKind), 1);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  ASSERT_GE(r->hypothesisCount, 1u);
  EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{kStart, kA, kB, kEnd}));
  const AsrHypothesis& best = r->hypotheses[0];
  EXPECT_EQ(best.items[1].end, best.items[2].start);
  EXPECT_GE(best.items[2].start, 14u * 160);
  EXPECT_LE(best.items[2].start, 16u * 160);
  asrspill_FreeResult(in, r);
  // The graph decoder has its network back for the next utterance.
  EXPECT_EQ(decoder()->network, in->graphNetwork);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, 0), 0u);
  recognize(frames);
  EXPECT_EQ(int32_t(in->pendingKind), 7);
}

}  // namespace
}  // namespace graphtest

namespace graphtest {
namespace {

TEST_F(GraphEngineTest, EveryFailedAllocationOfTheInstallationLeavesTheGraphsUntouched) {
  in = asrspill_Create(heap, &owner, this);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(asrspill_SetData(in, data), 0u);
  // Once installed and removed: the graph decoder (made for the first
  // installation) stays with the instance.
  ASSERT_EQ(asrspill_SetContext(in, context, kAsrModeGraph, nullptr), 0u);
  ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
  const size_t before = blocks();
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    plat::faults::failAllocation(nth);
    const uint32_t status = asrspill_SetContext(in, context, kAsrModeGraph, nullptr);
    plat::faults::reset();
    if (status == kAsrOk) break;
    EXPECT_TRUE(status == kAsrOutOfMemory || status == kAsrFailed || status == kAsrNoNetwork) << status;
    EXPECT_EQ(in->installedContext, nullptr);
    EXPECT_EQ(in->graphNetwork, nullptr);
    EXPECT_EQ(units->root->label & kGraphLabelAttached, 0u);
    EXPECT_EQ(grgraph_NodeAt(grammar, kA)->word & kGrRegisteredBit, 0u);
    ASSERT_LT(nth, 200);
  }
  ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(units->root->label & kGraphLabelAttached, 0u);
  EXPECT_EQ(blocks(), before);
}

}  // namespace
}  // namespace graphtest

namespace graphtest {
namespace {

// A failing stop makes the graph decoder let go of its network. Whatever
// failed, the next utterance is recognized: the network goes back to the
// decoder at once, or, when that fails too, at the next start.
TEST_F(GraphEngineTest, AFailedEndOfInputGivesTheNetworkBackForTheNext) {
  const std::vector<uint8_t> frames = sample();
  bool retried = false;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, 200);
    ready();
    if (asrtest::endOfDataFailingAt(in, nth, frames, -1) == kAsrOk) break;
    EXPECT_EQ(in->system.state, kAsrStateReady);
    retried = retried || in->firstPassNetworkLost;
    recognize(frames);
    EXPECT_EQ(in->firstPassNetworkLost, 0u);
    EXPECT_EQ(decoder()->network, in->graphNetwork);
    EXPECT_EQ(int32_t(in->pendingKind), 7);
    ASSERT_EQ(asrspill_Destroy(in), 0u);
    in = nullptr;
  }
  EXPECT_TRUE(retried);
}

}  // namespace
}  // namespace graphtest
