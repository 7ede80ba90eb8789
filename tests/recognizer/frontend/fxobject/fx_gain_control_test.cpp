// Automatic gain control through the whole front end: the level module
// follows every frame while gain control is on, whether or not the
// end-pointer (the reader of its output) listens.
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/level/fe_level.h"
#include "tests/recognizer/frontend/fe_signals.h"
#include "tests/recognizer/frontend/fxobject/fx_fixture.h"

namespace {

using fxtest::FxTest;
using fxtest::Recorder;

class FxGainControlTest : public FxTest {
 protected:
  // Three loud utterances with pauses, after a quiet start; answers the
  // level events the front end handed out.
  int utterances() {
    int levelEvents = 0;
    const auto frame = [&](const std::vector<int16_t>& f) {
      uint32_t finished = 0, more = 0;
      FxEvent e{};
      EXPECT_EQ(sink()->ProcessData(fx_, f.data(), uint32_t(2 * f.size()), &finished, &e, &more), 0u);
      levelEvents += (e.flags & kFxEventLevel) != 0;
      ++frames;
    };
    for (int i = 0; i < 40; ++i) frame(signal.noise(30));
    for (int u = 0; u < 3; ++u) {
      for (int i = 0; i < 120; ++i) frame(signal.voiced(120, 20000, 30));
      for (int i = 0; i < 120; ++i) frame(signal.noise(30));
    }
    return levelEvents;
  }
  const FeLevel* level() { return reinterpret_cast<const FeLevel*>(tos_GetModule(&fx_->graph, kFeLevel)); }

  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> records;
  Recorder recorder{false, &log, &records};
  fetest::Signal signal;
  uint32_t frames = 0;
};

TEST_F(FxGainControlTest, TheLevelModuleRunsOnEveryFrameWhileGainControlIsOn) {
  const struct {
    const char* name;
    uint32_t bos;
  } cases[] = {{"speech from the first frame", 0}, {"begin and end detection", 1}};
  for (const auto& c : cases) {
    if (fx_) {
      EXPECT_EQ(HeapObject__Delete(fx_), 0u);
      fx_ = nullptr;
    }
    frames = 0;
    ASSERT_EQ(construct(language()), 0u);
    ASSERT_EQ(fx_->sourceIface->Connect(fx_, &recorder), 0u);
    const FxParam p[] = {{kFxAutomaticGainControl, 20000}, {kFxBOSEnable, c.bos}, {kFxMaxJumpBack, 0}};
    ASSERT_EQ(fx()->SetParams(fx_, p, 3), 0u);
    ASSERT_EQ(sink()->Start(fx_), 0u);
    const int events = utterances();
    // The graph's two frames of delay before the energy reaches the module.
    EXPECT_GE(level()->frames + 3, frames) << c.name;
    EXPECT_GT(events, 0) << c.name;  // loud speech: a gain proposal
  }
}

}  // namespace
