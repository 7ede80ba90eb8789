// The stream loop over the tone language, whose models fit the audio the
// test makes: RecognizeStream run by the host on its stream thread, with
// the events, the recognition and its phrase where the tones are.
#include <gtest/gtest.h>

#include "platform/plat_event.h"
#include "tests/sapi/recognizer/engine/sr_engine_fixture.h"
#include "tests/tools/decode/command/tone_audio.h"

namespace {

using decodetest::kAlpha;
using decodetest::kBravo;
using decodetest::kSilence;
using sapi::host::RecordedEvent;

class StreamLoopTest : public qtest::SrEngineTest {
 protected:
  void SetUp() override {
    SrEngineTest::SetUp();
    ASSERT_EQ(open(), S_OK);
  }
  std::vector<const RecordedEvent*> events(uint32_t id) const {
    std::vector<const RecordedEvent*> found;
    for (const RecordedEvent& e : host->events()) {
      if (e.event.eEventId == id) found.push_back(&e);
    }
    return found;
  }
  HRESULT recognize(const std::vector<int16_t>& pcm) {
    sapi::host::MemoryFeed feed = sapi::host::MemoryFeed::fromSamples(pcm);
    return host->recognize(feed, true, false);
  }
};

TEST_F(StreamLoopTest, TwoWordsWithTheirEventsAndPhrases) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  // Alpha 0.5 s in (16000 bytes), bravo 2.5 s in (80000 bytes).
  const std::vector<int16_t> pcm =
      decodetest::audio({{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.6}, {kBravo, 0.4}, {kSilence, 1.0}}, 3);
  ASSERT_EQ(recognize(pcm), S_OK);
  EXPECT_TRUE(host->protocolErrors().empty()) << host->protocolErrors()[0];

  const auto starts = events(SPEI_SOUND_START), phrases = events(SPEI_PHRASE_START), ends = events(SPEI_SOUND_END);
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_EQ(phrases.size(), 2u);
  ASSERT_EQ(ends.size(), 2u);
  const uint64_t toneAt[2] = {16000, 80000};
  ASSERT_EQ(host->recognitions().size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const uint64_t start = starts[i]->event.ullAudioStreamOffset, end = ends[i]->event.ullAudioStreamOffset;
    // The onset (where the front end's jump back puts it) within 0.2 s
    // before and 0.1 s after the tone, the end after the tone's 0.4 s.
    EXPECT_GE(start + 6400, toneAt[i]) << i;
    EXPECT_LT(start, toneAt[i] + 3200) << i;
    EXPECT_EQ(phrases[i]->event.ullAudioStreamOffset, start);
    EXPECT_GT(end, toneAt[i] + 12800) << i;
    EXPECT_LT(end, toneAt[i] + 12800 + 32000) << i;

    const sapi::host::Recognition& r = host->recognitions()[i];
    EXPECT_FALSE(r.falseRecognition) << i;
    ASSERT_TRUE(r.hasPhrase) << i;
    EXPECT_EQ(r.phrase.text(), i == 0 ? u"alpha" : u"bravo");
    EXPECT_GE(r.start, start);
    EXPECT_LT(r.start, toneAt[i] + 6400);
    EXPECT_LE(r.end, 2 * pcm.size());
    ASSERT_EQ(r.phrase.elements.size(), 1u);
    const auto& word = r.phrase.elements[0];
    EXPECT_EQ(r.phrase.position, r.start);
    EXPECT_GT(word.size, 6400u) << i;
    EXPECT_LE(r.phrase.position + word.offset + word.size, r.end);
    EXPECT_EQ(word.actualConfidence, word.engineConfidence >= 0.8f   ? SP_HIGH_CONFIDENCE
                                     : word.engineConfidence < 0.5f ? SP_LOW_CONFIDENCE
                                                                    : SP_NORMAL_CONFIDENCE);
    EXPECT_EQ(r.phrase.rule.name, u"words");
  }
  // Each recognition was sent at the end of its phrase, the stream's
  // positions reported every 50 frames (19200 bytes at 16 kHz).
  const sapi::host::StreamRecord& s = host->streams().back();
  ASSERT_GE(s.positions.size(), 8u);
  for (size_t k = 1; k < s.positions.size(); ++k) EXPECT_GE(s.positions[k], s.positions[k - 1]);
  EXPECT_EQ(s.bytesRead, 2 * pcm.size());
}

// An application's two grammars are listened to together, each word
// through its own grammar's rule.
TEST_F(StreamLoopTest, TwoGrammarsAreHeardTogether) {
  ASSERT_EQ(loadRules("<RULE NAME=\"first\" TOPLEVEL=\"ACTIVE\"><P>alpha</P></RULE>"), S_OK);
  ASSERT_EQ(loadRules("<RULE NAME=\"second\" TOPLEVEL=\"ACTIVE\"><P>bravo</P></RULE>"), S_OK);
  const std::vector<int16_t> pcm =
      decodetest::audio({{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.6}, {kBravo, 0.4}, {kSilence, 1.0}}, 3);
  ASSERT_EQ(recognize(pcm), S_OK);
  EXPECT_TRUE(host->protocolErrors().empty()) << host->protocolErrors()[0];
  ASSERT_EQ(host->recognitions().size(), 2u);
  const char16_t* const texts[] = {u"alpha", u"bravo"};
  const char16_t* const rules[] = {u"first", u"second"};
  for (int i = 0; i < 2; ++i) {
    const sapi::host::Recognition& r = host->recognitions()[i];
    EXPECT_FALSE(r.falseRecognition) << i;
    ASSERT_TRUE(r.hasPhrase) << i;
    EXPECT_EQ(r.phrase.text(), texts[i]);
    EXPECT_EQ(r.phrase.rule.name, rules[i]);
  }
}

