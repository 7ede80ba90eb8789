// PCM made in the test through the whole front end: record sizes for the
// stream masks, bytes at the mean, timeouts, parameter rollback, speech
// events, and saving and restoring the adaptation state.
#include <cmath>
#include <cstring>

#include "recognizer/framework/binblock.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/frontend/fxobject/fx_fixture.h"
#include "tools/fixtures/langdata_writer.h"

namespace {

using fxtest::FxTest;
using fxtest::Recorder;

// 12 milliseconds at 16000 samples per second, the frame length the front end reports in
// QueriesAndTiming.
constexpr uint32_t kSamples = 192;

class FxRunTest : public FxTest {
 protected:
  // A front end over the data with a recorder connected directly.
  void build(const fixtures::FrontEndData& data = withFeatureChunks()) {
    ASSERT_EQ(construct(language(data)), 0u);
    ASSERT_EQ(fx_->sourceIface->Connect(fx_, &recorder), 0u);
  }
  // All pairs go into one SetParams call, which matters because they are accepted or refused
  // together.
  QxResult set(std::vector<FxParam> pairs) { return fx()->SetParams(fx_, pairs.data(), uint32_t(pairs.size())); }
  uint32_t get(uint32_t id) {
    // The odd starting value shows up in the comparison if GetParams leaves the value unwritten.
    FxParam p{id, 0xDEAD};
    EXPECT_EQ(fx()->GetParams(fx_, &p, 1), 0u);
    return p.value;
  }
  // One frame: a tone of the amplitude over a little noise.
  std::vector<int16_t> audio(double amplitude) {
    std::vector<int16_t> f(kSamples);
    for (int16_t& v : f) {
      // A fixed generator makes the same noise in each run. The upper 16 bits modulo 61, less 30,
      // give -30 to 30, so audio(0) is quiet noise and not digital silence.
      noise_ = noise_ * 1103515245u + 12345u;
      const double n = double(int32_t(noise_ >> 16) % 61 - 30);
      // t_ runs on from frame to frame, so the 700 Hz tone has no jump in phase at a frame
      // boundary.
      v = int16_t(amplitude * std::sin(6.283185307 * 700.0 * t_++ / 16000.0) + n);
    }
    return f;
  }
  // Feeds one frame; answers the finished code, keeps the event.
  uint32_t feed(const std::vector<int16_t>& frame) {
    uint32_t finished = 0, more = 0;
    FxEvent e{};
    EXPECT_EQ(sink()->ProcessData(fx_, frame.data(), uint32_t(2 * frame.size()), &finished, &e, &more), 0u);
    // Frames without an event leave no entry, so positions in events give the order of events, not
    // frame numbers.
    if (e.flags) events.push_back(e.flags);
    more_ = more;
    return finished;
  }
  // Calls without audio while the front end asks for them.
  uint32_t drain() {
    uint32_t finished = 0;
    // more_ comes from the last feed or from the test itself. The limit of 1000 calls turns a
    // front end that never finishes into a failed check instead of an endless loop.
    for (int i = 0; i < 1000 && more_ && !finished; ++i) {
      uint32_t more = 0;
      FxEvent e{};
      EXPECT_EQ(sink()->ProcessData(fx_, nullptr, 0, &finished, &e, &more), 0u);
      if (e.flags) events.push_back(e.flags);
      more_ = more;
    }
    return finished;
  }
  std::vector<uint8_t> save() {
    // The first call, without a buffer, only asks for the size; the second fills a buffer of that
    // size.
    uint32_t bytes = 0;
    EXPECT_EQ(fx()->SaveState(fx_, nullptr, &bytes), 0u);
    std::vector<uint8_t> image(bytes);
    EXPECT_EQ(fx()->SaveState(fx_, image.data(), &bytes), 0u);
    return image;
  }

  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint32_t> events;
  Recorder recorder{false, &log, &records};
  uint32_t noise_ = 1, t_ = 0, more_ = 0;
};

TEST_F(FxRunTest, AnotherSampleRateOrNotLanguageData) {
  // A plain member copy, so that the fields can be changed while lng_ stays the one object to
  // delete. The data is written for 8000 while rateCode is set to 16.
  LngObject copy = *language(withFeatureChunks(), 8000);
  copy.rateCode = 16;
  EXPECT_EQ(construct(&copy), 0x85f0368bu);
  // The refused object still has to be deleted, since the next construct() overwrites fx_.
  EXPECT_EQ(HeapObject__Delete(fx_), 0u);
  const std::vector<uint8_t> other = fixtures::writeBlock(17, {});
  copy.frontEndData = other.data();
  copy.frontEndSize = uint32_t(other.size());
  EXPECT_EQ(construct(&copy), 0x85f0351au);
}

TEST_F(FxRunTest, RecordSizesOfTheStreamMasks) {
  build();
  EXPECT_EQ(get(kFxStreamMask), 10u);
  // The stored size must match a real image, here and after each change of the mask below.
  EXPECT_EQ(fx_->stateImageBytes, save().size());
  struct Case {
    uint32_t mask;
    size_t bytes;
  } cases[] = {{10, 25}, {2, 24}, {4, 39}, {8, 1}, {16, 78}, {32, 4}, {64, 26}, {126, 172}};
  // Each mask bit adds a part of fixed size: 10 is 2 + 8, so 24 + 1 = 25 bytes, and 126 has all
  // six parts, 24 + 39 + 1 + 78 + 4 + 26 = 172. The 78 bytes are 39 values of 16 bits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    ASSERT_EQ(set({{kFxStreamMask, c.mask}}), 0u);
    EXPECT_EQ(fx_->stateImageBytes, save().size());
    records.clear();
    ASSERT_EQ(sink()->Start(fx_), 0u);
    for (int f = 0; f < 20; ++f) feed(audio(3000));
    ASSERT_EQ(sink()->Stop(fx_), 0u);
    ASSERT_FALSE(records.empty());
    for (const auto& r : records) EXPECT_EQ(r.size(), c.bytes);
  }
  // The optional stream needs the language data's front-end option.
  EXPECT_EQ(set({{kFxStreamMask, 11}}), qx::result(0x85f02100));
  // The refused mask changes nothing; 126 is from the last case of the loop.
  EXPECT_EQ(get(kFxStreamMask), 126u);
}

