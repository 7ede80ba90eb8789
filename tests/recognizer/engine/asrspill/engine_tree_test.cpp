// The tree modes end to end over fixture data: word lists installed with
// asrspill_SetContext in mode 2 and recognized by the tree decoder
// (homophones, the activation list, the path-length limit), a tree network
// image carried by the option, the prebuilt tree of mode 8 with and without
// setting word 8, the tree results (kind 2), the accuracy target and the
// second pass over the first pass's paths.
//
// The sample units expand as: the pause key (root, word boundaries and
// leaves) 10 12 12; "b" alone 20; "a b" 10 13, then 21; "b a" 20, then
// 11 12 12.
#include <climits>
#include <list>

#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/engine/asrspill/engine_fixture.h"
#include "tools/fixtures/context_image_writer.h"

namespace asrtest {
namespace {

using Words = std::vector<std::vector<std::vector<uint16_t>>>;
constexpr uint16_t kA = 0, kB = 1;
constexpr uint32_t kStart = 0, kEnd = 1;

// Entries 2 "b", 3 "a b", 4 "b a", 5 "a b" (a homophone of 3).
const Words kWords = {{{kB}}, {{kA, kB}}, {{kB, kA}}, {{kA, kB}}};

std::vector<uint8_t> withSilence(std::vector<std::pair<uint16_t, int>> word) {
  std::vector<std::pair<uint16_t, int>> runs = {{10, 3}, {12, 4}};
  runs.insert(runs.end(), word.begin(), word.end());
  runs.insert(runs.end(), {{10, 3}, {12, 4}});
  return utterance(runs);
}
const std::vector<uint8_t> kSayAB = withSilence({{10, 4}, {13, 4}, {21, 5}});
const std::vector<uint8_t> kSayBA = withSilence({{20, 4}, {11, 4}, {12, 4}});

// Entries 0 start, 1 end, 2 "b", 3 "b a": start - 2 - 3 - end, and start - 3 - end.
fixtures::ContextImageDesc twoWordPaths() {
  fixtures::ContextImageDesc d = fixtures::wordList(fixtures::languageBlock("ENU test"), {{{kB}}, {{kB, kA}}});
  d.entries[2].successors = {3};
  d.entries[0].successors = {2, 3};
  return d;
}

class EngineTreeTest : public EngineTest {
 protected:
  void TearDown() override {
    if (in) destroy();
    for (CtxContextHandle* c : contexts) ctxdata_ContextDestroy(c);
    for (RecognizerInstance& b : builders) asrspill_ReleaseNetworks(&b);
    EngineTest::TearDown();
  }
  // A context over the image of `d`, with the setting words given.
  CtxContextHandle* contextOf(const fixtures::ContextImageDesc& d, const uintptr_t* settings = nullptr) {
    images.push_back(fixtures::writeContextImage(d));
    CtxContextHandle* c = nullptr;
    EXPECT_EQ(ctxdata_ContextCreate(heap, images.back().data(), images.back().size(), settings, &c), 0u);
    contexts.push_back(c);
    return c;
  }
  CtxContextHandle* wordList(const Words& words) {
    return contextOf(fixtures::wordList(fixtures::languageBlock("ENU test"), words));
  }
  // Created with the data attached, no context yet.
  void created(uint32_t secondPass = 0) {
    in = asrspill_Create(heap, &owner, this);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(asrspill_SetData(in, data), 0u);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, int32_t(secondPass)), 0u);
  }
  // The first hypothesis's words after recognizing `frames`.
  std::vector<uint32_t> best(const std::vector<uint8_t>& frames) {
    recognize(frames);
    LowLevelResult* r = nullptr;
    EXPECT_EQ(asrspill_GetResult(in, &r), 0u);
    std::vector<uint32_t> w = r && r->hypothesisCount ? words(r->hypotheses[0]) : std::vector<uint32_t>{};
    asrspill_FreeResult(in, r);
    return w;
  }
  // A tree built outside the recognizer, as the owner of a mode-8 context makes it.
  PrefixTree* prebuilt(const Words& words) {
    RecognizerInstance& b = builders.emplace_back();
    b.heap = heap;
    b.maxPathLength = 1;
    b.langData = in->langData;
    images.push_back(fixtures::writeContextImage(fixtures::wordList(fixtures::languageBlock("ENU test"), words)));
    ContextImageAccessor a{};
    ctxdata_InitImageAccessor(&a);
    a.image = images.back().data();
    EXPECT_EQ(asrspill_BuildTreeNetwork(&b, &a, nullptr, 0), 0u);
    return b.treeNetwork ? b.treeNetwork->tree : nullptr;
  }

