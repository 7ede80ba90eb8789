// The recognition machine's states over the real engine: grammar and rule
// changes from the host, and streams driven through the states' handlers
// as the stream loop drives them, with the events the recording site saw.
#include <gtest/gtest.h>

#include <functional>

#include "tests/sapi/recognizer/engine/states_fixture.h"

// The CE 5 edition's own cases are in recog_states_ce5_test.cpp.

namespace {

using decodetest::kAlpha;
using decodetest::kSilence;
using qtest::StatesTest;
using Event = qtest::RecordingSite::Event;

TEST_F(StatesTest, RoadOfOneUtterance) {
  EXPECT_EQ(stateName(), u"SapiRecogStateEmpty");
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  ASSERT_EQ(streamStart(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_TRUE(machine().Streaming());
  EXPECT_TRUE(machine().ContextCurrent());

  ASSERT_EQ(feed(alpha()), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateResult");
  ASSERT_EQ(site.events.size(), 3u);
  EXPECT_EQ(site.events[0].id, SPEI_SOUND_START);
  EXPECT_EQ(site.events[1], (Event{SPEI_PHRASE_START, site.events[0].offset}));
  EXPECT_EQ(site.events[2].id, SPEI_SOUND_END);
  // The tone starts half a second (16000 bytes) in and lasts 0.4 s.
  EXPECT_GT(site.events[0].offset, 8000u);
  EXPECT_LT(site.events[0].offset, 24000u);
  EXPECT_GT(site.events[2].offset, site.events[0].offset + 8000);
  EXPECT_EQ(machine().PhraseStart(), site.events[0].offset);
  EXPECT_FALSE(machine().SoundStarted());
  EXPECT_TRUE(machine().NoSpeech());

  // What the stream loop does once the result is sent, then at the end.
  ASSERT_EQ(state()->ResultSent(machine()), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_EQ(machine().StreamPosition(), machine().RestartBase());
  ASSERT_EQ(state()->Synchronize(machine()), S_OK);
  EXPECT_EQ(site.syncs, std::vector<uint64_t>{machine().StreamPosition()});
  ASSERT_EQ(streamEnd(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  EXPECT_FALSE(machine().Streaming());
}

TEST_F(StatesTest, SpeechAtTheFirstSampleWithoutDetection) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  ASSERT_EQ(engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"BOSEnable", 0), S_OK);
  machine().SetRealTimeAudio(false);
  ASSERT_EQ(streamStart(), S_OK);
  const std::vector<int16_t> pcm = silence();
  ASSERT_EQ(state()->ProcessAudio(machine(), pcm.data(), 3200, false), S_OK);
  ASSERT_GE(site.events.size(), 2u);
  EXPECT_EQ(site.events[0], (Event{SPEI_SOUND_START, 0}));
  EXPECT_EQ(site.events[1], (Event{SPEI_PHRASE_START, 0}));
  EXPECT_EQ(stateName(), u"SapiRecogStateRecognizing");
}

#if !QX_EDITION_CE5
TEST_F(StatesTest, ChangesWhileSpeechGoesOn) {
  sapi::host::GrammarId g = 0;
  ASSERT_EQ(loadRules(qtest::kAlphaBravo, &g), S_OK);
  // Synchronisation outside a stream reports the last position.
  ASSERT_EQ(state()->Synchronize(machine()), S_OK);
  EXPECT_EQ(site.syncs, std::vector<uint64_t>{0});
  ASSERT_EQ(engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"BOSEnable", 0), S_OK);
  machine().SetRealTimeAudio(false);
  ASSERT_EQ(streamStart(), S_OK);
  const std::vector<int16_t> pcm = silence();
  ASSERT_EQ(state()->ProcessAudio(machine(), pcm.data(), 3200, false), S_OK);
  ASSERT_EQ(stateName(), u"SapiRecogStateRecognizing");
  // A new stream's start restarts the audio and keeps listening to the speech.
  ASSERT_EQ(streamStart(false), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateRecognizing");
  EXPECT_EQ(machine().StreamPosition(), machine().RestartBase());
  // A grammar state change restarts listening.
  ASSERT_EQ(host->setGrammarState(g, SPGS_ENABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  ASSERT_EQ(host->setGrammarState(g, SPGS_DISABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateEmptySleep");
  ASSERT_EQ(host->setGrammarState(g, SPGS_ENABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");

  // In Result a grammar state change only lets the context go; the audio
  // restart at the stream's end builds it again.
  ASSERT_EQ(state()->ProcessAudio(machine(), pcm.data(), 3200, true), S_OK);
  ASSERT_EQ(stateName(), u"SapiRecogStateResult");
  ASSERT_EQ(host->setGrammarState(g, SPGS_ENABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateResult");
  EXPECT_FALSE(machine().ContextCurrent());
  ASSERT_EQ(streamEnd(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
}

TEST_F(StatesTest, NothingRecognizableIgnoresTheAudio) {
  sapi::host::GrammarId g = 0;
  ASSERT_EQ(loadRules("<RULE NAME=\"words\" TOPLEVEL=\"INACTIVE\"><P>alpha</P></RULE>", &g), S_OK);
  // The grammar's enabling finds nothing to listen to.
  EXPECT_EQ(stateName(), u"SapiRecogStateEmpty");
  ASSERT_EQ(streamStart(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateEmpty");
  EXPECT_EQ(feed(alpha()), S_OK);
  EXPECT_TRUE(site.events.empty());
  EXPECT_FALSE(machine().Streaming());

  // A disabled grammar is nothing to listen to either.
  ASSERT_EQ(host->setRuleState(g, u"words", true), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  ASSERT_EQ(host->setGrammarState(g, SPGS_DISABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateEmpty");
  ASSERT_EQ(host->setGrammarState(g, SPGS_ENABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
}

TEST_F(StatesTest, RuleChangesDuringAStream) {
  sapi::host::GrammarId g = 0;
  ASSERT_EQ(loadRules(qtest::kAlphaBravo, &g), S_OK);
  ASSERT_EQ(streamStart(), S_OK);
  // The last active rule goes: audio is ignored until one is back.
  ASSERT_EQ(host->setRuleState(g, u"words", false), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateEmptySleep");
  EXPECT_TRUE(machine().ActiveRules().empty());
  EXPECT_EQ(feed(alpha()), S_OK);
  EXPECT_TRUE(site.events.empty());
  ASSERT_EQ(host->setRuleState(g, u"words", true), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_TRUE(machine().ContextCurrent());

  // A disabled grammar in Sleep, enabled again in EmptySleep.
  ASSERT_EQ(host->setGrammarState(g, SPGS_DISABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateEmptySleep");
  ASSERT_EQ(host->setGrammarState(g, SPGS_ENABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");

  // A new grammar stops the stream's processing until the next stream.
  ASSERT_EQ(loadRules("<RULE NAME=\"more\" TOPLEVEL=\"ACTIVE\"><P>bravo</P></RULE>"), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  EXPECT_FALSE(machine().Streaming());
  EXPECT_EQ(machine().ActiveRules().size(), 2u);
}

TEST_F(StatesTest, DeletingGrammarsDuringAStream) {
  sapi::host::GrammarId first = 0, second = 0;
  ASSERT_EQ(loadRules(qtest::kAlphaBravo, &first), S_OK);
  ASSERT_EQ(loadRules("<RULE NAME=\"more\" TOPLEVEL=\"ACTIVE\"><P>bravo</P></RULE>", &second), S_OK);
  ASSERT_EQ(streamStart(), S_OK);
  // Something stays recognizable: listening goes on over a new context.
  ASSERT_EQ(host->deleteGrammar(first), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_EQ(machine().Grammars().size(), 1u);
  EXPECT_EQ(machine().ActiveRules().size(), 1u);
  EXPECT_TRUE(machine().ContextCurrent());
  ASSERT_EQ(host->deleteGrammar(second), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateEmptySleep");
  EXPECT_TRUE(machine().Rules().empty());
  ASSERT_EQ(streamEnd(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateEmpty");
}

TEST_F(StatesTest, EndOfStreamWithoutSpeech) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  ASSERT_EQ(streamStart(), S_OK);
  const std::vector<int16_t> pcm = silence();
  ASSERT_EQ(state()->ProcessAudio(machine(), pcm.data(), 3200, true), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateResult");
  void* grammar = nullptr;
  EXPECT_EQ(engine()->OnCreateGrammar(nullptr, SPGRAMMARHANDLE(99), &grammar), SPERR_ENGINE_BUSY);
  EXPECT_EQ(grammar, nullptr);
  ASSERT_EQ(streamEnd(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  EXPECT_TRUE(site.events.empty());
}

// The rows of the table whose handler answers without work: the state and
// its answer stay as they were.
TEST_F(StatesTest, HandlersWithoutWork) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  SapiRecogMachine& m = machine();
  expectRows({
      {empty, "WordNotify", word, S_OK},         {empty, "ProcessAudio", audio, S_OK},
      {empty, "StreamEnd", end, S_OK},           {empty, "StreamStart", start, S_OK},
      {empty, "ResultSent", sent, E_FAIL},       {mute, "WordNotify", word, S_OK},
      {mute, "ProcessAudio", audio, S_OK},       {mute, "StreamEnd", end, S_OK},
      {mute, "ResultSent", sent, E_FAIL},        {sleep, "WordNotify", word, S_OK},
      {sleep, "StreamStart", start, SPERR_ENGINE_BUSY},
      {sleep, "SpeechEnd", speechEnd, S_OK},     {sleep, "ResultSent", sent, E_FAIL},
      {recognizing, "WordNotify", word, S_OK},   {recognizing, "Synchronize", sync, S_OK},
      {recognizing, "SpeechStart", speechStart, S_OK},
      {recognizing, "ResultSent", sent, E_FAIL}, {result, "OnCreateGrammar", create, SPERR_ENGINE_BUSY},
      {result, "OnDeleteGrammar", remove, SPERR_ENGINE_BUSY},
      {result, "WordNotify", word, SPERR_ENGINE_BUSY},
      {result, "RuleNotify", rules, SPERR_ENGINE_BUSY},
      {result, "ProcessAudio", audio, SPERR_ENGINE_BUSY},
      {result, "StreamStart", start, SPERR_ENGINE_BUSY},
      {result, "Synchronize", sync, S_OK},       {result, "SpeechStart", speechStart, S_OK},
      {result, "SpeechEnd", speechEnd, S_OK},    {emptySleep, "WordNotify", word, S_OK},
      {emptySleep, "ProcessAudio", audio, S_OK}, {emptySleep, "StreamStart", start, S_OK},
      {emptySleep, "ResultSent", sent, E_FAIL},
  });
  // Neither Recognizing nor Result synchronises the runtime.
  EXPECT_TRUE(site.syncs.empty());
  EXPECT_TRUE(site.events.empty());
  m.SetState(empty);
}

// A state whose grammar-state handler fails.
class FailingState : public SapiRecogStateMute {
 public:
  HRESULT SetGrammarState(SapiRecogMachine&, CSapiGrammar*, SPGRAMMARSTATE) override { return E_FAIL; }
};

TEST_F(StatesTest, AFailedGrammarStateChangeIsUndone) {
  sapi::host::GrammarId g = 0;
  ASSERT_EQ(loadRules(qtest::kAlphaBravo, &g), S_OK);
  FailingState failing;
  machine().SetState(&failing);
  EXPECT_EQ(host->setGrammarState(g, SPGS_DISABLED), E_FAIL);
  CSapiGrammar* grammar = machine().Grammars().front();
  EXPECT_EQ(grammar->State(), SPGS_ENABLED);
  EXPECT_EQ(grammar->PreviousState(), SPGS_ENABLED);
  EXPECT_EQ(grammar->EngineGrammar()->State(), SPGS_ENABLED);
  machine().SetState(SapiRecogStateMute::Instance());
}

#endif  // !QX_EDITION_CE5

TEST_F(StatesTest, RuleBooks) {
  sapi::host::GrammarId g = 0;
  ASSERT_EQ(loadRules(qtest::kAlphaBravo + "<RULE NAME=\"other\" TOPLEVEL=\"INACTIVE\"><P>bravo</P></RULE>", &g),
            S_OK);
  SapiRecogMachine& m = machine();
  EXPECT_EQ(m.Rules().size(), 2u);
  EXPECT_EQ(m.ActiveRules().size(), 1u);
  // An action the runtime does not define changes nothing.
  const SPRULEENTRY rule = entry(g, u"words");
  EXPECT_EQ(engine()->RuleNotify(SPCFGNOTIFY(9), 1, &rule), E_INVALIDARG);
  EXPECT_EQ(m.ActiveRules().size(), 1u);
  // Activating twice lists the rule once.
  EXPECT_EQ(engine()->RuleNotify(SPCFGN_ACTIVATE, 1, &rule), S_OK);
  EXPECT_EQ(m.ActiveRules().size(), 1u);
  // A grammar goes with its rules, active ones included.
  ASSERT_EQ(host->deleteGrammar(g), S_OK);
  EXPECT_TRUE(m.Rules().empty());
  EXPECT_TRUE(m.ActiveRules().empty());
  EXPECT_EQ(stateName(), u"SapiRecogStateEmpty");
}

TEST_F(StatesTest, ARuleThatFailsToConvertIsNeverActive) {
  // Dictation is no rule this engine converts.
  sapi::host::GrammarId g = 0;
  EXPECT_EQ(loadRules("<RULE NAME=\"d\" TOPLEVEL=\"ACTIVE\"><DICTATION/></RULE>", &g), E_INVALIDARG);
  EXPECT_TRUE(machine().ActiveRules().empty());
  EXPECT_NE(stateName(), u"SapiRecogStateMute");
  ASSERT_EQ(streamStart(), S_OK);
  EXPECT_FALSE(machine().Streaming());
}

#if !QX_EDITION_CE5
TEST_F(StatesTest, StateNames) {
  const std::u16string names[] = {SapiRecogStateEmpty::Instance()->GetName(),
                                  SapiRecogStateMute::Instance()->GetName(),
                                  SapiRecogStateSleep::Instance()->GetName(),
                                  SapiRecogStateRecognizing::Instance()->GetName(),
                                  SapiRecogStateResult::Instance()->GetName(),
                                  SapiRecogStateEmptySleep::Instance()->GetName()};
  const std::u16string expected[] = {u"SapiRecogStateEmpty",       u"SapiRecogStateMute",
                                     u"SapiRecogStateSleep",       u"SapiRecogStateRecognizing",
                                     u"SapiRecogStateResult",      u"SapiRecogStateEmptySleep"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(names[i], expected[i]);
}
#endif  // !QX_EDITION_CE5

}  // namespace