TEST_F(FxRunTest, TheFrontEndOptionAddsTheOptionalStreamFirst) {
  fixtures::FrontEndData data = withFeatureChunks();
  data.option = 1;
  build(data);
  EXPECT_EQ(get(kFxStreamMask), 11u);
  // Bit 1 adds two bytes to the sizes of the test above: 25 + 2 = 27 and 172 + 2 = 174.
  for (const auto& [mask, bytes] : {std::pair<uint32_t, size_t>{11, 27}, {127, 174}, {1, 2}}) {
    SCOPED_TRACE(mask);
    ASSERT_EQ(set({{kFxStreamMask, mask}}), 0u);
    records.clear();
    ASSERT_EQ(sink()->Start(fx_), 0u);
    for (int f = 0; f < 30; ++f) feed(audio(3000));
    ASSERT_EQ(sink()->Stop(fx_), 0u);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().size(), bytes);
  }
}

TEST_F(FxRunTest, WithoutTheFeatureChunksOnlyTheOtherStreams) {
  build(fixtures::FrontEndData{});
  ASSERT_EQ(sink()->Start(fx_), 0u);
  for (int f = 0; f < 20; ++f) feed(audio(3000));
  ASSERT_EQ(sink()->Stop(fx_), 0u);
  EXPECT_TRUE(records.empty());  // no projection, no normalisation
  // These three streams do not depend on the feature chunks, and their sizes add up to 105 bytes.
  ASSERT_EQ(set({{kFxStreamMask, 8 | 16 | 64}}), 0u);
  ASSERT_EQ(sink()->Start(fx_), 0u);
  for (int f = 0; f < 20; ++f) feed(audio(3000));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().size(), 1u + 78 + 26);
}