  std::list<std::vector<uint8_t>> images;
  std::vector<CtxContextHandle*> contexts;
  std::list<RecognizerInstance> builders;
};

TEST_F(EngineTreeTest, AWordListIsRecognizedThroughTheTreeDecoder) {
  created();
  ASSERT_EQ(asrspill_SetContext(in, wordList(kWords), 0, nullptr), 0u);
  uint32_t mode = 0;
  asrspill_GetMode(in, &mode);
  EXPECT_EQ(mode, kAsrModeTree);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamMaxNBestSecondPass, 10), 0u);
  recognize(kSayAB);
  EXPECT_EQ(in->system.state, kAsrStateReady);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->hypothesisCount, 4u);
  // The homophones tie ahead of the other words, each framed by the start
  // and end words; tree results carry no confidences and no positions.
  const uint32_t first = words(r->hypotheses[0])[1], second = words(r->hypotheses[1])[1];
  EXPECT_EQ(std::min(first, second), 3u);
  EXPECT_EQ(std::max(first, second), 5u);
  EXPECT_EQ(r->hypotheses[0].score, r->hypotheses[1].score);
  EXPECT_LT(r->hypotheses[1].score, r->hypotheses[2].score);
  for (uint32_t k = 0; k < r->hypothesisCount; ++k) {
    const AsrHypothesis& h = r->hypotheses[k];
    ASSERT_EQ(h.itemCount, 3u);
    EXPECT_EQ(words(h).front(), kStart);
    EXPECT_EQ(words(h).back(), kEnd);
    EXPECT_EQ(h.confidence, -1);
    EXPECT_EQ(h.start, 0xFFFFFFFFu);
    EXPECT_EQ(h.end, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < h.itemCount; ++i) {
      const AsrAlternative& alt = h.items[i].alternatives[0];
      EXPECT_EQ(h.items[i].start, 0xFFFFFFFFu);
      EXPECT_EQ(alt.confidence, -1);
      // A one-word path's word carries the path's score.
      EXPECT_EQ(alt.score, i == 1 ? h.score : -1);
    }
  }
  EXPECT_EQ(r->flag, 0u);
  asrspill_FreeResult(in, r);
  // Every candidate was offered as [start, word, end].
  ASSERT_EQ(candidates.size(), 4u);
  for (const auto& c : candidates) {
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], kStart);
    EXPECT_EQ(c[2], kEnd);
  }
  EXPECT_EQ(best(kSayBA), (std::vector<uint32_t>{kStart, 4, kEnd}));
}

// A payload that names no word-end entry (or an empty path list) is refused
// rather than read past the list.
TEST_F(EngineTreeTest, TreeResultsOfPayloadsThatNameNoPath) {
  created();
  const uint32_t two = 2;
  ASSERT_EQ(asrspill_SetContext(in, contextOf(twoWordPaths()), 0, &two), 0u);
  const int32_t wordEnds = int32_t(in->treeNetwork->tree->wordEndCount);
  for (int32_t payload : {-1 - wordEnds, INT32_MIN}) {
    TreeResultEntry entries[] = {{-1, 10}, {payload, 20}};
    Decoder4Result fake{entries, 0, {}};
    LowLevelResult* r = nullptr;
    EXPECT_EQ(asrspill_BuildTreeResult(in, nullptr, &r, &fake, 2), kAsrFailed) << payload;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->hypothesisCount, 2u);  // the second is freed with the record
    asrspill_FreeResultRecord(in, r);
  }
  LowLevelResult* r = nullptr;
  EXPECT_EQ(asrspill_BuildTreeResult(in, nullptr, &r, nullptr, 1), kAsrFailed);
  asrspill_FreeResultRecord(in, r);
  ASSERT_EQ(asrspill_BuildTreeResult(in, nullptr, &r, nullptr, 0), 0u);
  EXPECT_EQ(r->hypothesisCount, 0u);
  asrspill_FreeResultRecord(in, r);
}

