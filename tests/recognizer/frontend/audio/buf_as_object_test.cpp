// The buffer audio source over a recording sink: frames cut from buffers of
// any length, the frame limit, the end of input, controls and parameters,
// and the refusals out of order.
#include <numeric>

#include "recognizer/frontend/audio/as_object.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/frontend/recording_sink.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fetest::RecordingSink;

constexpr uint32_t kFrameBytes = 20, kFrameSamples = 10, kFrameMs = 12;
const QxResult kWrongState = qx::result(0x85f02011);

class BufAsTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    source_ = static_cast<BufAsObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(BufAsObject)));
    ASSERT_EQ(BufAsObject_Con(source_, nullptr, ResourceHandle{nullptr, 0}, kFrameMs, 999), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(HeapObject__Delete(source_), 0u);
    EXPECT_EQ(liveBlocks(), 0u);
    FrameworkTest::TearDown();
  }
  const AudioSourceIface& as() const { return *source_->as.audioIface; }
  void connect() { ASSERT_EQ(source_->as.dataIface->Connect(source_, &sink), 0u); }
  struct Step {
    QxResult result;
    uint32_t finished, noMore;
    FxEvent event;
  };
  Step advance() {
    Step s{};
    s.result = as().Advance(source_, &s.event, &s.finished, &s.noMore);
    return s;
  }
  // Advance until the source reports it has used the buffer up: the calls taken.
  int drainBuffer() {
    for (int n = 1; n < 1000; ++n) {
      const Step s = advance();
      EXPECT_EQ(s.result, 0u);
      if (s.noMore) return n;
    }
    return -1;
  }

  BufAsObject* source_ = nullptr;
  RecordingSink sink{kFrameBytes, kFrameSamples};
};

TEST_F(BufAsTest, BuffersOfAnyLengthGiveWholeFramesInOrder) {
  // Buffer lengths, and the Advance calls each takes until the source reports
  // it used the buffer up: one per whole frame, one for a buffer that
  // completes none, and one more when a held frame was completed while a tail
  // remains (that call moves the tail into the holding buffer).
  struct Case {
    std::vector<uint32_t> sizes, calls;
  };
  const std::vector<Case> cases = {
      {{7, 13, 20}, {1, 1, 1}}, {{60}, {3}}, {{45, 1, 14}, {2, 1, 1}}, {{19, 19, 19, 23}, {1, 2, 2, 2}}, {{3}, {1}},
  };
  for (const auto& [sizes, calls] : cases) {
    sink.frames.clear();
    connect();
    ASSERT_EQ(as().Start(source_), 0u);
    // The CE 5 consumer has no SetTiming: a start ends with its Start.
    EXPECT_EQ(sink.log.back(), QX_EDITION_CE5 ? "Start" : "Timing 1 1 10");
    std::vector<uint8_t> pcm(std::accumulate(sizes.begin(), sizes.end(), 0u));
    std::iota(pcm.begin(), pcm.end(), uint8_t{1});
    uint32_t at = 0, cut = 0;
    for (size_t b = 0; b < sizes.size(); ++b) {
      ASSERT_EQ(as().SupplyData(source_, pcm.data() + at, sizes[b]), 0u);
      at += sizes[b];
      EXPECT_EQ(drainBuffer(), int(calls[b])) << "after " << at << " bytes";
      cut = at / kFrameBytes;
      EXPECT_EQ(sink.frames.size(), cut);
    }
    ASSERT_EQ(sink.frames.size(), cut);
    for (uint32_t f = 0; f < cut; ++f) {
      EXPECT_EQ(sink.frames[f], std::vector<uint8_t>(pcm.begin() + f * kFrameBytes, pcm.begin() + (f + 1) * kFrameBytes));
    }
    EXPECT_EQ(source_->as.frameCount, cut);
    ASSERT_EQ(as().Break(source_), 0u);
    ASSERT_EQ(source_->as.dataIface->Disconnect(source_), 0u);
  }
}

TEST_F(BufAsTest, TheFrameLimitStopsTheSourceBeforeTheCrossingFrame) {
  connect();
  const FxParam limit = {kAsMaxInputLength, 5000};
  ASSERT_EQ(as().SetParams(source_, &limit, 1), 0u);
  EXPECT_EQ(source_->as.frameLimit, 416u);
  FxParam read[2] = {{0, 0}, {1, 7}};
  EXPECT_EQ(as().GetParams(source_, read, 2), qx::result(0x85f02012));
  EXPECT_EQ(read[0].value, 5000u);
  ASSERT_EQ(as().Start(source_), 0u);
  std::vector<uint8_t> pcm(500 * kFrameBytes);
  ASSERT_EQ(as().SupplyData(source_, pcm.data(), uint32_t(pcm.size())), 0u);
  Step s{};
  int calls = 0;
  do {
    s = advance();
    ++calls;
  } while (s.result == 0 && !s.finished && calls < 1000);
  EXPECT_EQ(calls, 417);
  EXPECT_EQ(s.finished, 3u);
  EXPECT_EQ(s.noMore, 1u);
  EXPECT_EQ(sink.frames.size(), 416u);
  EXPECT_EQ(sink.log.back(), "Stop");
  uint32_t stopped = 0;
  EXPECT_EQ(as().IsStopped(source_, &stopped), 0u);
  EXPECT_EQ(stopped, 1u);
  EXPECT_EQ(advance().result, kWrongState);
  const FxParam none = {kAsMaxInputLength, 0};
  ASSERT_EQ(as().SetParams(source_, &none, 1), 0u);
  EXPECT_EQ(source_->as.frameLimit, 0xFFFFFFFFu);
}

