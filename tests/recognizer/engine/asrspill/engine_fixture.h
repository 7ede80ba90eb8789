#pragma once
// A low-level recognizer over fixture data: language data of 23 model
// states with one-byte features (state s scores best on the byte 11 s), a
// small word network (start and end entries of the silence state 5, the
// words "a" and "b b" between them), and utterances made of the means of
// the states they should recognise.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/plat_faults.h"
#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/asrspill/asrspill_state_table.h"
#include "tests/recognizer/engine/tos/tos_fixture.h"
#include "tools/fixtures/extra_event_blob_writer.h"
#include "tools/fixtures/samples.h"

namespace asrtest {

inline constexpr uint16_t kSilence = fixtures::kToySilence;
inline uint8_t meanOf(uint16_t state) { return fixtures::toyMeanOf(state); }

inline fixtures::LangDataDesc language(const char* text = "ENU test") { return fixtures::toyLangData(text); }

// Entries: 0 start and 1 end (the silence state), 2 "a" (11 13), 3 "b b" (20 21).
inline fixtures::ContextImageDesc network(const char* text = "ENU test") { return fixtures::toyWordNetwork(text); }

// Caller frames (feature byte, flag byte) holding each state's mean for the
// given number of frames.
inline std::vector<uint8_t> utterance(const std::vector<std::pair<uint16_t, int>>& runs) {
  std::vector<uint8_t> out;
  for (auto [state, frames] : runs) {
    for (int i = 0; i < frames; ++i) {
      out.push_back(meanOf(state));
      out.push_back(0);
    }
  }
  return out;
}

// Silence, "a", "b b", silence.
inline std::vector<uint8_t> sampleUtterance() {
  return utterance({{kSilence, 6}, {11, 4}, {13, 4}, {20, 4}, {21, 4}, {kSilence, 6}});
}

// Start and the frames, then end of input with allocation `nth` from there
// failing (and `count` - 1 more, every later one for a negative count): the
// status of asrspill_EndOfData.
inline uint32_t endOfDataFailingAt(RecognizerInstance* in, int nth, const std::vector<uint8_t>& frames,
                                   int count = 1) {
  EXPECT_EQ(asrspill_Start(in), 0u);
  uint32_t flags = 0;
  EXPECT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
  plat::faults::failAllocation(nth, count);
  const uint32_t status = asrspill_EndOfData(in);
  plat::faults::reset();
  return status;
}

class EngineTest : public qtest::TosTest {
 protected:
  void SetUp() override {
    TosTest::SetUp();
    block = fixtures::writeLangData(language());
    image = fixtures::writeContextImage(network());
    ASSERT_EQ(ctxdata_DataCreate(heap, block.data(), &data), 0u);
    ASSERT_EQ(ctxdata_ContextCreate(heap, image.data(), image.size(), nullptr, &context), 0u);
  }
  void TearDown() override {
    if (in) {
      EXPECT_EQ(asrspill_Destroy(in), 0u);
    }
    if (context) context->inUse = 0;
    ctxdata_ContextDestroy(context);
    ctxdata_DataDestroy(data);
    TosTest::TearDown();
  }
  // Created with the data attached and the context installed.
  void ready(uint32_t secondPass = 0) {
    in = asrspill_Create(heap, &owner, this);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(asrspill_SetData(in, data), 0u);
    ASSERT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
    ASSERT_EQ(asrspill_SetParam(in, kAsrParamSecondPassEnable, int32_t(secondPass)), 0u);
  }
  // The context removed and the instance destroyed.
  void destroy() {
    ASSERT_EQ(asrspill_SetContext(in, nullptr, 0, nullptr), 0u);
    ASSERT_EQ(asrspill_Destroy(in), 0u);
    in = nullptr;
  }
  // Start, the frames in one call, end of input.
  void recognize(const std::vector<uint8_t>& frames) {
    ASSERT_EQ(asrspill_Start(in), 0u);
    uint32_t flags = 0;
    ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
    ASSERT_EQ(asrspill_EndOfData(in), 0u);
  }
  uint32_t endOfDataFailingAt(int nth, const std::vector<uint8_t>& frames, int count = 1) {
    return asrtest::endOfDataFailingAt(in, nth, frames, count);
  }
  std::vector<uint32_t> words(const AsrHypothesis& h) {
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < h.itemCount; ++i) w.push_back(h.items[i].alternatives[0].word);
    return w;
  }

  static QxResult endOfUtterance(uint32_t frame, AsrOwnerPair* pair) {
    static_cast<EngineTest*>(pair->user)->endFrames.push_back(frame);
    return 0;
  }
  static QxResult candidate(const uint32_t* list, uint32_t count, uint32_t* accept, AsrOwnerPair* pair) {
    auto* t = static_cast<EngineTest*>(pair->user);
    t->candidates.emplace_back(list, list + count);
    *accept = 1;
    return t->candidateAnswer;
  }

  AsrOwnerCallbacks owner{endOfUtterance, nullptr, nullptr, candidate};
  std::vector<uint8_t> block, image;
  CtxDataHandle* data = nullptr;
  CtxContextHandle* context = nullptr;
  RecognizerInstance* in = nullptr;
  std::vector<uint32_t> endFrames;
  std::vector<std::vector<uint32_t>> candidates;
  QxResult candidateAnswer = 0;
};

}  // namespace asrtest
