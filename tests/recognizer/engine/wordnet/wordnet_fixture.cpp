// The word-network decoder test graph: its language data and the helpers.
#include "tests/recognizer/engine/wordnet/wordnet_fixture.h"

namespace wntest {

// The path is copied into candidates_ before accept_ decides, so refused candidates are recorded
// too, in the order offered.
bool DecoderTest::onCandidate(TosArg candidate) {
  const auto* first = reinterpret_cast<const PathItem*>(candidate);
  candidates_.push_back(itemsOf(first));
  return accept_(first);
}

fixtures::LangDataDesc DecoderTest::langData() {
  std::vector<std::vector<fixtures::Component>> mixtures;
  // One single-component mixture per mean keeps the mixture index equal to the state number:
  // kMeans[3] is 120, the mean of kB.
  for (uint8_t m : kMeans) mixtures.push_back({sctest::mean(m)});
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU test");
  d.acoustic = sctest::model(kScorerKindFullMixture, mixtures);
  d.garbageSwitch = 2;
  return d;
}

void DecoderTest::SetUp() {
  DecoderGraphTest::SetUp();
  setUpLangData(langData());
}

void DecoderTest::hookUp(const WordNetwork* net, uint32_t maxNBest, uint32_t trailingMs, bool trailing) {
  DecoderGraphTest::hookUp(reinterpret_cast<TosArg>(net), [&](DecoderConfig& c) {
    c.maxNBest = maxNBest;
    c.trailingSilenceMode = trailing;
    c.minTrailingSilence = trailingMs;
  });
}

void DecoderTest::feed(const std::vector<uint8_t>& frames) {
  for (uint8_t x : frames) frame(0, &x);
}

// The loop runs over states, so frames must hold at least as many entries and surplus frames do
// not count. SetFrame comes before ScoreState because the score is that of the frame set last.
int32_t DecoderTest::oracle(const std::vector<uint8_t>& frames, const std::vector<uint16_t>& states) {
  int16_t* cache = asrspill_ScorerScoreCache(scorer(), nullptr);
  int32_t total = 0;
  for (size_t f = 0; f < states.size(); ++f) {
    asrspill_ScorerSetFrame(scorer(), cache, &frames[f], 0, 0, uint32_t(f));
    total += asrspill_ScoreState(scorer(), states[f]);
  }
  return total;
}

// The runs {{kSil, 2}, {kA, 1}} give the bytes 10, 10, 60; alignment() turns the same runs into
// the states 1, 1, 2, so the two line up frame by frame for oracle().
std::vector<uint8_t> DecoderTest::stream(std::initializer_list<std::pair<uint16_t, int>> runs) {
  std::vector<uint8_t> out;
  for (auto [state, n] : runs) out.insert(out.end(), size_t(n), kMeans[state]);
  return out;
}

std::vector<uint16_t> DecoderTest::alignment(std::initializer_list<std::pair<uint16_t, int>> runs) {
  std::vector<uint16_t> out;
  for (auto [state, n] : runs) out.insert(out.end(), size_t(n), state);
  return out;
}

// Gives the earliest result event, or null when there is none; a test that wants a later result
// clears events_ first.
const Decoder2Result* DecoderTest::result() const {
  for (const Event& e : events_)
    if (e.event == kDecoderEventResult) return reinterpret_cast<const Decoder2Result*>(e.data);
  return nullptr;
}

std::vector<std::pair<int32_t, uint32_t>> itemsOf(const PathItem* first) {
  std::vector<std::pair<int32_t, uint32_t>> out;
  for (const PathItem* i = first; i; i = i->next) out.push_back({i->element, i->endFrame});
  return out;
}

}  // namespace wntest
