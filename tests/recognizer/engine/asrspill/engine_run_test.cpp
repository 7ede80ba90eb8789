// The recognizer end to end over fixture data: data, context, an utterance
// of feature frames, the result with its words, sample positions and
// confidences, with the second pass on and off; partial frames; the
// callbacks; and a hundred create-recognize-destroy cycles without a leak.
#include "tests/recognizer/engine/asrspill/engine_fixture.h"

namespace asrtest {
namespace {

void expectNonIncreasing(const LowLevelResult* r) {
  for (uint32_t k = 0; k < r->hypothesisCount; ++k) {
    EXPECT_GE(r->hypotheses[k].confidence, 0);
    EXPECT_LE(r->hypotheses[k].confidence, 10000);
    if (k) {
      EXPECT_LE(r->hypotheses[k].confidence, r->hypotheses[k - 1].confidence);
    }
  }
}

TEST_F(EngineTest, RecognizesTheWordsOfTheUtteranceWithAndWithoutTheSecondPass) {
  for (uint32_t secondPass : {0u, 1u}) {
    SCOPED_TRACE(secondPass);
    ready(secondPass);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamMaxNBestSecondPass, 5), 0u);
    recognize(sampleUtterance());
    EXPECT_EQ(in->system.state, kAsrStateReady);
    LowLevelResult* r = nullptr;
    ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
    ASSERT_NE(r, nullptr);
    ASSERT_GE(r->hypothesisCount, 1u);
    const AsrHypothesis& best = r->hypotheses[0];
    // Silence, "a", "b b", silence: 6, 8, 8 and 6 frames of 160 samples.
    EXPECT_EQ(words(best), (std::vector<uint32_t>{0, 2, 3, 1}));
    const uint32_t bounds[] = {0, 960, 2240, 3520, 4480};
    for (uint32_t i = 0; i < best.itemCount; ++i) {
      EXPECT_EQ(best.items[i].start, bounds[i]);
      EXPECT_EQ(best.items[i].end, bounds[i + 1]);
      EXPECT_EQ(best.items[i].alternativeCount, 1u);
    }
    EXPECT_EQ(best.start, 0u);
    EXPECT_EQ(best.end, 4480u);
    EXPECT_EQ(r->flag, 0u);
    expectNonIncreasing(r);
    // The other paths of the network follow, each word sequence once.
    ASSERT_EQ(r->hypothesisCount, 3u);
    EXPECT_EQ(words(r->hypotheses[1]), (std::vector<uint32_t>{0, 3, 1}));
    EXPECT_EQ(words(r->hypotheses[2]), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_LT(r->hypotheses[0].score, r->hypotheses[1].score);
    EXPECT_LT(r->hypotheses[1].score, r->hypotheses[2].score);
    // The words of the first pass were offered to the owner (the second
    // pass accepts its own candidates itself).
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates[0], (std::vector<uint32_t>{0, 2, 3, 1}));
    EXPECT_EQ(asrspill_FreeResult(in, r), 0u);
    EXPECT_EQ(asrspill_Destroy(in), 0u);
    in = nullptr;
    candidates.clear();
  }
}

TEST_F(EngineTest, APartialFrameWaitsForTheNextCall) {
  ready();
  const std::vector<uint8_t> frames = sampleUtterance();
  ASSERT_EQ(asrspill_Start(in), 0u);
  uint32_t flags = 0;
  // 1.5 frames, then the rest.
  ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), 3, &flags), 0u);
  int32_t index = 0;
  asrspill_GetFrameIndex(in, &index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(in->leftoverBytes, 1u);
  ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data() + 3, uint32_t(frames.size() - 3), &flags), 0u);
  asrspill_GetFrameIndex(in, &index);
  EXPECT_EQ(index, 27);
  // Another format than the first call's.
  EXPECT_EQ(asrspill_ProcessFrames(in, kAsrInput8000, frames.data(), 2, &flags), kAsrFormatMismatch);
  ASSERT_EQ(asrspill_EndOfData(in), 0u);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{0, 2, 3, 1}));
  asrspill_FreeResult(in, r);
}

TEST_F(EngineTest, EndOfSpeechEndsTheUtteranceInsideTheCall) {
  ready();
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamTrailingSilenceMode, 1), 0u);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamMinTrailingSilence, 100), 0u);  // 10 frames
  const std::vector<uint8_t> frames = utterance({{kSilence, 6}, {11, 4}, {13, 4}, {kSilence, 40}});
  ASSERT_EQ(asrspill_Start(in), 0u);
  uint32_t flags = 0;
  ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
  EXPECT_EQ(flags, kAsrFlagEndOfUtterance | kAsrFlagResultReady);
  ASSERT_EQ(endFrames.size(), 1u);
  int32_t index = 0;
  asrspill_GetFrameIndex(in, &index);
  EXPECT_LT(index, 53);  // the frames after the end were dropped
  EXPECT_EQ(in->system.state, kAsrStateReady);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{0, 2, 1}));
  asrspill_FreeResult(in, r);
}