TEST_F(StreamLoopTest, StreamWithoutRulesIsReadAndIgnored) {
  ASSERT_EQ(loadRules("<RULE NAME=\"w\"><P>alpha</P></RULE>"), S_OK);
  const std::vector<int16_t> pcm = decodetest::audio({{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.0}}, 3);
  ASSERT_EQ(recognize(pcm), S_OK);
  EXPECT_TRUE(host->recognitions().empty());
  EXPECT_TRUE(events(SPEI_SOUND_START).empty());
  EXPECT_EQ(host->streams().back().bytesRead, 2 * pcm.size());
  // Nothing recognizable: the grammar's state change left the machine empty
  // (in the CE 5 edition the grammar alone keeps it in Mute).
  EXPECT_EQ(stateName(), qx::kCe5 ? u"SapiRecogStateMute" : u"SapiRecogStateEmpty");
}

TEST_F(StreamLoopTest, AnUnknownAvailableCountWaitsOnTheHandles) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  host->faults().dataAvailable = 0xFFFFFFFFu;
  ASSERT_EQ(recognize(decodetest::audio({{kSilence, 0.5}, {kBravo, 0.4}, {kSilence, 1.0}}, 3)), S_OK);
  ASSERT_EQ(host->recognitions().size(), 1u);
  EXPECT_EQ(host->recognitions()[0].phrase.text(), u"bravo");
}

// A site whose Synchronize fails, keeping the private events.
class FailingSync : public qtest::RecordingSite {
 public:
  HRESULT Synchronize(uint64_t) override { return E_FAIL; }
  HRESULT AddEvent(const SPEVENT* e, SPRECOCONTEXTHANDLE) override {
    if (e->eEventId == SPEI_SR_PRIVATE) privates.push_back(*e);
    return S_OK;
  }
  std::vector<SPEVENT> privates;
};

// (The CE 5 edition sends no private event of a failed stream.)
TEST_F(StreamLoopTest, AFailedStreamEndsWithItsFailureAndAPrivateEvent) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  FailingSync failing;
  failing.inner = engine()->Site();
  failing.inner->AddRef();
  ASSERT_EQ(engine()->SetSite(&failing), S_OK);
  plat::Event* sync = plat::createEvent(false, false);
  plat::Event* data = plat::createEvent(true, true);
  plat::Event* exit = plat::createEvent(true, false);
  EXPECT_EQ(engine()->RecognizeStream(GUID{}, nullptr, sync, data, exit, 1, 0, nullptr), E_FAIL);
  // The stream was ended all the same.
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  EXPECT_FALSE(machine().Streaming());
  if (qx::kCe5) {
    EXPECT_TRUE(failing.privates.empty());
  } else {
    ASSERT_EQ(failing.privates.size(), 1u);
    EXPECT_EQ(uint32_t(failing.privates[0].wParam), uint32_t(E_FAIL));
    EXPECT_EQ(failing.privates[0].lParam, 1);
  }
  ASSERT_EQ(engine()->SetSite(failing.inner), S_OK);
  failing.inner->Release();
  for (plat::Event* e : {sync, data, exit}) plat::closeEvent(e);
}

// A site between the engine and the host whose Recognition answers the
// test's word after the host has recorded the recognition.
class RecognitionAnswer : public FailingSync {
 public:
  HRESULT Synchronize(uint64_t position) override { return inner->Synchronize(position); }
  HRESULT Recognition(const SPRECORESULTINFO* r) override {
    inner->Recognition(r);
    return answer;
  }
  HRESULT answer = S_OK;
};

TEST_F(StreamLoopTest, ARecognitionOutsideTheStreamIsNoFailureAnyOtherIs) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  const std::vector<int16_t> pcm =
      decodetest::audio({{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.6}, {kBravo, 0.4}, {kSilence, 1.0}}, 3);
  struct Case {
    HRESULT answer, stream;
    size_t recognitions;
  };
  const Case cases[] = {{SPERR_STREAM_POS_INVALID, S_OK, 2}, {E_FAIL, E_FAIL, 1}};
  for (const Case& c : cases) {
    RecognitionAnswer site;
    site.answer = c.answer;
    site.inner = engine()->Site();
    site.inner->AddRef();
    ASSERT_EQ(engine()->SetSite(&site), S_OK);
    const size_t before = host->recognitions().size();
    EXPECT_EQ(recognize(pcm), c.stream);
    EXPECT_EQ(host->recognitions().size() - before, c.recognitions);
    // A failed stream says so with its private event (in CE 6).
    EXPECT_EQ(site.privates.size(), FAILED(c.stream) && !qx::kCe5 ? 1u : 0u);
    ASSERT_EQ(engine()->SetSite(site.inner), S_OK);
    site.inner->Release();
  }
}

}  // namespace
