#pragma once
// The two-pass mode over the engine tests' data: a letter loop and an
// utterance that spells two letters, and checks of the kind-3 result that
// both editions' second passes make.
#include "tests/recognizer/engine/asrspill/engine_fixture.h"

namespace asrtest {

// Entries: 0 start and 1 end (silence), letters 2 "a" and 3 "b b", each
// letter followed by either letter or the end: a spelling loop. With
// `startMayEnd` the start may go straight to the end.
inline fixtures::ContextImageDesc letterLoop(bool startMayEnd = false) {
  fixtures::ContextImageDesc d = network();
  d.entries = {
      {1, {{2, kSilence}}, startMayEnd ? std::vector<uint32_t>{1, 2, 3} : std::vector<uint32_t>{2, 3}},
      {2, {{2, kSilence}}, {}},
      {128, {{1, 0}}, {1, 2, 3}},
      {128, {{1, 1, 1}}, {1, 2, 3}},
  };
  d.flags = 1;  // the two-pass mode
  return d;
}

// Silence, "a" (14 frames), "b b" (16 frames), silence.
inline std::vector<uint8_t> spelledUtterance() {
  return utterance({{kSilence, 6}, {11, 7}, {13, 7}, {20, 8}, {21, 8}, {kSilence, 6}});
}

class TwoPassTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    useNetwork(letterLoop());
  }
  void useNetwork(const fixtures::ContextImageDesc& d) {
    ctxdata_ContextDestroy(context);
    image = fixtures::writeContextImage(d);
    ASSERT_EQ(ctxdata_ContextCreate(heap, image.data(), image.size(), nullptr, &context), 0u);
  }
  LowLevelResult* result() {
    LowLevelResult* r = nullptr;
    EXPECT_EQ(asrspill_GetResult(in, &r), 0u);
    return r;
  }
  // The spelled utterance with the caller's N-best count 7 and accuracy
  // 900, which the second pass leaves as they were, as it leaves the
  // instance ready with end-of-speech detection off: the result.
  LowLevelResult* recognizeSpelled() {
    EXPECT_EQ(asrspill_SetParam(in, kAsrParamMaxNBestSecondPass, 7), 0u);
    EXPECT_EQ(asrspill_SetParam(in, kAsrParamAccuracy, 900), 0u);
    recognize(spelledUtterance());
    EXPECT_EQ(in->system.state, kAsrStateReady);
    EXPECT_EQ(in->secondPassPending, 0u);
    EXPECT_EQ(in->decoderConfig.trailingSilenceMode, 0u);
    EXPECT_EQ(in->decoderConfig.accuracy, 900u);
    EXPECT_EQ(in->maxNBestSecondPass, 7u);
    EXPECT_EQ(in->pendingKind, 3u);
    return result();
  }
};

inline std::vector<uint32_t> wordsOf(const AsrItem& item) {
  std::vector<uint32_t> w;
  for (uint32_t i = 0; i < item.alternativeCount; ++i) w.push_back(item.alternatives[i].word);
  return w;
}

// One hypothesis of `items` items between the first pass's silences.
inline ::testing::AssertionResult framed(const LowLevelResult* r, uint32_t items) {
  if (!r || r->hypothesisCount != 1) return ::testing::AssertionFailure() << "not one hypothesis";
  const AsrHypothesis& h = r->hypotheses[0];
  if (h.itemCount != items) return ::testing::AssertionFailure() << h.itemCount << " items";
  if (wordsOf(h.items[0]) != std::vector<uint32_t>{0} || wordsOf(h.items[items - 1]) != std::vector<uint32_t>{1})
    return ::testing::AssertionFailure() << "not framed by the silences";
  return ::testing::AssertionSuccess();
}

}  // namespace asrtest
