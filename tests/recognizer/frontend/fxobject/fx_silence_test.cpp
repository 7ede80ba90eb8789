// The end of speech through the whole front end around digital silence and
// steps of the background: streams of zeros (as padded recordings and
// muted inputs give), speech-like sound, and noise at given levels.
#include <algorithm>

#include "tests/recognizer/frontend/fe_signals.h"
#include "tests/recognizer/frontend/fxobject/fx_fixture.h"

namespace {

using fxtest::FxTest;
using fxtest::Recorder;

class FxSilenceTest : public FxTest {
 protected:
  // A front end with begin and end detection, ending the utterance itself,
  // a recorder connected directly.
  void build(std::vector<FxParam> extra = {}) {
    if (fx_) {
      EXPECT_EQ(HeapObject__Delete(fx_), 0u);
      fx_ = nullptr;
    }
    log.clear();
    records.clear();
    finished = 0;
    began = false;
    signal = fetest::Signal{};
    ASSERT_EQ(construct(language()), 0u);
    ASSERT_EQ(fx_->sourceIface->Connect(fx_, &recorder), 0u);
    std::vector<FxParam> p = {{kFxBOSEnable, 1}, {kFxMaxJumpBack, 0}, {kFxTrailingSilenceDetectionMode, 1}};
    p.insert(p.end(), extra.begin(), extra.end());
    ASSERT_EQ(fx()->SetParams(fx_, p.data(), uint32_t(p.size())), 0u);
    ASSERT_EQ(sink()->Start(fx_), 0u);
  }
  // One segment of the stream: frames of a kind; a noise amplitude of 0
  // is digital silence.
  struct Segment {
    int frames;
    double voice;  // peak of the voiced sound, 0 for none
    double noise;  // peak of the uniform noise
  };
  // Feeds the segments until a finished code; answers the frame of the
  // first speech-end event (-1 when none came) and keeps the finished code.
  int run(const std::vector<Segment>& stream) {
    int frame = 0, end = -1;
    for (const Segment& s : stream) {
      for (int i = 0; i < s.frames && !finished; ++i, ++frame) {
        const std::vector<int16_t> f = s.voice > 0 ? signal.voiced(120, s.voice, s.noise) : signal.noise(s.noise);
        uint32_t more = 0;
        FxEvent e{};
        EXPECT_EQ(sink()->ProcessData(fx_, f.data(), uint32_t(2 * f.size()), &finished, &e, &more), 0u);
        if ((e.flags & kFxEventSpeechEnd) && end < 0) end = frame;
        if (e.flags & kFxEventSpeechBegin) began = true;
      }
    }
    return end;
  }

  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> records;
  Recorder recorder{false, &log, &records};
  fetest::Signal signal;
  uint32_t finished = 0;
  bool began = false;
};

// Frames of 12 ms: 25 are 0.3 s, 667 about 8 s.
TEST_F(FxSilenceTest, SpeechBesideDigitalSilenceEnds) {
  const struct {
    const char* name;
    std::vector<Segment> stream;
    int speechEnd;  // the frame after the last of speech
  } cases[] = {
      // Padded speech: zeros, speech, zeros (the example files). The high
      // pass held its last output for ever, so the spectrum never came
      // down to the noise estimate made of the first zeros.
      {"padded", {{25, 0, 0}, {80, 6000, 0}, {667, 0, 0}}, 105},
      // A pause of digital silence between two words.
      {"pause", {{25, 0, 0}, {40, 6000, 0}, {10, 0, 0}, {40, 6000, 0}, {667, 0, 0}}, 115},
      // A stream that starts silent and goes on in a quiet background after
      // the speech: the estimate leaves the floor of the zeros at the first
      // sound (to about 27 dB below it) and follows the background down.
      {"background after", {{25, 0, 0}, {80, 6000, 10}, {667, 0, 10}}, 105},
      // Speech in a background that falls silent after it.
      {"muted after", {{40, 0, 30}, {80, 6000, 30}, {667, 0, 0}}, 120},
  };
  for (const auto& c : cases) {
    build();
    const int end = run(c.stream);
    EXPECT_TRUE(began) << c.name;
    // After the trailing silence of 700 ms (58 frames) and the end-pointer's own lag.
    EXPECT_GE(end, c.speechEnd + 58) << c.name;
    EXPECT_LT(end, c.speechEnd + 100) << c.name;
    EXPECT_EQ(finished, 0u) << c.name;  // no timeout was set; the consumer decides the rest
  }
}

// A background that rises by 20 dB during speech is not taken for noise
// (the estimate follows rises of a few dB only), nor one that begins long
// before the speech after digital silence (a rise from the zeros' floor):
// the end-pointer goes on hearing speech, and the speech timeout ends the
// utterance.
TEST_F(FxSilenceTest, ABackgroundStepEndsByTheSpeechTimeout) {
  const struct {
    const char* name;
    std::vector<Segment> stream;
  } cases[] = {
      {"rise of 20 dB", {{40, 0, 30}, {80, 6000, 30}, {1000, 0, 300}}},
      {"background before", {{25, 0, 0}, {300, 0, 30}, {80, 6000, 30}, {1000, 0, 30}}},
  };
  for (const auto& c : cases) {
    build({{kFxTimeoutSpeech, 6000}});  // 500 frames
    EXPECT_EQ(run(c.stream), -1) << c.name;
    EXPECT_TRUE(began) << c.name;
    EXPECT_EQ(finished, 3u) << c.name;
  }
}

}  // namespace