TEST_F(EngineTreeTest, ScoreOffsetsReorderTheTreeResult) {
  created();
  ASSERT_EQ(asrspill_SetContext(in, wordList(kWords), 2, nullptr), 0u);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamMaxNBestSecondPass, 2), 0u);
  recognize(kSayBA);
  LowLevelResult* plain = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &plain), 0u);
  ASSERT_EQ(plain->hypothesisCount, 2u);
  const int32_t values[] = {1000, 0};
  const AsrScoreOffsets offsets{2, values};
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResultEx(in, &offsets, &r), 0u);
  ASSERT_EQ(r->hypothesisCount, 2u);
  EXPECT_EQ(words(r->hypotheses[0]), words(plain->hypotheses[1]));
  EXPECT_EQ(r->hypotheses[1].score, plain->hypotheses[0].score + 1000);
  asrspill_FreeResult(in, plain);
  asrspill_FreeResult(in, r);
}

TEST_F(EngineTreeTest, TheActivationListRebuildsTheTree) {
  created();
  ASSERT_EQ(asrspill_SetContext(in, wordList(kWords), 0, nullptr), 0u);
  const uint32_t active[] = {2, 4};  // "b" and "b a"
  ASSERT_EQ(asrspill_SetActivation(in, active, 2), 0u);
  uint32_t* list = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(asrspill_GetActivation(in, &list, &count), 0u);
  EXPECT_EQ(std::vector<uint32_t>(list, list + count), (std::vector<uint32_t>{0, 1, 2, 4}));
  heap_Free(heap, list);
  // "a b" is not active: the best word is another.
  const std::vector<uint32_t> w = best(kSayAB);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_TRUE(w[1] == 2 || w[1] == 4) << w[1];
  // A negative count adds entries.
  const uint32_t more[] = {3};
  ASSERT_EQ(asrspill_SetActivation(in, more, -1), 0u);
  EXPECT_EQ(best(kSayAB)[1], 3u);
}

TEST_F(EngineTreeTest, PathLimitOfTheOption) {
  created();
  CtxContextHandle* words = wordList(kWords);
  ASSERT_EQ(asrspill_SetContext(in, words, 0, nullptr), 0u);
  CtxContextHandle* paths = contextOf(twoWordPaths());
  struct Case {
    uint32_t limit;
    uint32_t status;
  };
  // Outside 1-100 the option is refused before the installed context is let go.
  for (const Case& c : {Case{0, kAsrBadParam}, Case{101, kAsrBadParam}}) {
    EXPECT_EQ(asrspill_SetContext(in, paths, 0, &c.limit), c.status);
    EXPECT_EQ(in->installedContext, words);
  }
  // Without an option a path holds one word: the two-word path is too long.
  EXPECT_EQ(asrspill_SetContext(in, paths, 0, nullptr), kAsrNoNetwork);
  EXPECT_EQ(in->installedContext, nullptr);
  EXPECT_EQ(in->system.state, kAsrStateNoContext);
  const uint32_t one = 1, two = 2;
  EXPECT_EQ(asrspill_SetContext(in, paths, 0, &one), kAsrNoNetwork);
  ASSERT_EQ(asrspill_SetContext(in, paths, 0, &two), 0u);
  EXPECT_EQ(in->maxPathLength, 2u);
  // "b", then "b a": a two-word path, its words in spoken order.
  EXPECT_EQ(best(withSilence({{20, 4}, {10, 3}, {12, 4}, {20, 4}, {11, 4}, {12, 4}})),
            (std::vector<uint32_t>{kStart, 2, 3, kEnd}));
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0], (std::vector<uint32_t>{kStart, 2, 3, kEnd}));
  EXPECT_EQ(best(kSayBA), (std::vector<uint32_t>{kStart, 3, kEnd}));
}

TEST_F(EngineTreeTest, ATreeNetworkImageCarriedByTheOption) {
  created();
  ASSERT_EQ(asrspill_SetContext(in, wordList(kWords), 0, nullptr), 0u);
  uint32_t size = 0;
  ASSERT_EQ(asrspill_SaveNetwork(in, nullptr, &size, 0), 0u);
  std::vector<uint32_t> storage((size + 3) / 4);
  uint32_t wrong = size - 1;
  EXPECT_EQ(asrspill_SaveNetwork(in, storage.data(), &wrong, 0), kTreeSizeMismatch);
  ASSERT_EQ(asrspill_SaveNetwork(in, storage.data(), &size, 0), 0u);
  const std::vector<uint32_t> saved = storage;
  // Cut short: every count and link is checked against the carried length.
  const AsrNetworkImage truncated{storage.data(), size - 2};
  EXPECT_EQ(asrspill_SetContext(in, wordList(kWords), 6, &truncated), kAsrNoNetwork);
  // A context of fewer entries than the image's words name is refused too.
  const AsrNetworkImage image{storage.data(), size};
  EXPECT_EQ(asrspill_SetContext(in, wordList({{{kA}}}), 6, &image), kAsrNoNetwork);
  // The words of the image are entries of another context of the same words.
  ASSERT_EQ(asrspill_SetContext(in, wordList({{{kA}}, {{kA}}, {{kA}}, {{kA}}}), 6, &image), 0u);
  EXPECT_EQ(in->treeVariant, kTreeVariantPrebuilt);
  EXPECT_EQ(in->treeNetwork->tree->imageBacked, 1u);
  // The image's words, not the other context's; the buffer is never written.
  EXPECT_EQ(best(kSayBA), (std::vector<uint32_t>{kStart, 4, kEnd}));
  EXPECT_EQ(storage, saved);
  // The activation of a loaded tree is refused.
  const uint32_t active[] = {2};
  EXPECT_EQ(asrspill_SetActivation(in, active, 1), kAsrNoNetwork);
}