TEST_F(FxRunTest, FeaturesAtThePriorMeanGive127) {
  // The dynamic features of silence, as the front end computes them...
  build();
  ASSERT_EQ(set({{kFxStreamMask, 16}}), 0u);
  ASSERT_EQ(sink()->Start(fx_), 0u);
  for (int f = 0; f < 40; ++f) feed(std::vector<int16_t>(kSamples, 0));
  ASSERT_FALSE(records.empty());
  // Mask 16 gives 78 bytes per record, which are read here as 39 values of 16 bits.
  std::vector<int16_t> silence(39);
  std::memcpy(silence.data(), records.back().data(), 78);
  ASSERT_EQ(sink()->Stop(fx_), 0u);
  EXPECT_EQ(HeapObject__Delete(fx_), 0u);
  // ...are the priors' means of a second front end: it gives 127 for each.
  fixtures::FrontEndData data = withFeatureChunks();
  for (size_t d = 0; d < 39; ++d) {
    data.priors->means[d] = silence[d];
    // The second moment is the mean square, so the variance is what remains after taking off the
    // squared mean: 10000, a deviation of 100. A mean of -20 gives 400 + 10000. The added part
    // keeps the variance above zero even where the mean is 0.
    data.priors->secondMoments[d] = uint32_t(silence[d] * silence[d]) + 10000;
  }
  build(data);
  ASSERT_EQ(set({{kFxStreamMask, 4}}), 0u);
  records.clear();
  ASSERT_EQ(sink()->Start(fx_), 0u);
  // The same number of silent frames as in the first run, so that the last records of both are
  // taken at the same point.
  for (int f = 0; f < 40; ++f) feed(std::vector<int16_t>(kSamples, 0));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back(), std::vector<uint8_t>(39, 127));
}

TEST_F(FxRunTest, SpeechTimeoutFiresOnThe102ndFrame) {
  build();
  ASSERT_EQ(set({{kFxTimeoutSpeech, 1200}}), 0u);
  ASSERT_EQ(sink()->Start(fx_), 0u);
  EXPECT_EQ(log.back(), "Notify 0");  // BOSEnable 0: speech from the first frame
  uint32_t frame = 0, finished = 0;
  // The limit of 200 frames makes a timeout that does not come a failed check and not a hang.
  while (frame < 200 && !finished) {
    ++frame;
    finished = feed(audio(3000));
  }
  EXPECT_EQ(finished, 3u);
  // 1200 ms are 100 frames of 12 ms, and the graph holds back two frames before its results come
  // out.
  EXPECT_EQ(frame, 102u);
  EXPECT_EQ(log.back(), "Stop");
  EXPECT_EQ(fx_->state, uint32_t{kFxStopped});
}

TEST_F(FxRunTest, ParametersRollBack) {
  build();
  EXPECT_EQ(get(kFxSensitivity), 50u);
  EXPECT_EQ(get(kFxMaxJumpBack), 150u);
  EXPECT_EQ(get(kFxAbsoluteThreshold), uint32_t(-6000));
  // There is no parameter 16. The first pair is valid by itself, yet it is undone with the second.
  EXPECT_EQ(set({{kFxSensitivity, 70}, {16, 1}}), 0x85f03521u);
  EXPECT_EQ(get(kFxSensitivity), 50u);
  FxParam beyond[2] = {{kFxSensitivity, 0}, {16, 0}};
  EXPECT_EQ(fx()->GetParams(fx_, beyond, 2), 0x85f03521u);
  EXPECT_EQ(beyond[0].value, 50u);  // earlier pairs stay filled
  // Begin-of-speech detection with jump-back needs the jump-back buffer.
  EXPECT_EQ(set({{kFxSensitivity, 70}, {kFxBOSEnable, 1}}), 0x85f03417u);
  EXPECT_EQ(get(kFxBOSEnable), 0u);
  EXPECT_EQ(get(kFxSensitivity), 50u);
  // Begin detection comes first in the list, while the jump-back is still 150, and the call
  // succeeds: the combination is judged after all pairs are in place.
  EXPECT_EQ(set({{kFxBOSEnable, 1}, {kFxMaxJumpBack, 0}}), 0u);
  EXPECT_EQ(get(kFxBOSEnable), 1u);
  // While running only the timeouts change.
  ASSERT_EQ(sink()->Start(fx_), 0u);
  EXPECT_EQ(set({{kFxSensitivity, 70}}), qx::result(0x85f02100));
  EXPECT_EQ(get(kFxSensitivity), 50u);
  EXPECT_EQ(set({{kFxTimeoutSilence, 1200}}), 0u);
  // 1200 ms / 12 ms = 100 frames. Zero, below, does not mean zero frames but the largest count, so
  // that the timeout is out of reach.
  EXPECT_EQ(fx_->silenceTimeoutFrames, 100u);
  EXPECT_EQ(set({{kFxTimeoutSilence, 0}}), 0u);
  EXPECT_EQ(fx_->silenceTimeoutFrames, 0xFFFFFFFFu);
}

