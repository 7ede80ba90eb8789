// The CE 5 edition's five states over the real engine: what each handler
// answers where it does no work, the roads between the states, grammar
// states that are only recorded, and the context's parameters.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "recognizer/api/context/ctx_iface.h"
#include "sapi/recognizer/engine/token_values.h"
#include "sapi/recognizer/states/recog_state.h"
#include "sapi/recognizer/wrappers/heap_object.h"
#include "tests/sapi/recognizer/engine/states_fixture.h"

namespace {

using qtest::StatesTest;
using Event = qtest::RecordingSite::Event;
using Sent = qtest::RecordingSite::Sent;

// Every row of the table whose handler does no work, and the base's
// answers: the state stays as it was, and nothing reaches the site.
TEST_F(StatesTest, HandlersWithoutWorkAndTheirFailures) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  SapiRecogMachine& m = machine();
  expectRows({
      {empty, "OnDeleteGrammar", remove, E_FAIL},   {empty, "WordNotify", word, E_FAIL},
      {empty, "RuleNotify", rules, E_FAIL},         {empty, "ProcessAudio", audio, S_OK},
      {empty, "StreamEnd", end, S_OK},              {empty, "StreamStart", start, S_OK},
      {empty, "SpeechStart", speechStart, S_OK},    {empty, "SpeechEnd", speechEnd, S_OK},
      {empty, "ResultSent", sent, E_FAIL},          {mute, "WordNotify", word, S_OK},
      {mute, "ProcessAudio", audio, S_OK},          {mute, "StreamEnd", end, S_OK},
      {mute, "SpeechStart", speechStart, S_OK},     {mute, "SpeechEnd", speechEnd, S_OK},
      {mute, "ResultSent", sent, E_FAIL},           {sleep, "WordNotify", word, S_OK},
      {sleep, "StreamStart", start, E_FAIL},        {sleep, "SpeechEnd", speechEnd, S_OK},
      {sleep, "ResultSent", sent, E_FAIL},          {recognizing, "WordNotify", word, S_OK},
      {recognizing, "Synchronize", sync, S_OK},     {recognizing, "SpeechStart", speechStart, S_OK},
      {recognizing, "ResultSent", sent, E_FAIL},    {result, "OnCreateGrammar", create, E_FAIL},
      {result, "OnDeleteGrammar", remove, E_FAIL},  {result, "WordNotify", word, E_FAIL},
      {result, "RuleNotify", rules, E_FAIL},        {result, "ProcessAudio", audio, E_FAIL},
      {result, "StreamStart", start, E_FAIL},       {result, "Synchronize", sync, S_OK},
      {result, "SpeechStart", speechStart, S_OK},   {result, "SpeechEnd", speechEnd, S_OK},
  });
  // Neither Recognizing nor Result synchronises the runtime, and no speech
  // event outside Sleep and Recognizing adds an event.
  EXPECT_TRUE(site.syncs.empty());
  EXPECT_TRUE(site.events.empty());
  EXPECT_EQ(m.Grammars().size(), 1u);

  // The base state: E_FAIL but for the speech events.
  struct Base : SapiRecogState {
    const char16_t* GetName() const override { return u"base"; }
  } base;
  for (const Call& c : {create, remove, word, rules, sync, audio, end, start, sent}) EXPECT_EQ(c(&base), E_FAIL);
  EXPECT_EQ(speechStart(&base), S_OK);
  EXPECT_EQ(speechEnd(&base), S_OK);
  m.SetState(mute);
}

