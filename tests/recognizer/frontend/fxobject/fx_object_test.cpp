// The front-end object's refusals at set-up, its event queue and the events
// handed out before any new audio is taken.
#include "recognizer/frontend/fxobject/fx_internal.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/graph/fe_state_table.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/frontend/fxobject/fx_fixture.h"

namespace {

using fxtest::FxTest;

TEST_F(FxTest, OnlyRateCode16AndArguments0And6) {
  EXPECT_EQ(construct(language(withFeatureChunks(), 8000)), 0x85f03510u);
  EXPECT_EQ(FxObject_Init(fx_, 1, 6, 16, block_.data(), uint32_t(block_.size())), 0x85f03510u);
  EXPECT_EQ(FxObject_Init(fx_, 0, 5, 16, block_.data(), uint32_t(block_.size())), 0x85f03510u);
  EXPECT_EQ(FxObject_Init(fx_, 0, 6, 16, nullptr, 100), qx::result(0x85f02012));
  EXPECT_EQ(FxObject_Init(fx_, 0, 6, 16, block_.data(), 0), qx::result(0x85f02012));
}

// The pointer rows of the built-in set: those the modules read at 16 kHz,
// the ones the graph is built with; the rate hook has nothing to do.
TEST_F(FxTest, PointerRowsAreThoseOfThe16kHzSet) {
  const TosParamRow* primary = nullptr;
  const TosPtrParamRow* secondary = nullptr;
  ASSERT_EQ(fe_GetParamSet(16, &primary, &secondary), 0u);
  const TosPtrParamRow* rows = FxObject_GetPointerRows();
  ASSERT_EQ(rows, secondary);
  size_t n = 0;
  while (rows[n].module != kTosEndOfTable) ++n;
  EXPECT_EQ(n, 28u);
  EXPECT_EQ(rows[0].module, kFeSignalMonitor);
  EXPECT_EQ(rows[0].id, 3);  // the filter sections
  FxObject_RateHook();
  ASSERT_EQ(construct(language()), 0u);
  EXPECT_EQ(fx_->graph.ptrParams, rows);
}

// A front end with no graph: enough for the event queue, which the actions
// fill and ProcessData empties.
class FxEventQueueTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
#if QX_EDITION_CE5
    // The CE 5 class table is filled by the first front end constructed.
    ASSERT_EQ(construct(language()), 0u);
    ooc5::setClass(&bare_, &FxObject_Class);
    bare_.sinkIface = &FxObject_Class.own.sink;
#else
    ooc::setClass(&bare_, &FxObject_Class);
    bare_.sinkIface = &FxObject_Class.sink;
#endif
    bare_.asr.apiObject.outer = &outer_;
    bare_.timingMultiplier = 1;
    bare_.timingDivisor = 1;
    bare_.samplesPerFrame = 192;
    bare_.frameMilliseconds = 12;
    bare_.endPointer.minTrailingSilence = 700;
  }
  int act(uint8_t action, uint8_t poster, uint32_t data, uint32_t arg) {
    return fx::action(action, &bare_.graph, poster, 0, data, arg);
  }
  std::vector<uint32_t> drain() {
    std::vector<uint32_t> flags;
    FxEvent e{};
    uint32_t finished = 0, more = 0;
    const std::vector<int16_t> frame(192, 0);
    while (bare_.pendingEvents) {
      EXPECT_EQ(sink()->ProcessData(&bare_, frame.data(), 384, &finished, &e, &more), 0u);
      flags.push_back(e.flags);
    }
    return flags;
  }
  const DataSinkMethods* sink() const { return &bare_.sinkIface->sink; }
  FxObject bare_{};
  int outer_ = 0;
};