TEST_F(EngineTest, StopDiscardsTheSearchAndLeavesAnEmptyResult) {
  ready();
  const std::vector<uint8_t> frames = sampleUtterance();
  ASSERT_EQ(asrspill_Start(in), 0u);
  uint32_t flags = 0;
  ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
  ASSERT_EQ(asrspill_Stop(in), 0u);
  EXPECT_EQ(in->system.state, kAsrStateReady);
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  EXPECT_EQ(r->hypothesisCount, 0u);
  EXPECT_EQ(r->hypotheses, nullptr);
  asrspill_FreeResult(in, r);
}

// A literal item without states starts its word's token on the end
// element itself; the search over such a context runs to the result as it
// does with a one-state item in its place.
// A literal item without states (entry 4, which may follow "a") starts its
// word's token on the end element itself. When the beam prunes that token,
// the later arrivals at "a"'s end must not reach it again: the search runs
// to its result as it does with a one-state item in its place.
TEST_F(EngineTest, AWordWithoutStatesLeavesTheSearchSound) {
  for (const std::vector<uint16_t>& item : {std::vector<uint16_t>{2}, std::vector<uint16_t>{2, kSilence}}) {
    SCOPED_TRACE(item.size());
    fixtures::ContextImageDesc desc = network();
    desc.entries[2].successors.push_back(4);
    desc.entries.push_back({128, {item}, {1, 3}});
    std::vector<uint8_t> bytes = fixtures::writeContextImage(desc);
    CtxContextHandle* other = nullptr;
    ASSERT_EQ(ctxdata_ContextCreate(heap, bytes.data(), bytes.size(), nullptr, &other), 0u);
    in = asrspill_Create(heap, &owner, this);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(asrspill_SetData(in, data), 0u);
    ASSERT_EQ(asrspill_SetContext(in, other, 0, nullptr), 0u);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamInitBeamWidth, 200), 0u);
    recognize(sampleUtterance());
    LowLevelResult* r = nullptr;
    ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
    ASSERT_GE(r->hypothesisCount, 1u);
    EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{0, 2, 3, 1}));
    asrspill_FreeResult(in, r);
    destroy();
    ctxdata_ContextDestroy(other);
  }
}

TEST_F(EngineTest, AHundredCyclesLeaveTheHeapAsTheyFoundIt) {
  const size_t before = blocks();
  const std::vector<uint8_t> frames = sampleUtterance();
  for (int cycle = 0; cycle < 100; ++cycle) {
    ready(cycle % 2);
    recognize(frames);
    LowLevelResult* r = nullptr;
    ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
    asrspill_FreeResult(in, r);
    destroy();
  }
  EXPECT_EQ(blocks(), before);
}

}  // namespace
}  // namespace asrtest

namespace asrtest {
namespace {

TEST_F(EngineTest, TheExtraEventDetectorComesAndGoesWithItsBlobAndParameter20) {
  fixtures::ExtraEventBlobDesc d;
  d.lists = {{{0}, {1, 1}}};
  d.boundaryState = kSilence;
  const std::vector<uint8_t> blob = fixtures::writeExtraEventBlob(d);
  CtxDataHandle* extra = nullptr;
  ASSERT_EQ(ctxdata_DataCreate(heap, blob.data(), &extra), 0u);
  in = asrspill_Create(heap, &owner, this);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(asrspill_SetData(in, data), 0u);
  ASSERT_EQ(asrspill_SetData(in, extra), 0u);
  ASSERT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, 0), 0u);
  EXPECT_NE(tos_GetModule(&in->system, kAsrModuleExtraEvents), nullptr);
  EXPECT_NE(in->extraEventGraph, nullptr);
  recognize(sampleUtterance());
  LowLevelResult* r = nullptr;
  ASSERT_EQ(asrspill_GetResult(in, &r), 0u);
  EXPECT_EQ(words(r->hypotheses[0]), (std::vector<uint32_t>{0, 2, 3, 1}));
  EXPECT_EQ(r->flag, 0u);  // the words beat the looped chains
  asrspill_FreeResult(in, r);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamExtraEventEnable, 0), 0u);
  EXPECT_EQ(tos_GetModule(&in->system, kAsrModuleExtraEvents), nullptr);
  EXPECT_EQ(in->extraEventGraph, nullptr);
  ASSERT_EQ(asrspill_SetParam(in, kAsrParamExtraEventEnable, 1), 0u);
  EXPECT_NE(tos_GetModule(&in->system, kAsrModuleExtraEvents), nullptr);
  recognize(sampleUtterance());
  ASSERT_EQ(asrspill_Destroy(in), 0u);
  in = nullptr;
  ctxdata_DataDestroy(extra);
}

}  // namespace
}  // namespace asrtest