TEST_F(BufAsTest, EndOfInputFlushesUntilTheSinkFinishes) {
  connect();
  sink.finishOnDrain = 0;
  ASSERT_EQ(as().Start(source_), 0u);
  std::vector<uint8_t> pcm(2 * kFrameBytes);
  ASSERT_EQ(as().SupplyData(source_, pcm.data(), uint32_t(pcm.size())), 0u);
  EXPECT_EQ(drainBuffer(), 2);
  ASSERT_EQ(as().NoMoreData(source_), 0u);
  EXPECT_EQ(sink.log.back(), "Notify 4");  // sent at once: the data was used up
  EXPECT_EQ(source_->as.state, uint32_t{kAsFlush});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(advance().finished, 0u);
  sink.finishOnDrain = 2;
  const Step last = advance();
  EXPECT_EQ(last.finished, 2u);
  EXPECT_EQ(last.noMore, 1u);
  EXPECT_EQ(std::count(sink.log.begin(), sink.log.end(), "Drain"), 4);
  EXPECT_EQ(source_->as.state, uint32_t{kAsStopped});
  // End of input while data is still unused: the notice goes out when it runs out.
  sink.log.clear();
  sink.finishOnDrain = 1;
  ASSERT_EQ(as().Start(source_), 0u);
  ASSERT_EQ(as().SupplyData(source_, pcm.data(), kFrameBytes + 5), 0u);
  ASSERT_EQ(as().NoMoreData(source_), 0u);
  EXPECT_FALSE(sink.logged("Notify 4"));
  EXPECT_EQ(advance().noMore, 0u);
  EXPECT_EQ(advance().finished, 1u);  // no frame left: Notify(4), then a flush call
  EXPECT_EQ(sink.log[sink.log.size() - 2], "Notify 4");
}

TEST_F(BufAsTest, RepeatRequestsEventsAndControls) {
  connect();
  sink.repeatAt[1] = 1;
  sink.flagsAt[2] = kFxEventFoundEnd | kFxEventSpeechBegin;
  ASSERT_EQ(as().Start(source_), 0u);
  std::vector<uint8_t> pcm(2 * kFrameBytes);
  ASSERT_EQ(as().SupplyData(source_, pcm.data(), uint32_t(pcm.size())), 0u);
  EXPECT_EQ(advance().noMore, 0u);
  EXPECT_EQ(advance().noMore, 0u);  // the repeat call
  EXPECT_EQ(sink.log.back(), "Drain");
  const Step second = advance();
  EXPECT_EQ(second.noMore, 1u);
  EXPECT_EQ(second.event.flags, uint32_t{kFxEventSpeechBegin});  // bit 31 cleared
  // The CE 5 edition knows no timing control: there code 6 reaches no
  // consumer method (an empty entry: nothing is logged).
  const std::vector<std::pair<AsControl, std::string>> controls = {{{6, 0x00020001}, qx::kCe5 ? "" : "Timing 2 1 10"},
                                                                    {{5, 77}, "Offset 77"},
                                                                    {{3, 0}, "Notify 3"},
                                                                    {{1, 0}, "Notify 1"}};
  for (const auto& [control, logged] : controls) {
    const size_t before = sink.log.size();
    ASSERT_EQ(as().Control(source_, &control), 0u);
    if (logged.empty()) EXPECT_EQ(sink.log.size(), before);
    else EXPECT_EQ(sink.log.back(), logged);
  }
  EXPECT_TRUE(source_->as.state & kAsNoMoreData);
  const size_t calls = sink.log.size();
  const AsControl unknown = {7, 0};
  EXPECT_EQ(as().Control(source_, &unknown), 0u);
  EXPECT_EQ(sink.log.size(), calls);
}

TEST_F(BufAsTest, CallsOutOfOrderAreRefused) {
  RecordingSink other;
  ApiObject bare{};
  ASSERT_EQ(ApiObject_Con(&bare), 0u);
  EXPECT_EQ(source_->as.dataIface->Connect(source_, &bare), qx::result(0x85f02007));
  EXPECT_EQ(source_->as.sink, nullptr);
  connect();
  EXPECT_EQ(advance().result, kWrongState);
  EXPECT_EQ(as().Break(source_), kWrongState);
  EXPECT_EQ(as().NoMoreData(source_), kWrongState);
  ASSERT_EQ(as().Start(source_), 0u);
  EXPECT_EQ(source_->as.dataIface->Disconnect(source_), kWrongState);
  EXPECT_EQ(source_->as.sink, &sink.sinkIface);
  ASSERT_EQ(as().Break(source_), 0u);
  EXPECT_EQ(advance().result, kWrongState);
  EXPECT_EQ(source_->as.dataIface->Disconnect(source_), 0u);
  EXPECT_EQ(sink.log.back(), "Detach");
  EXPECT_EQ(sink.source, nullptr);
  int32_t kind = ooc::asrBase(source_).IsKindOf(source_, kTypeAudioSource);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(ooc::asrBase(source_).IsKindOf(source_, kTypeFrontEnd), 0);
}

}  // namespace