TEST_F(FxEventQueueTest, EventsCarryPositionAndOuterObject) {
  bare_.timingMultiplier = 2;
  bare_.timingDivisor = 3;
  ASSERT_EQ(act(kFeActionSpeechBegin, kFeEndPointer, 4, 10), 0);
  ASSERT_EQ(bare_.pendingEvents, 1);
  EXPECT_EQ(bare_.events[0].flags, kFxEventSpeechBegin);
  EXPECT_EQ(bare_.events[0].position, 6u * 192 * 3 / 2);  // first frame of speech, 10 - 4
  EXPECT_EQ(bare_.events[0].source, &outer_);
  EXPECT_EQ(bare_.beginNotice.pending, 1u);
  EXPECT_EQ(bare_.beginNotice.frame, 10u);
  EXPECT_EQ(bare_.timeoutMode, uint32_t{kFxInSpeech});
  // A pending event goes out first; the frame given with the call is left
  // alone (the state does not change and nothing is run).
  uint32_t finished = 9, more = 0;
  FxEvent e{};
  const std::vector<int16_t> frame(192, 0);
  bare_.state = kFxRunning;
  ASSERT_EQ(sink()->ProcessData(&bare_, frame.data(), 384, &finished, &e, &more), 0u);
  EXPECT_EQ(e.flags, kFxEventSpeechBegin);
  EXPECT_EQ(finished, 0u);
  EXPECT_EQ(bare_.state, uint32_t{kFxRunning});
  EXPECT_EQ(act(99, kFeEndPointer, 0, 0), 1);  // unknown action
}

TEST_F(FxEventQueueTest, SignalStatusFollowsItsModule) {
  struct Case {
    uint8_t poster;
    uint32_t data;
    uint32_t status;
  } cases[] = {{kFeSignalMonitor, 0, 1}, {kFeSignalMonitor, 1, 3}, {kFeNoise, 0, 2},
               {kFeNoise, 1, 0},         {kFeLevel, 0, 4},         {kFeLevel, 7, 4}};
  for (const Case& c : cases) {
    ASSERT_EQ(act(kFeActionSignalEvent, c.poster, c.data, 3), 0);
    EXPECT_EQ(bare_.signalStatus, c.status);
  }
  act(kFeActionLevelEvent, kFeLevel, 4321, 3);
  EXPECT_EQ(bare_.levelValue, 4321);
}

TEST_F(FxEventQueueTest, AFullQueueDropsTheLeastImportantNotice) {
  // Five slots: two level events, two signal events, an onset.
  act(kFeActionLevelEvent, kFeLevel, 1, 1);
  act(kFeActionSignalEvent, kFeNoise, 0, 1);
  act(kFeActionLevelEvent, kFeLevel, 2, 2);
  act(kFeActionOnset, kFeEndPointer, 0, 2);
  act(kFeActionSignalEvent, kFeNoise, 1, 2);
  // Speech begin takes the oldest level event's slot, back to silence the
  // other's, speech end the oldest signal event's.
  act(kFeActionSpeechBegin, kFeEndPointer, 1, 3);
  act(kFeActionBackToSilence, kFeEndPointer, 4, 0);
  bare_.endLatched = 0;
  act(kFeActionSpeechEnd, kFeEndPointer, 5, 0);
  // A level event finds only more important notices: it is the one dropped.
  act(kFeActionLevelEvent, kFeLevel, 3, 6);
  EXPECT_EQ(bare_.droppedEvents, 4u);
  EXPECT_EQ(drain(), (std::vector<uint32_t>{kFxEventSpeechOnset, kFxEventSignalStatus, kFxEventSpeechBegin,
                                            kFxEventBackToSilence, kFxEventSpeechEnd}));
}

TEST_F(FxEventQueueTest, EndLatchedKeepsSpeechNoticesBack) {
  ASSERT_EQ(act(kFeActionEndNotice, kFeEndPointer, 40, 0), 0);
  EXPECT_EQ(bare_.endLatched, 1u);
  EXPECT_EQ(bare_.endNotice.frame, 40u);
  EXPECT_EQ(bare_.silenceFrames, 700u / 12);
  act(kFeActionSpeechBegin, kFeEndPointer, 2, 50);
  act(kFeActionOnset, kFeEndPointer, 2, 50);
  act(kFeActionOnsetRewind, kFeEndPointer, 2, 50);
  act(kFeActionBackToSilence, kFeEndPointer, 51, 0);
  EXPECT_EQ(bare_.beginNotice.pending, 0u);
  EXPECT_EQ(bare_.onsetRewind.pending, 0u);
  EXPECT_EQ(bare_.silenceNotice.pending, 0u);
  EXPECT_EQ(bare_.timeoutMode, uint32_t{kFxTrailing});
  EXPECT_EQ(drain(), (std::vector<uint32_t>{kFxEventSpeechEnd}));
}

}  // namespace
