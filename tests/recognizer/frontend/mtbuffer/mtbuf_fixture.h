/*
 * Puts one writer and one reader on the same zeroed block and wraps their interface calls in short
 * helpers. Frames go in through write(), wait in the block's slots, and reach the recording sink
 * when advance() is called. The reader has to be connected and started before the writer, and
 * teardown undoes this in reverse for whatever a test left open.
 */
#pragma once
// A shared block with a multi-thread buffer writer and reader on it, the
// reader's sink a recording sink of 25-byte frames of 12 samples.
#include <gtest/gtest.h>

#include <vector>

#include "recognizer/frontend/mtbuffer/mtbuf.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/frontend/recording_sink.h"

namespace mtbtest {

constexpr uint32_t kFrameBytes = 25, kSamples = 12, kBlockBytes = 1000;

class MtbTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    block_.assign(kBlockBytes / 4, 0);
    ASSERT_EQ(MThreadBufWriterObject_Con(&writer_, nullptr, {}, bytes(), kBlockBytes), 0u);
    ASSERT_EQ(MThreadBufReaderObject_Con(&reader_, nullptr, {}, 0, bytes(), kBlockBytes), 0u);
  }
  // Term refuses an object that is still running, connected or attached, so each is released
  // first. The result of Stop is ignored because the reader may already have ended.
  void TearDown() override {
    if (reader_.sink) r().Stop(&reader_);
    if (reader_.sink) src().Disconnect(&reader_);
    EXPECT_EQ(MThreadBufReaderObject_Term(&reader_), 0u);
    if (writer_.sourceAttached) w().DetachSource(&writer_, writer_.source);
    EXPECT_EQ(MThreadBufWriterObject_Term(&writer_), 0u);
    FrameworkTest::TearDown();
  }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(block_.data()); }
  const DataSinkMethods& w() { return writer_.sinkIface->sink; }
  const MThreadBufReaderIface& r() { return *reader_.readerIface; }
  const MThreadBufSourceIface& src() { return *reader_.sourceIface; }

  // Reader connected to the sink and started, writer started.
  void startBoth() {
    ASSERT_EQ(src().Connect(&reader_, &sink_), 0u);
    ASSERT_EQ(r().Start(&reader_), 0u);
    ASSERT_EQ(w().Start(&writer_), 0u);
  }
  static std::vector<uint8_t> frame(uint8_t n) { return std::vector<uint8_t>(kFrameBytes, n); }
  // finished is preset to 9, so the check proves that the call stored 0, even when it refuses the
  // frame.
  QxResult write(uint8_t n, FxEvent* event = nullptr) {
    const std::vector<uint8_t> f = frame(n);
    uint32_t finished = 9, repeat = 9;
    FxEvent e{};
    const QxResult res = w().ProcessData(&writer_, f.data(), kFrameBytes, &finished, event ? event : &e, &repeat);
    EXPECT_EQ(finished, 0u);
    return res;
  }
  struct Step {
    QxResult result;
    uint32_t finished, noMoreData;
    FxEvent event;
  };
  // The 9s show whether Advance really set its outputs.
  Step advance() {
    Step s{0, 9, 9, {}};
    s.result = r().Advance(&reader_, &s.event, &s.finished, &s.noMoreData);
    return s;
  }

  // Declared as words because a block that is not word-aligned is refused.
  std::vector<uint32_t> block_;  // word-aligned storage
  MThreadBufWriterObject writer_{};
  MThreadBufReaderObject reader_{};
  fetest::RecordingSink sink_{kFrameBytes, kSamples};
};

}  // namespace mtbtest
