// The recognizer object behind the factory's front end: tones heard as the
// grammar's words, through the result objects.
#include "tests/recognizer/api/api_fixture.h"

namespace qtest {
namespace {

using decodetest::kAlpha;
using decodetest::kBravo;
using decodetest::kSilence;

class RecRecognize : public ApiTest {};

TEST_F(RecRecognize, HearsAWordListAndALoop) {
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  const void* loopGrammar = grammar(u"loop");
  ASSERT_EQ(defineLoop(loopGrammar), 0u);
  struct Case {
    const void* grammar;
    std::vector<decodetest::Stretch> audio;
    std::string words;
  };
  // The word list hears one word between silences; the loop also takes words that follow each
  // other without a pause, and joins them with single spaces.
  const std::vector<Case> cases = {
      {g, {{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.0}}, "alpha"},
      {g, {{kSilence, 0.3}, {kBravo, 0.5}, {kSilence, 1.0}}, "bravo"},
      {loopGrammar, {{kSilence, 0.5}, {kAlpha, 0.5}, {kBravo, 0.5}, {kSilence, 1.0}}, "alpha bravo"},
      {loopGrammar,
       {{kSilence, 0.5}, {kAlpha, 0.4}, {kBravo, 0.4}, {kAlpha, 0.4}, {kBravo, 0.4}, {kSilence, 1.0}},
       "alpha bravo alpha bravo"},
  };
  for (const Case& c : cases) {
    // Each case gets a recognizer and context of its own, so nothing heard in one carries over to
    // the next.
    RecGrmObject* r = recognizer();
    const void* x = context({c.grammar});
    listen(r, x);
    FrontEnd* fe = frontEnd(r);
    const Hearing h = hear(fe, tones(c.audio));
    ASSERT_EQ(h.status, 0u);
    // Outside hold mode the utterance ends the run, so the finished code is 1.
    EXPECT_EQ(h.finished, 1u);
    void* res = result(r);
    uint32_t confidence = 0;
    EXPECT_EQ(words(res, 0, &confidence), c.words);
    // The confidence depends on the audio, so only its upper bound is checked.
    EXPECT_LE(confidence, 10000u);
  }
}

}  // namespace
}  // namespace qtest