TEST_F(EngineTreeTest, ThePrebuiltTreeOfSettingWord8) {
  created();
  CtxContextHandle* words = wordList(kWords);
  ASSERT_EQ(asrspill_SetContext(in, words, 0, nullptr), 0u);
  // Without setting word 8: refused, the installed context kept.
  CtxContextHandle* bare = wordList(kWords);
  EXPECT_EQ(asrspill_SetContext(in, bare, kAsrModePrebuiltTree, nullptr), kAsrNoNetwork);
  EXPECT_EQ(in->installedContext, words);
  uintptr_t settings[kCtxSettingWords] = {};
  settings[8] = reinterpret_cast<uintptr_t>(prebuilt({{{kB, kA}}, {{kA, kB}}}));
  ASSERT_NE(settings[8], 0u);
  // Chosen by image flag 64 as well as asked for.
  fixtures::ContextImageDesc flagged = fixtures::wordList(fixtures::languageBlock("ENU test"), kWords);
  flagged.flags |= 64;
  for (CtxContextHandle* c : {contextOf(fixtures::wordList(fixtures::languageBlock("ENU test"), kWords), settings),
                              contextOf(flagged, settings)}) {
    ASSERT_EQ(asrspill_SetContext(in, c, c == contexts.back() ? 0u : uint32_t(kAsrModePrebuiltTree), nullptr), 0u);
    uint32_t mode = 0;
    asrspill_GetMode(in, &mode);
    EXPECT_EQ(mode, kAsrModeTree);
    EXPECT_EQ(in->treeVariant, kTreeVariantPrebuilt);
    EXPECT_EQ(in->treeNetwork->tree, reinterpret_cast<PrefixTree*>(settings[8]));
    // The prebuilt tree's entries: "b a" is its entry 2.
    EXPECT_EQ(best(kSayBA), (std::vector<uint32_t>{kStart, 2, kEnd}));
    const uint32_t active[] = {2};
    EXPECT_EQ(asrspill_SetActivation(in, active, 1), kAsrNoNetwork);
  }
  // Removing the context leaves the prebuilt tree to its owner.
  ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(prefixtree_ChildCount(builders.back().treeNetwork->tree,
                                  prefixtree_Root(builders.back().treeNetwork->tree)),
            2u);
}

TEST_F(EngineTreeTest, TheAccuracyTargetComesFromTheTree) {
  created();
  for (uint32_t requested : {2u, 4u, 5u}) {
    SCOPED_TRACE(requested);
    ASSERT_EQ(asrspill_SetContext(in, wordList(kWords), requested, nullptr), 0u);
    int32_t effective = 0;
    ASSERT_EQ(asrspill_GetParamEffective(in, kAsrParamAccuracy, &effective), 0u);
    EXPECT_EQ(effective, int32_t(asrspill_EstimateTreeAccuracy(in)));
    EXPECT_GT(effective, 0);
    ASSERT_EQ(asrspill_ApplyNetworkDefaults(in), 0u);
    int32_t set = 0;
    ASSERT_EQ(asrspill_GetParam(in, kAsrParamAccuracy, &set), 0u);
    EXPECT_EQ(set, effective);
    // Every variant recognizes the word list.
    EXPECT_EQ(best(kSayBA), (std::vector<uint32_t>{kStart, 4, kEnd}));
  }
}

