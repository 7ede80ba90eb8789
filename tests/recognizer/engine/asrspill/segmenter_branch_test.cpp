// The segmenter branch over fixture frames: the segmenter's labels of an
// utterance in the owner's buffers, the owner asked through the status
// request, and the states each answer leads to.
#include "recognizer/engine/asrspill/asrspill_segmenter.h"

#include "recognizer/engine/segmenter/segmenter.h"
#include "recognizer/engine/segmenter/segmenter_internal.h"
#include "tests/recognizer/engine/asrspill/engine_fixture.h"

namespace asrtest {
namespace {

using U16 = std::vector<uint16_t>;

// The fixture's labels: a between neutral neighbours is 11 13, b is 20 at
// a word start and 22 inside; the silence state is the garbage state 2 and
// the pause label unit 0.
constexpr uint16_t kGarbage = 2, kPause = 0;

class SegmenterBranchTest : public EngineTest {
 protected:
  void enter() {
    owner.statusRequest = &statusRequest;
    ready();
    ASSERT_EQ(asrspill_EnterSegmenter(in, labels, kCapacity, &summary), 0u);
    ASSERT_EQ(in->system.state, kAsrStateSegmenterReady);
  }
  // One utterance from state 15 to the labels (state 18 unless the owner
  // answers from inside its status request).
  void segment(const std::vector<uint8_t>& frames) {
    ASSERT_EQ(asrspill_Reply(in, kAsrReplyContinue), 0u);
    ASSERT_EQ(in->system.state, kAsrStateSegmenterListening);
    uint32_t flags = 0;
    ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
    ASSERT_EQ(asrspill_EndOfData(in), 0u);
  }
  static QxResult statusRequest(uint32_t status, AsrOwnerPair* pair, uint32_t five) {
    auto* t = static_cast<SegmenterBranchTest*>(pair->user);
    t->statuses.push_back(status);
    EXPECT_EQ(five, 5u);
    if (t->answerInside) {
      EXPECT_EQ(asrspill_Reply(t->in, t->answerInside), 0u);
    }
    return t->statusAnswer;
  }
  // Out of the branch (refusing what waits), so that the instance can go.
  void leave() {
    for (int i = 0; i < 3 && in->system.state >= kAsrStateSegmenterReady && in->system.state < kAsrStateSegmenterDone && asrspill_Reply(in, kAsrReplyRefuse) == 0;) ++i;
    EXPECT_TRUE(in->system.state < kAsrStateSegmenterReady || in->system.state == kAsrStateSegmenterDone);
  }
  void TearDown() override {
    if (in) leave();
    EngineTest::TearDown();
  }
  U16 stored() const { return U16(labels, labels + summary.labelsStored); }