TEST_F(FxRunTest, SpeechBeginAndEndWithADirectSink) {
  build();
  ASSERT_EQ(set({{kFxBOSEnable, 1}, {kFxMaxJumpBack, 0}, {kFxTrailingSilenceDetectionMode, 1}}), 0u);
  recorder.finishOnDrain = 2;
  ASSERT_EQ(sink()->Start(fx_), 0u);
  uint32_t finished = 0;
  // Quiet, tone and quiet again, for the begin and then the end of speech. The last loop also
  // stops when the front end leaves the running state, because after the end of speech it wants
  // drain calls and no more audio.
  for (int f = 0; f < 120 && !finished; ++f) finished = feed(audio(0));
  for (int f = 0; f < 100 && !finished; ++f) finished = feed(audio(8000));
  for (int f = 0; f < 200 && !finished && fx_->state == kFxRunning; ++f) finished = feed(audio(0));
  if (!finished) finished = drain();
  EXPECT_EQ(finished, 2u);  // the consumer's own finished code
  // A flag that was not found gives events.size(), which is why both positions are checked against
  // the size before they are compared. The whole value must equal the flag, so an event with two
  // flags would not count.
  const auto at = [&](uint32_t flag) { return std::find(events.begin(), events.end(), flag) - events.begin(); };
  ASSERT_LT(size_t(at(kFxEventSpeechBegin)), events.size());
  ASSERT_LT(size_t(at(kFxEventSpeechEnd)), events.size());
  EXPECT_LT(at(kFxEventSpeechBegin), at(kFxEventSpeechEnd));
  const auto logged = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
  ASSERT_LT(size_t(logged("Notify 0")), log.size());
  ASSERT_LT(size_t(logged("Notify 1")), log.size());
  EXPECT_LT(logged("Notify 0"), logged("Notify 1"));
  EXPECT_EQ(fx_->state, uint32_t{kFxStopped});
}

TEST_F(FxRunTest, TheJumpbackBufferRewindsToTheFirstFrameOfSpeech) {
  ASSERT_EQ(construct(language()), 0u);
  // This consumer lives only in the test body, whereas the front end is deleted later, in
  // TearDown. The Disconnect at the end therefore has to come before the test returns.
  Recorder buffer{true, &log, &records};
  EXPECT_EQ(fx_->jumpbackIface->Connect(fx_, &recorder), qx::result(0x85f02007));  // no JumpbackBuf
  ASSERT_EQ(fx_->jumpbackIface->Connect(fx_, &buffer), 0u);
  ASSERT_EQ(set({{kFxBOSEnable, 1}, {kFxTrailingSilenceDetectionMode, 1}}), 0u);
  ASSERT_EQ(sink()->Start(fx_), 0u);
  // The buffer is told its capacity during Start, before any frame reaches it.
  EXPECT_EQ(log[1], "Capacity");
  EXPECT_GT(buffer.capacity, 0u);
  EXPECT_EQ(sink()->SetFrameOffset(fx_, 1000), 0u);
  for (int f = 0; f < 120; ++f) feed(audio(0));
  for (int f = 0; f < 60; ++f) feed(audio(8000));
  const auto begin = std::find(log.begin(), log.end(), "Notify 0");
  ASSERT_NE(begin, log.end());
  // The rewind must be the very next call after the notification. 180 frames from offset 1000 put
  // its target between 1000 and 1179; the check of the prefix leaves the exact onset of speech
  // open.
  ASSERT_NE(begin + 1, log.end());
  // The rewind goes to the first frame of speech, counted from the offset.
  EXPECT_EQ((begin + 1)->rfind("JumpBack 1", 0), 0u) << *(begin + 1);
  EXPECT_EQ(fx_->jumpbackIface->Disconnect(fx_), 0u);
  EXPECT_EQ(log.back(), "Detach");
}