// With the second pass on, the tree decoder's paths become a word network
// that the main decoder runs over the stored frames: the result is the
// second pass's (kind 1, with positions and confidences), and the tree
// decoder has its tree again for the next utterance.
TEST_F(EngineTreeTest, TheSecondPassOverTheTreePaths) {
  created(1);
  const uint32_t two = 2;
  ASSERT_EQ(asrspill_SetContext(in, contextOf(twoWordPaths()), 0, &two), 0u);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamMaxNBestSecondPass, 5), 0u);
  const std::vector<uint8_t> frames = withSilence({{20, 4}, {10, 3}, {12, 4}, {20, 4}, {11, 4}, {12, 4}});
  recognize(frames);
  EXPECT_EQ(in->system.state, kAsrStateReady);
  EXPECT_EQ(in->pendingKind, 1u);
  ASSERT_NE(in->secondPassNetwork, nullptr);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  ASSERT_GE(r->hypothesisCount, 1u);
  const AsrHypothesis& h = r->hypotheses[0];
  EXPECT_EQ(words(h), (std::vector<uint32_t>{kStart, 2, 3, kEnd}));
  EXPECT_GE(h.confidence, 0);
  EXPECT_LE(h.confidence, 10000);
  EXPECT_EQ(h.items[0].start, 0u);
  EXPECT_EQ(h.items[h.itemCount - 1].end, 160u * uint32_t(frames.size() / 2));
  // The start word's repeats between the words are not words of the result.
  for (uint32_t i = 1; i < h.itemCount; ++i) EXPECT_GE(h.items[i].start, h.items[i - 1].end);
  asrspill_FreeResult(in, r);
  // The second pass's entries stand for context entries.
  for (uint32_t j = 0; j < in->secondPassNetwork->entryCount; ++j) EXPECT_LT(in->secondPassEntryMap[j], 4u);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, 0), 0u);
  EXPECT_EQ(best(kSayBA), (std::vector<uint32_t>{kStart, 3, kEnd}));
  EXPECT_EQ(in->pendingKind, 2u);
}

TEST_F(EngineTreeTest, AFailingCandidateCheckFailsTheUtterance) {
  created();
  ASSERT_EQ(asrspill_SetContext(in, wordList(kWords), 0, nullptr), 0u);
  candidateAnswer = 0x80002009;
  ASSERT_EQ(asrspill_Start(in), 0u);
  uint32_t flags = 0;
  ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, kSayAB.data(), uint32_t(kSayAB.size()), &flags), 0u);
  EXPECT_NE(asrspill_EndOfData(in), 0u);
  EXPECT_EQ(in->system.state, kAsrStateReady);
  // The next utterance runs.
  candidateAnswer = 0;
  EXPECT_EQ(best(kSayBA), (std::vector<uint32_t>{kStart, 4, kEnd}));
}

// A failing stop makes the tree decoder let go of its tree. Whatever failed,
// the next utterance is recognized: the tree goes back to the decoder at
// once, or, when that fails too, at the next start.
TEST_F(EngineTreeTest, AFailedEndOfInputGivesTheTreeBackForTheNext) {
  bool retried = false;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, 200);
    created();
    ASSERT_EQ(asrspill_SetContext(in, wordList(kWords), 0, nullptr), 0u);
    if (endOfDataFailingAt(nth, kSayAB, -1) == kAsrOk) break;
    EXPECT_EQ(in->system.state, kAsrStateReady);
    retried = retried || in->firstPassNetworkLost;
    EXPECT_EQ(best(kSayBA), (std::vector<uint32_t>{kStart, 4, kEnd}));
    EXPECT_EQ(in->firstPassNetworkLost, 0u);
    destroy();
  }
  EXPECT_TRUE(retried);
}

// Installations over installations, first and second passes, results and
// activations: the heap ends as it began.
TEST_F(EngineTreeTest, CyclesLeaveTheHeapAsTheyFoundIt) {
  CtxContextHandle* words = wordList(kWords);
  CtxContextHandle* paths = contextOf(twoWordPaths());
  const uint32_t two = 2;
  const size_t before = blocks();
  for (int cycle = 0; cycle < 10; ++cycle) {
    created(cycle % 2);
    ASSERT_EQ(asrspill_SetContext(in, words, 0, nullptr), 0u);
    const uint32_t active[] = {3, 4};
    ASSERT_EQ(asrspill_SetActivation(in, active, 2), 0u);
    EXPECT_EQ(best(kSayBA)[1], 4u);
    ASSERT_EQ(asrspill_SetContext(in, paths, 0, &two), 0u);
    EXPECT_EQ(best(kSayBA)[1], 3u);
    destroy();
  }
  EXPECT_EQ(blocks(), before);
}

}  // namespace
}  // namespace asrtest