TEST_F(StatesTest, StateNames) {
  const std::u16string names[] = {SapiRecogStateEmpty::Instance()->GetName(), SapiRecogStateMute::Instance()->GetName(),
                                  SapiRecogStateSleep::Instance()->GetName(),
                                  SapiRecogStateRecognizing::Instance()->GetName(),
                                  SapiRecogStateResult::Instance()->GetName()};
  const std::u16string expected[] = {u"SapiRecogStateEmpty", u"SapiRecogStateMute", u"SapiRecogStateSleep",
                                     u"SapiRecogStateRecognizing", u"SapiRecogStateResult"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(names[i], expected[i]);
}

// Without an active rule a stream leaves the machine in Mute, whose audio
// is accepted and ignored; rules activated there wait for the next stream.
TEST_F(StatesTest, AStreamWithoutActiveRulesStaysMute) {
  sapi::host::GrammarId g = 0;
  ASSERT_EQ(loadRules("<RULE NAME=\"words\" TOPLEVEL=\"INACTIVE\"><P>alpha</P></RULE>", &g), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  ASSERT_EQ(streamStart(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  EXPECT_EQ(feed(alpha()), S_OK);
  EXPECT_TRUE(site.events.empty());
  EXPECT_FALSE(machine().Streaming());
  EXPECT_EQ(streamEnd(), S_OK);

  ASSERT_EQ(host->setRuleState(g, u"words", true), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  EXPECT_FALSE(machine().Streaming());
  ASSERT_EQ(streamStart(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_TRUE(machine().Streaming());
}

// A grammar's state is recorded and nothing more: the machine stays where
// it is, and a disabled grammar still takes part and is listened to.
TEST_F(StatesTest, GrammarStatesAreOnlyRecorded) {
  sapi::host::GrammarId g = 0;
  ASSERT_EQ(loadRules(qtest::kAlphaBravo, &g), S_OK);
  ASSERT_EQ(host->setGrammarState(g, SPGS_DISABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  CSapiGrammar* grammar = machine().Grammars().front();
  EXPECT_EQ(grammar->State(), SPGS_DISABLED);
  EXPECT_EQ(grammar->EngineGrammar()->State(), SPGS_DISABLED);

  ASSERT_EQ(streamStart(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_EQ(host->setGrammarState(g, SPGS_ENABLED), S_OK);
  EXPECT_EQ(host->setGrammarState(g, SPGS_DISABLED), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_TRUE(machine().ContextCurrent());
  ASSERT_EQ(feed(alpha()), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateResult");
  ASSERT_EQ(site.events.size(), 3u);
  EXPECT_EQ(site.events[0].id, SPEI_SOUND_START);
  EXPECT_EQ(site.events[1], (Event{SPEI_PHRASE_START, site.events[0].offset}));
  EXPECT_EQ(site.events[2].id, SPEI_SOUND_END);
  ASSERT_EQ(streamEnd(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
}

// Grammar and rule changes while a stream runs.
TEST_F(StatesTest, ChangesDuringAStream) {
  sapi::host::GrammarId g = 0;
  ASSERT_EQ(loadRules(qtest::kAlphaBravo, &g), S_OK);
  ASSERT_EQ(engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"BOSEnable", 0), S_OK);
  machine().SetRealTimeAudio(false);
  ASSERT_EQ(streamStart(), S_OK);
  const std::vector<int16_t> pcm = silence();
  ASSERT_EQ(state()->ProcessAudio(machine(), pcm.data(), 3200, false), S_OK);
  ASSERT_EQ(stateName(), u"SapiRecogStateRecognizing");
  // A rule notification goes back to listening, over the new rules.
  ASSERT_EQ(host->setRuleState(g, u"words", false), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_TRUE(machine().ActiveRules().empty());
  // Still listening in Sleep with nothing active.
  ASSERT_EQ(host->setRuleState(g, u"words", true), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_TRUE(machine().ContextCurrent());

  // A grammar's deletion ends the stream's processing: Mute while a grammar
  // is left, Empty after the last.
  sapi::host::GrammarId second = 0;
  ASSERT_EQ(loadRules("<RULE NAME=\"more\" TOPLEVEL=\"ACTIVE\"><P>bravo</P></RULE>", &second), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  EXPECT_FALSE(machine().Streaming());
  ASSERT_EQ(host->deleteGrammar(second), S_OK);
  ASSERT_EQ(streamStart(), S_OK);
  ASSERT_EQ(stateName(), u"SapiRecogStateSleep");
  // Grammars left without a rule have nothing to compile: a rule's removal
  // lets the context go and listening goes on; a new rule builds one again.
  const SPRULEENTRY words = entry(g, u"words");
  ASSERT_EQ(state()->RuleNotify(machine(), SPCFGN_REMOVE, 1, &words), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_TRUE(machine().Rules().empty());
  EXPECT_EQ(machine().Context(), nullptr);
  EXPECT_TRUE(machine().Streaming());
  // Its audio is passed over and counted.
  const uint64_t before = machine().StreamPosition();
  ASSERT_EQ(state()->ProcessAudio(machine(), pcm.data(), 3200, false), S_OK);
  EXPECT_EQ(machine().StreamPosition(), before + 3200);
  ASSERT_EQ(state()->RuleNotify(machine(), SPCFGN_ADD, 1, &words), S_OK);
  EXPECT_NE(machine().Context(), nullptr);
  ASSERT_EQ(machine().ActiveRules().size(), 1u);
  EXPECT_EQ(machine().StreamPosition(), before + 3200);
  ASSERT_EQ(state()->ProcessAudio(machine(), pcm.data(), 3200, false), S_OK);

  // The runtime removes the last grammar's rules before the grammar: both
  // steps succeed.
  EXPECT_EQ(host->deleteGrammar(g), S_OK);
  EXPECT_TRUE(machine().Grammars().empty());
  EXPECT_EQ(stateName(), u"SapiRecogStateEmpty");
  EXPECT_TRUE(machine().Rules().empty());
  EXPECT_FALSE(machine().Streaming());
}

TEST_F(StatesTest, TheEndOfTheAudioAndTheResult) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  ASSERT_EQ(streamStart(), S_OK);
  const std::vector<int16_t> pcm = silence();
  ASSERT_EQ(state()->ProcessAudio(machine(), pcm.data(), 3200, true), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateResult");
  void* grammar = nullptr;
  EXPECT_EQ(engine()->OnCreateGrammar(nullptr, SPGRAMMARHANDLE(99), &grammar), E_FAIL);
  EXPECT_EQ(grammar, nullptr);
  ASSERT_EQ(state()->ResultSent(machine()), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  ASSERT_EQ(state()->ProcessAudio(machine(), pcm.data(), 3200, true), S_OK);
  ASSERT_EQ(streamEnd(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");
  EXPECT_TRUE(site.events.empty());
}

// Two grammars bear one name, and one context holds them both: the
// stream starts over both grammars' rules.
TEST_F(StatesTest, TwoGrammarsOfOneName) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  ASSERT_EQ(loadRules("<RULE NAME=\"more\" TOPLEVEL=\"ACTIVE\"><P>bravo</P></RULE>"), S_OK);
  ASSERT_EQ(machine().Grammars().size(), 2u);
  EXPECT_EQ(streamStart(), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateSleep");
  EXPECT_TRUE(machine().ContextCurrent());
  EXPECT_EQ(machine().ActiveRules().size(), 2u);
}

// The report of the first active rule: nothing before a phrase starts;
// then a recognition two samples long at the phrase start, with the rule's
// phrase when the rule parses without words, else a false one.
TEST_F(StatesTest, TheFirstActiveRuleIsReportedAtThePhraseStart) {
  site.keepRecognitions = true;
  sapi::host::GrammarId g = 0;
  ASSERT_EQ(loadRules("<RULE NAME=\"maybe\" TOPLEVEL=\"ACTIVE\"><O>alpha</O></RULE>", &g), S_OK);
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  ASSERT_EQ(streamStart(), S_OK);
  ASSERT_EQ(machine().ReportFirstActiveRule(), S_OK);
  EXPECT_TRUE(site.sent.empty());

  machine().MarkPhraseStarted(800);
  ASSERT_EQ(machine().ReportFirstActiveRule(), S_OK);
  ASSERT_EQ(site.sent.size(), 1u);
  const Sent& r = site.sent[0];
  EXPECT_EQ(r.type, uint32_t(SPRT_CFG));
  EXPECT_EQ(r.start, 800u);
  EXPECT_EQ(r.end, 804u);
  ASSERT_TRUE(r.hasPhrase);
  EXPECT_EQ(r.rule, u"maybe");
  EXPECT_EQ(r.position, 800u);
  EXPECT_EQ(r.elements, 0u);

  // The first active rule now needs a word: a false recognition, no phrase.
  ASSERT_EQ(host->setRuleState(g, u"maybe", false), S_OK);
  machine().MarkPhraseStarted(1600);
  ASSERT_EQ(machine().ReportFirstActiveRule(), S_OK);
  ASSERT_EQ(site.sent.size(), 2u);
  EXPECT_EQ(site.sent[1].type, uint32_t(SPRT_CFG | SPRT_FALSE_RECOGNITION));
  EXPECT_FALSE(site.sent[1].hasPhrase);
  EXPECT_EQ(site.sent[1].start, 1600u);
  EXPECT_EQ(site.sent[1].end, 1604u);
}

// Front-end parameter 6 follows the context (200 for a word list, 700
// otherwise) unless one was set explicitly; without an active rule the
// context is built and neither the parameter nor a commit follows.
TEST_F(StatesTest, TheContextChoosesFrontEndParameterSix) {
  const struct {
    const char* what;
    std::string rules;
    int32_t expected;
  } cases[] = {
      {"word list", qtest::kAlphaBravo, 200},
      {"sequence", "<RULE NAME=\"words\" TOPLEVEL=\"ACTIVE\"><P>alpha bravo</P></RULE>", 700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.reset();
    ASSERT_EQ(open(), S_OK);
    recordSite();
    ASSERT_EQ(loadRules(c.rules), S_OK);
    ASSERT_EQ(machine().ApplyGrammars(), S_OK);
    int32_t value = 0;
    ASSERT_EQ(machine().GetFxParam(6, &value), S_OK);
    EXPECT_EQ(value, c.expected);
    uint32_t setting = 0;
    void* ctx = machine().Context()->Object();
    ASSERT_EQ(ooc::interfaceTable<CtxIface>(machine().Context()->Ctx())->GetSearchSettingA(ctx, &setting), 0u);
    EXPECT_EQ(setting, uint32_t(c.expected));
  }

  // An explicit value is applied after the context's and wins.
  ASSERT_EQ(machine().SetFxParam(6, 450), S_OK);
  machine().SetContextCurrent(false);
  ASSERT_EQ(machine().ApplyGrammars(), S_OK);
  int32_t value = 0;
  ASSERT_EQ(machine().GetFxParam(6, &value), S_OK);
  EXPECT_EQ(value, 450);

  // Without optimal parameters the context leaves the parameter alone.
  host.reset();
  ASSERT_EQ(open(), S_OK);
  recordSite();
  machine().SetUseOptimalParams(false);
  int32_t before = 0;
  ASSERT_EQ(machine().GetFxParam(6, &before), S_OK);
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  ASSERT_EQ(machine().ApplyGrammars(), S_OK);
  ASSERT_EQ(machine().GetFxParam(6, &value), S_OK);
  EXPECT_EQ(value, before);

  // No active rule: a context, but no parameter.
  host.reset();
  ASSERT_EQ(open(), S_OK);
  recordSite();
  ASSERT_EQ(machine().GetFxParam(6, &before), S_OK);
  ASSERT_EQ(loadRules("<RULE NAME=\"words\" TOPLEVEL=\"INACTIVE\"><P>alpha</P></RULE>"), S_OK);
  ASSERT_EQ(machine().ApplyGrammars(), S_OK);
  EXPECT_NE(machine().Context(), nullptr);
  EXPECT_TRUE(machine().ContextCurrent());
  ASSERT_EQ(machine().GetFxParam(6, &value), S_OK);
  EXPECT_EQ(value, before);
}

// Releasing the context leaves the context-current flag as it was; the next
// application builds a context again.
TEST_F(StatesTest, ReleasingTheContextKeepsItsFlag) {
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  ASSERT_EQ(machine().ApplyGrammars(), S_OK);
  ASSERT_TRUE(machine().ContextCurrent());
  machine().ReleaseContext();
  EXPECT_EQ(machine().Context(), nullptr);
  EXPECT_TRUE(machine().ContextCurrent());
  ASSERT_EQ(machine().ApplyGrammars(), S_OK);
  EXPECT_NE(machine().Context(), nullptr);
}

// With Logging\Filename the engine runs over the logging factory, whose
// StartLog made the engine's log.
TEST_F(StatesTest, LoggingMakesAWorkingEngineThatLogs) {
  host.reset();
  tokenString(u"Logging", u"Filename", u"\\engine.log");
  ASSERT_EQ(open(), S_OK);
  recordSite();
  EXPECT_FALSE(machine().Instance()->GetLog()->IsNullLog());
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  ASSERT_EQ(streamStart(), S_OK);
  ASSERT_EQ(feed(alpha()), S_OK);
  EXPECT_EQ(stateName(), u"SapiRecogStateResult");
  host.reset();
  EXPECT_TRUE(std::filesystem::exists(scratch.root().path() / "engine.log"));
}

}  // namespace

namespace {

// A speech notification that records what it is handed.
struct SpeechRecord : ISpeechNotification {
  HRESULT OnSpeechStart(uint32_t sample) override {
    starts.push_back(sample);
    return S_OK;
  }
  HRESULT OnSpeechEnd(uint32_t sample) override {
    ends.push_back(sample);
    return E_FAIL;
  }
  std::vector<uint32_t> starts, ends;
};

// What this edition has beside its machine: the idle state's choice, the
// names of the rule actions, the cache's capacity read in its record, a
// token sub-key's number, the recognizer wrapper's speech forwarders and
// the array forms of the object helpers.
TEST_F(StatesTest, HelpersOfThisEdition) {
  machine().SelectIdleState();
  EXPECT_EQ(stateName(), u"SapiRecogStateEmpty");
  ASSERT_EQ(loadRules(qtest::kAlphaBravo), S_OK);
  machine().SetState(SapiRecogStateResult::Instance());
  machine().SelectIdleState();
  EXPECT_EQ(stateName(), u"SapiRecogStateMute");

  const struct {
    uint32_t action;
    const char* name;
  } actions[] = {{SPCFGN_ADD, "SPCFGN_ADD"},           {SPCFGN_REMOVE, "SPCFGN_REMOVE"},
                 {SPCFGN_INVALIDATE, "SPCFGN_INVALIDATE"}, {SPCFGN_ACTIVATE, "SPCFGN_ACTIVATE"},
                 {SPCFGN_DEACTIVATE, "SPCFGN_DEACTIVATE"}, {5, "UNKNOWN"}, {0xFFFFFFFFu, "UNKNOWN"}};
  for (const auto& a : actions) EXPECT_STREQ(RuleActionName(a.action), a.name);

  EXPECT_EQ(machine().Lexicon()->CacheCapacity(), 100u);

  HRESULT read = E_FAIL;
  EXPECT_EQ(ReadTokenDword(engine()->Token(), u"Parameters", u"G2PCacheCapacity", &read), 100u);
  EXPECT_EQ(read, S_OK);
  EXPECT_EQ(ReadTokenDword(engine()->Token(), u"Parameters", u"Absent", &read), 0u);
  EXPECT_EQ(read, SPERR_NOT_FOUND);
  EXPECT_EQ(ReadTokenDword(engine()->Token(), u"NoSuchKey", u"Absent", &read), 0u);
  EXPECT_EQ(read, SPERR_NOT_FOUND);

  CRecognizer* recognizer = machine().Recognizer();
  ISpeechNotification* own = recognizer->SpeechNotification();
  recognizer->SetCallbacks(nullptr, &machine());
  EXPECT_EQ(recognizer->ForwardSpeechStart(5), S_OK);
  EXPECT_EQ(recognizer->ForwardSpeechEnd(6), S_OK);
  EXPECT_EQ(recognizer->LastSpeechEnd(), 0u);
  SpeechRecord record;
  recognizer->SetCallbacks(&record, &machine());
  EXPECT_EQ(recognizer->ForwardSpeechStart(7), S_OK);
  EXPECT_EQ(recognizer->ForwardSpeechEnd(9), E_FAIL);
  EXPECT_EQ(record.starts, std::vector<uint32_t>{7});
  EXPECT_EQ(record.ends, std::vector<uint32_t>{9});
  EXPECT_EQ(recognizer->LastSpeechEnd(), 9u);
  recognizer->SetCallbacks(own, &machine());
}

// An object class whose Term counts its calls and refuses the second object.
struct Counted {
  HeapObject heapObject;
  int index;
};
int terms = 0;
QxResult termCounted(void* object) {
  ++terms;
  return static_cast<Counted*>(object)->index == 1 ? 0x80000001u : 0;
}
ooc5::PlainClass countedClass;

TEST(ServerObjectHelpers, ArraysOfObjects) {
  HeapHandle heap = nullptr;
  ASSERT_EQ(heap_Open2(&heap), 0u);
  auto* first = static_cast<Counted*>(srv::AllocObjectArray(heap, sizeof(Counted), 3));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<const uintptr_t*>(first)[-1], 3u);
  EXPECT_EQ(first->heapObject.heap, heap);
  for (int i = 0; i < 3; ++i) {
    first[i].heapObject.heap = heap;
    first[i].index = i;
    HeapObject_Con(&first[i]);
    ooc5::installPlainClass(&first[i], &countedClass, sizeof(Counted), "Counted", termCounted);
  }
  // Every element's Term runs; the first failure is the answer.
  terms = 0;
  EXPECT_EQ(srv::DeleteObjectArray(first, sizeof(Counted)), 0x80000001u);
  EXPECT_EQ(terms, 3);
  EXPECT_EQ(srv::AllocObjectArray(heap, sizeof(Counted), 0), nullptr);
  EXPECT_EQ(srv::AllocObjectArray(heap, SIZE_MAX / 2, 3), nullptr);

  // One object: a refusing Term keeps it allocated.
  auto* one = static_cast<Counted*>(srv::AllocObject(heap, sizeof(Counted)));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->heapObject.heap, heap);
  one->index = 1;
  HeapObject_Con(one);
  ooc5::installPlainClass(one, &countedClass, sizeof(Counted), "Counted", termCounted);
  EXPECT_EQ(srv::DeleteObject(one), 0x80000001u);
  one->index = 0;
  EXPECT_EQ(srv::DeleteObject(one), 0u);
  heap_Close(heap);
}

}  // namespace