TEST_F(FxRunTest, EndOfDataDrainsTheGraphAndTheConsumer) {
  build();
  EXPECT_EQ(sink()->Notify(fx_, kFxNotifyEndOfData), 0x85f03684u);  // not running
  EXPECT_EQ(sink()->SetFrameOffset(fx_, 5), qx::result(0x85f02011));
  ASSERT_EQ(sink()->Start(fx_), 0u);
  EXPECT_EQ(sink()->SetFrameOffset(fx_, 5), 0u);
  for (int f = 0; f < 10; ++f) feed(audio(3000));
  // The front end takes the end of data from its source, but not the end of speech.
  EXPECT_EQ(sink()->Notify(fx_, kFxNotifySpeechEnd), qx::result(0x85f02100));
  ASSERT_EQ(sink()->Notify(fx_, kFxNotifyEndOfData), 0u);
  EXPECT_EQ(sink()->Notify(fx_, kFxNotifyEndOfData), 0u);  // already draining: nothing
  EXPECT_EQ(fx_->state, uint32_t{kFxDraining});
  recorder.finishOnDrain = 4;
  // The notification has no output for "more", so the test sets the flag itself to let drain()
  // begin.
  more_ = 1;
  EXPECT_EQ(drain(), 4u);
  // The code with which the consumer finished is also sent back to it as a notification before the
  // front end stops.
  EXPECT_NE(std::find(log.begin(), log.end(), "Notify 4"), log.end());
  EXPECT_EQ(fx_->state, uint32_t{kFxStopped});
}

TEST_F(FxRunTest, SilenceTimeoutWaitsForSpeech) {
  // Without a consumer the front end still runs, and the finished code reaches the caller
  // directly.
  ASSERT_EQ(construct(language()), 0u);  // no consumer
  ASSERT_EQ(set({{kFxBOSEnable, 1}, {kFxTimeoutSilence, 1200}}), 0u);
  ASSERT_EQ(sink()->Start(fx_), 0u);
  uint32_t frame = 0, finished = 0;
  while (frame < 200 && !finished) {
    ++frame;
    finished = feed(audio(0));
  }
  EXPECT_EQ(finished, 3u);
  // The same sum as for the speech timeout: 100 frames of 12 ms and two of delay.
  EXPECT_EQ(frame, 102u);
}

TEST_F(FxRunTest, QueriesAndTiming) {
  build();
#if !QX_EDITION_CE5  // the CE 5 front end has no GetLanguageTag
  EXPECT_STREQ(reinterpret_cast<const char*>(fx()->GetLanguageTag(fx_)), "ENU front end");
#endif
  EXPECT_EQ(fx_->frameMilliseconds, 12u);
  uint32_t bytes = 0, samples = 0;
  EXPECT_EQ(sink()->GetFrameFormat(fx_, &bytes, &samples), 0u);
  EXPECT_EQ(bytes, 384u);
  EXPECT_EQ(samples, 192u);
#if !QX_EDITION_CE5  // nor the consumers SetTiming
  EXPECT_EQ(sink()->SetTiming(fx_, 2, 1, 7), 0u);
  EXPECT_EQ(log.back(), "Timing");
#endif
  uint32_t status = 0;
  EXPECT_EQ(fx()->GetSignalStatus(fx_, &status), 0u);
  // The value before the first frame has been processed.
  EXPECT_EQ(status, 0xFFFFFFFFu);
  ASSERT_EQ(sink()->Start(fx_), 0u);
  for (int f = 0; f < 30; ++f) feed(audio(8000));
  int32_t loud = 0, noise = 0;
  EXPECT_EQ(fx()->GetLevel(fx_, &loud), 0u);
  EXPECT_GT(loud, -7200);
  EXPECT_EQ(fx()->GetNoiseLevel(fx_, &noise), 0u);
  EXPECT_EQ(fx()->Reset(fx_), qx::result(0x85f02100));  // only while not running
  ASSERT_EQ(sink()->Stop(fx_), 0u);
  EXPECT_EQ(fx()->Reset(fx_), 0u);
  EXPECT_EQ(fx_->state, uint32_t{kFxStopped});
}