  static constexpr uint32_t kCapacity = 16;
  uint16_t labels[kCapacity] = {};
  AsrSegmentSummary summary{};
  std::vector<uint32_t> statuses;
  uint32_t answerInside = 0;
  QxResult statusAnswer = 0;
};

// Silence 12 frames, a (11 for 8, 13 for 8), a short silence of 5 frames,
// b (20 for 20), silence 12 frames.
std::vector<uint8_t> spoken() {
  return utterance({{kGarbage, 12}, {11, 8}, {13, 8}, {kGarbage, 5}, {20, 20}, {kGarbage, 12}});
}

TEST_F(SegmenterBranchTest, LabelsOfAnUtteranceReachTheOwner) {
  enter();
  segment(spoken());
  EXPECT_EQ(in->system.state, kAsrStateSegmenterStopping);
  EXPECT_EQ(statuses, (std::vector<uint32_t>{kAsrSegmentLabelsReady}));
  // A pause per long silence; the short one is dropped with the labels
  // between it and the long silence after it (b); a label of d frames gives
  // min((d + 1) / 2, 6) copies.
  EXPECT_EQ(summary.labelCount, 10u);
  EXPECT_EQ(summary.labelsStored, 10u);
  EXPECT_EQ(stored(), (U16{kPause, 11, 11, 11, 11, 13, 13, 13, 13, kPause}));
  EXPECT_EQ(summary.silenceFrames, 24);
  EXPECT_EQ(in->segmenterCounters[0], 1u);
  // Taken: back to ready for the next utterance, which fits the buffer only in part.
  ASSERT_EQ(asrspill_Reply(in, kAsrReplyContinue), 0u);
  EXPECT_EQ(in->system.state, kAsrStateSegmenterReady);
  EXPECT_EQ(in->segmenterCounters[1], 10u);
  const std::vector<uint8_t> longer = utterance({{kGarbage, 12}, {11, 12}, {13, 12}, {20, 12}, {22, 12}});
  segment(longer);
  EXPECT_EQ(summary.labelCount, 25u);
  EXPECT_EQ(summary.labelsStored, kCapacity);
  EXPECT_EQ(stored(), (U16{kPause, 11, 11, 11, 11, 11, 11, 13, 13, 13, 13, 13, 13, 20, 20, 20}));
}

TEST_F(SegmenterBranchTest, EachAnswerLeadsOnByTheStateTable) {
  struct Step {
    uint32_t answer;
    uint16_t state;  // after the answer
    uint32_t labels;  // summary's label count after it
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"taken", {{kAsrReplyContinue, kAsrStateSegmenterReady, 10}}},
      {"refused", {{kAsrReplyRefuse, kAsrStateSegmenterReady, 0}}},
      {"held, then done", {{kAsrReplyHold, kAsrStateSegmenterAwaiting, 10}, {kAsrReplyHold, kAsrStateSegmenterDone, 10}}},
      {"held, then left", {{kAsrReplyHold, kAsrStateSegmenterAwaiting, 10}, {kAsrReplyRefuse, kAsrStateNoContext, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    enter();
    segment(spoken());
    for (const Step& s : c.steps) {
      EXPECT_EQ(asrspill_Reply(in, s.answer), 0u);
      EXPECT_EQ(in->system.state, s.state);
      EXPECT_EQ(summary.labelCount, s.labels);
    }
    leave();
    EXPECT_EQ(asrspill_Destroy(in), 0u);
    in = nullptr;
  }
}

TEST_F(SegmenterBranchTest, TheOwnerMayAnswerInsideItsStatusRequest) {
  enter();
  answerInside = kAsrReplyContinue;
  segment(spoken());
  EXPECT_EQ(in->system.state, kAsrStateSegmenterReady);
  EXPECT_EQ(in->segmenterCounters[1], 10u);
  // A failing status request is the owner's failure.
  answerInside = 0;
  statusAnswer = 0x85F0200A;
  ASSERT_EQ(asrspill_Reply(in, kAsrReplyContinue), 0u);
  uint32_t flags = 0;
  const std::vector<uint8_t> frames = spoken();
  ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
  EXPECT_EQ(asrspill_EndOfData(in), 0x0Au);
  EXPECT_EQ(in->system.lastError & 0xFF, kAsrCallbackFailed);
}

// The recognizer's parameter rows give the costs 30 and 100; negative costs
// are refused. An utterance longer than the maximum length ends itself at
// the first frame beyond it.
TEST_F(SegmenterBranchTest, CostsAndTheMaximumLength) {
  enter();
  TosModule* m = tos_GetModule(&in->system, kAsrModuleSegmenter);
  ASSERT_NE(m, nullptr);
  int16_t costs[2] = {};
  ASSERT_EQ(asrspill_SegmenterMessage(m, kSegmenterMsgGetCosts, reinterpret_cast<TosArg>(costs), 0), 1);
  EXPECT_EQ(costs[0], 100);
  EXPECT_EQ(costs[1], 30);
  const int16_t negative[2] = {-1, 30};
  EXPECT_EQ(asrspill_SegmenterMessage(m, kSegmenterMsgSetCosts, reinterpret_cast<TosArg>(negative), 0), 0);
  const int16_t taken[2] = {200, 40};
  ASSERT_EQ(asrspill_SegmenterMessage(m, kSegmenterMsgSetCosts, reinterpret_cast<TosArg>(taken), 0), 1);
  EXPECT_EQ(segmenter::of(m)->limit, 32767 - 200);

  segmenter::of(m)->maxFrames = 100;  // parameter 2 of 1
  ASSERT_EQ(asrspill_Reply(in, kAsrReplyContinue), 0u);
  const std::vector<uint8_t> frames = utterance({{kGarbage, 20}, {11, 100}, {13, 30}});
  uint32_t flags = 0;
  ASSERT_EQ(asrspill_ProcessFrames(in, kAsrInput16000, frames.data(), uint32_t(frames.size()), &flags), 0u);
  EXPECT_EQ(flags & kAsrFlagEndOfUtterance, kAsrFlagEndOfUtterance);
  EXPECT_EQ(endFrames, (std::vector<uint32_t>{101}));
  EXPECT_EQ(in->system.state, kAsrStateSegmenterStopping);
  EXPECT_EQ(statuses, (std::vector<uint32_t>{kAsrSegmentLabelsReady}));
  EXPECT_EQ(stored(), (U16{kPause, 11, 11, 11, 11, 11, 11}));
  EXPECT_EQ(summary.silenceFrames, 20);
}

TEST_F(SegmenterBranchTest, WrongStatesAnswersAndArguments) {
  owner.statusRequest = &statusRequest;
  ready();
  EXPECT_EQ(asrspill_Reply(in, kAsrReplyContinue), kAsrWrongState);  // state 2
  EXPECT_EQ(asrspill_EnterSegmenter(in, labels, kCapacity, nullptr), kAsrNullArgument);
  EXPECT_EQ(asrspill_EnterSegmenter(in, nullptr, 1, &summary), kAsrNullArgument);
  EXPECT_EQ(asrspill_EnterSegmenter(nullptr, labels, kCapacity, &summary), kAsrNullInstance);
  ASSERT_EQ(asrspill_EnterSegmenter(in, labels, kCapacity, &summary), 0u);
  EXPECT_NE(tos_GetModule(&in->system, kAsrModuleSegmenter), nullptr);
  EXPECT_EQ(tos_GetModule(&in->system, kAsrModuleExtraEvents), nullptr);
  EXPECT_EQ(asrspill_EnterSegmenter(in, labels, kCapacity, &summary), kAsrWrongState);  // already in
  EXPECT_EQ(asrspill_Reply(in, 0), kAsrBadReply);
  EXPECT_EQ(asrspill_Reply(in, 4), kAsrBadReply);
  EXPECT_EQ(asrspill_Start(in), kAsrWrongState);
  segment(spoken());
  EXPECT_EQ(asrspill_Reply(in, kAsrReplyHold), 0u);
  EXPECT_EQ(asrspill_Reply(in, kAsrReplyContinue), kAsrNotInstance);  // state 19 has no way for it
  EXPECT_EQ(in->system.state, kAsrStateSegmenterAwaiting);
  // Leaving the branch takes the segmenter with it.
  EXPECT_EQ(asrspill_Reply(in, kAsrReplyRefuse), 0u);
  EXPECT_EQ(in->system.state, kAsrStateNoContext);
  EXPECT_EQ(tos_GetModule(&in->system, kAsrModuleSegmenter), nullptr);
  EXPECT_EQ(asrspill_Reply(in, kAsrReplyContinue), kAsrWrongState);
  EXPECT_EQ(asrspill_SetContext(in, context, 0, nullptr), 0u);
  EXPECT_EQ(in->system.state, kAsrStateReady);
}

}  // namespace
}  // namespace asrtest