TEST_F(FxRunTest, SaveAndRestore) {
  build();
  ASSERT_EQ(sink()->Start(fx_), 0u);
  for (int f = 0; f < 50; ++f) feed(audio(3000));
  EXPECT_EQ(fx()->RestoreState(fx_, nullptr, 0), qx::result(0x85f02100));  // not while running
  uint32_t bytes = 0;
  // While running, even the question for the size is refused.
  EXPECT_EQ(fx()->SaveState(fx_, nullptr, &bytes), qx::result(0x85f02100));
  ASSERT_EQ(sink()->Stop(fx_), 0u);
  std::vector<uint8_t> image = save();
  ASSERT_EQ(image.size(), fx_->stateImageBytes);
  // One byte less than needed is refused; the buffer is not filled in part and reported as a
  // success.
  bytes = uint32_t(image.size() - 1);
  EXPECT_EQ(fx()->SaveState(fx_, image.data(), &bytes), qx::result(0x85f02009));
  image = save();
  EXPECT_EQ(fx()->RestoreState(fx_, image.data(), uint32_t(image.size())), 0u);
  // Saving right after restoring must give the same bytes, so nothing is lost or changed on the
  // way.
  EXPECT_EQ(save(), image);
  EXPECT_EQ(fx()->RestoreState(fx_, nullptr, 0), 0u);

  std::vector<uint8_t> longer = image;
  longer.push_back(0);
  EXPECT_EQ(fx()->RestoreState(fx_, longer.data(), uint32_t(longer.size())), 0x85f03648u);
  // A well-formed block of another kind gets its own code, different from the one for a state
  // image of the wrong length.
  EXPECT_EQ(fx()->RestoreState(fx_, block_.data(), uint32_t(block_.size())), 0x85f03520u);
  // The state's format version: a later minor version is refused, a later
  // patch level is read.
  const std::pair<uint32_t, QxResult> versions[] = {{0x10100, 0x85f03648}, {0x20000, 0x85f03648}, {0x10007, 0}};
  for (const auto& [version, expected] : versions) {
    std::vector<uint8_t> other = image;
    std::memcpy(other.data() + 4, &version, sizeof version);
    EXPECT_EQ(fx()->RestoreState(fx_, other.data(), uint32_t(other.size())), expected) << version;
  }
  // A record of another module, and another sample rate.
  const auto patched = [&](uint32_t chunk, uint32_t at, uint16_t value) {
    // Each call changes a new copy, so only one field is wrong at a time. The payload pointer
    // leads into that copy, and writing through it alters the image itself.
    std::vector<uint8_t> bad = image;
    BinBlockReader reader;
    EXPECT_EQ(BinBlockReader_Con(&reader, bad.data(), bad.size()), 0u);
    void* payload = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(BinBlockReader_FindChunk(&reader, chunk, &payload, &size), 0u);
    BinBlockReader_Term(&reader);
    std::memcpy(static_cast<uint8_t*>(payload) + at, &value, sizeof value);
    return fx()->RestoreState(fx_, bad.data(), uint32_t(bad.size()));
  };
  // Offset 4 is the second word of a record, after the tag: the id of the module that saved it.
  EXPECT_EQ(patched(512, 4, 99), 0x85f03648u);
  EXPECT_EQ(patched(1024, 0, 8000), 0x85f03515u);

  // The image of a front end of another language (a tag of the same length).
  FxObject* first = fx_;
  LngObject* firstLanguage = lng_;
  // Moving the vector keeps its memory in place, so the pointer held by the first language object
  // stays valid. The members are cleared next because language() would otherwise delete the object
  // that the first front end still uses.
  std::vector<uint8_t> firstBlock = std::move(block_);  // the first language object reads it
  fx_ = nullptr;
  lng_ = nullptr;
  ASSERT_EQ(construct(language(withFeatureChunks(), 16000, "DEU front end")), 0u);
  const std::vector<uint8_t> other = save();
  EXPECT_EQ(HeapObject__Delete(fx_), 0u);
  fx_ = first;
  // Tags of equal length give images of equal size, so the refusal comes from the tag and not from
  // the length.
  EXPECT_EQ(fx()->RestoreState(fx_, other.data(), uint32_t(other.size())), 0x85f0345bu);
  // The second language object goes before block_, which it reads, is replaced. With the first set
  // back in the members, TearDown deletes that pair as usual.
  EXPECT_EQ(HeapObject__Delete(lng_), 0u);
  lng_ = firstLanguage;
  block_ = std::move(firstBlock);
}

}  // namespace
