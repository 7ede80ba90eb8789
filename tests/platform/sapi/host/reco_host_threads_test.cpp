// The recognition host driving the mock recognizer engine: the order of
// the calls it makes, grammar changes delivered inside Synchronize on the
// stream thread, the read and data-available fault switches, events and
// phrases with their rules, words, confidences and alternates, and the
// calls it refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/atl/atl_comptr.h"
#include "platform/plat_debug.h"
#include "platform/sapi/host/grammar_xml.h"
#include "platform/sapi/host/reco_host.h"
#include "tests/platform/sapi/sapi_fixture.h"

namespace {

using sapi::host::GrammarId;
using sapi::host::MemoryFeed;
using sapi::host::RecoHost;

// Runs the recognition host against a mock engine that logs what it is told, and compares that
// log, the host's own records and its protocol errors with exact expected values. A test sets the
// mock's next script if it needs one, opens the host, loads grammars built from XML strings, then
// feeds silence, since the script and not the sound decides what is heard. Changes asked for
// during a stream are queued by callbacks at byte offsets and show up in the log marked [sync]
// when delivered inside Synchronize. Some tests skip the engine and call its site directly.
const char kDigits[] = R"(<GRAMMAR>
  <RULE NAME="digits" TOPLEVEL="ACTIVE"><RULEREF NAME="digit"/><O><RULEREF NAME="digits"/></O></RULE>
  <RULE NAME="digit"><L><P DISP="1">one</P><P>two</P></L></RULE></GRAMMAR>)";

// Uses EXPECT since it returns a value; after a failed load the test goes on with whatever grammar
// came back.
sapi::host::Grammar grammar(const std::string& xml) {
  auto g = sapi::host::loadGrammarXml(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0x409);
  EXPECT_TRUE(g.ok) << (g.errors.empty() ? "" : g.errors[0].message);
  return g.grammar;
}

// The words are pasted in as raw XML, so a caller can pass elements such as a P or DICTATION tag
// as well as plain text. The rule is top-level and active, so loading it also activates it.
std::string rule(const char* name, const char* words) {
  return std::string("<GRAMMAR><RULE NAME=\"") + name + "\" TOPLEVEL=\"ACTIVE\">" + words + "</RULE></GRAMMAR>";
}

MemoryFeed silence(size_t bytes) { return MemoryFeed(std::vector<uint8_t>(bytes, 0)); }

// Ends each entry with a newline, so a whole log can be compared as one string and a mismatch
// prints all of it.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

class RecoHostTest : public qtest::SapiTest {
 protected:
  // Called by each test rather than from SetUp, because the mock's nextScript has to be filled in
  // before the engine is created here.
  void open() {
    std::string why;
    ASSERT_EQ(host->open(qtest::kMockRecognizerToken, &why), S_OK) << why;
    engine = mock::MockSrEngine::of(host->engine());
  }
  // What the engine was told since the last call.
  std::string calls() {
    // Moves the mark to the end of the log, so a test can call this and drop the result to skip
    // the set-up entries.
    std::string out = joined(std::vector<std::string>(engine->log.begin() + std::ptrdiff_t(seen), engine->log.end()));
    seen = engine->log.size();
    return out;
  }
  std::string words(const sapi::host::PhraseData& p) { return plat::utf16ToUtf8(p.text()); }

  // Held by pointer so that a test can destroy the host early and look at the calls made on the
  // way out.
  std::unique_ptr<RecoHost> host = std::make_unique<RecoHost>();
  // A plain pointer to the engine the host opened; a test that resets the host needs its own
  // reference to go on using it.
  mock::MockSrEngine* engine = nullptr;
  // Index of the first log entry that calls() has not returned yet.
  size_t seen = 0;
};

TEST_F(RecoHostTest, MakesTheRuntimesCallsInOrder) {
  open();
  EXPECT_EQ(calls(), "SetSite\nSetObjectToken\nGetInputAudioFormat\nOnCreateRecoContext\n");
  EXPECT_TRUE(engine->lexiconCreated) << "the lexicon class is offered";
  EXPECT_EQ(host->format().nSamplesPerSec, 16000u);
  EXPECT_EQ(host->language(), 0x409);

  GrammarId g = 0;
  ASSERT_EQ(host->loadGrammar(grammar(kDigits), &g), S_OK);
  // Words come before the rules that use them, and activation comes after both. Both rules are
  // added, but only digits is top-level and active, hence ADD 2 and ACTIVATE 1.
  EXPECT_EQ(calls(), "OnCreateGrammar\nWordNotify ADD one two\nRuleNotify ADD 2\nRuleNotify ACTIVATE 1\nSetGrammarState 1 1\n");
  // Only the rule activated carries SPRAF_Active, and the engine's rule contexts came back.
  ASSERT_EQ(engine->rules.size(), 2u);
  EXPECT_EQ(engine->active, (std::vector<bool>{true, false}));
  // Handles are known only at run time, so the expected graph is put together with them in the hex
  // form the mock prints.
  const auto hex = [](SPRULEHANDLE h) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", unsigned(h));
    return std::string(text);
  };
  // State s1 needs a digit. From s2 the rule can end through the epsilon, which is the optional
  // part left out, or refer to itself for the next digit.
  EXPECT_EQ(engine->walk(engine->rules[0].hRule).graph,
            "s1: rule " + hex(engine->rules[1].hRule) + " -> s2; s2: eps -> end; rule " + hex(engine->rules[0].hRule) +
                " -> end;");
  EXPECT_EQ(engine->walk(engine->rules[1].hRule).graph, "s1: word one/1 -> end; word two -> end;");

  ASSERT_EQ(host->setRuleState(g, u"digits", false), S_OK);
  ASSERT_EQ(host->setRuleState(g, u"digits", false), S_OK) << "no change, no call";
  ASSERT_EQ(host->setGrammarState(g, SPGS_DISABLED), S_OK);
  EXPECT_EQ(host->setRuleState(g, u"digit", true), E_INVALIDARG) << "not a top-level rule";
  EXPECT_EQ(host->setRuleState(g + 1, u"digits", true), E_INVALIDARG);
  // Four rule state calls and one grammar state call leave only two entries: the repeated
  // deactivation and the two refused calls never reached the engine.
  EXPECT_EQ(calls(), "RuleNotify DEACTIVATE 1\nSetGrammarState 1 0\n");

  MemoryFeed feed = silence(6400);
  EXPECT_EQ(host->recognize(feed), S_OK);
  // The first 30 characters stop just before the value of realtime, so the rest of the entry is
  // left out of the comparison.
  EXPECT_EQ(calls().substr(0, 30), "RecognizeStream new=1 realtime");

  ASSERT_EQ(host->setRuleState(g, u"digits", true), S_OK);
  // Keeps the engine alive past the reset below; without this reference its log could be gone when
  // it is read.
  const atl::ComPtr<ISpSREngine> keep(host->engine());
  host.reset();
  // Tear-down undoes the set-up in reverse: the active rule is deactivated, both rules are
  // removed, then the grammar and last the context are deleted.
  EXPECT_EQ(calls(), "RuleNotify ACTIVATE 1\nRuleNotify DEACTIVATE 1\nRuleNotify REMOVE 2\nOnDeleteGrammar 1\n"
                     "OnDeleteRecoContext\n");
}

TEST_F(RecoHostTest, FeedsTheWholeStreamAndRecordsEventsAndPhrases) {
  // The script belongs to the next engine created, so these lines must stay ahead of open().
  mock::MockSrEngine::nextScript.soundStartAt = 1280;
  mock::MockSrEngine::nextScript.soundEndAt = 8000;
  open();
  host->setMaxAlternates(5);
  GrammarId g = 0;
  ASSERT_EQ(host->loadGrammar(grammar(kDigits), &g), S_OK);
  ASSERT_EQ(host->loadGrammar(grammar(rule("yes", "<P>yes</P> please")), nullptr), S_OK);
  // Reads are 640 bytes, so 25 of them cover 16000 and one byte is left for a short last read.
  MemoryFeed feed = silence(16001);  // not a whole number of reads
  ASSERT_EQ(host->recognize(feed), S_OK);

  ASSERT_EQ(host->streams().size(), 1u);
  const auto& s = host->streams()[0];
  EXPECT_EQ(s.bytesRead, 16001u);
  EXPECT_EQ(s.notifySize, 640u);
  // The engine synchronizes every 3200 bytes starting at 0, so the last one falls at 16000, one
  // byte before the end.
  EXPECT_EQ(s.syncs, (std::vector<uint64_t>{0, 3200, 6400, 9600, 12800, 16000}));
  EXPECT_EQ(s.positions, s.syncs);

  std::string events;
  for (const auto& e : host->events()) {
    events += std::to_string(e.event.eEventId) + "@" + std::to_string(e.event.ullAudioStreamOffset) + " ";
  }
  // Each item is event id@stream offset. The sound events sit at the script's 1280 and 8000, and
  // the last event carries the full length, odd byte included.
  EXPECT_EQ(events, "48@0 35@1280 37@1280 36@8000 38@8000 34@16001 ");

  ASSERT_EQ(host->recognitions().size(), 1u);
  const auto& r = host->recognitions()[0];
  EXPECT_FALSE(r.falseRecognition);
  EXPECT_EQ(r.start, 1280u);
  EXPECT_EQ(r.end, 8000u);
  ASSERT_TRUE(r.hasPhrase);
  EXPECT_EQ(plat::utf16ToUtf8(r.phrase.rule.name), "digits");
  // The display form comes from DISP="1" in the grammar, while the lexical form stays "one". Words
  // without DISP show their own text, as "yes please" does below.
  EXPECT_EQ(words(r.phrase), "1");
  EXPECT_EQ(plat::utf16ToUtf8(r.phrase.elements[0].lexical), "one");
  EXPECT_EQ(r.phrase.rule.engineConfidence, 0.75f) << "the engine's change through InitFromPhrase";
  EXPECT_EQ(r.phrase.elements[0].engineConfidence, 0.75f);
  ASSERT_EQ(r.phrase.rule.children.size(), 1u);
  EXPECT_EQ(plat::utf16ToUtf8(r.phrase.rule.children[0].name), "digit");
  // Five alternates are allowed, but only one other grammar is loaded, so only its rule can be
  // offered.
  ASSERT_EQ(r.alternates.size(), 1u);
  EXPECT_EQ(plat::utf16ToUtf8(r.alternates[0].rule.name), "yes");
  EXPECT_EQ(words(r.alternates[0]), "yes please");
  EXPECT_TRUE(host->protocolErrors().empty()) << joined(host->protocolErrors());
}

TEST_F(RecoHostTest, DeliversGrammarChangesInsideSynchronizeOnTheStreamThread) {
  open();
  GrammarId first = 0;
  ASSERT_EQ(host->loadGrammar(grammar(kDigits), &first), S_OK);
  // Drops the set-up and first grammar entries, so the comparison below starts with the stream.
  calls();
  GrammarId second = 0;
  host->atOffset(4000, [&] {
    // S_OK here means accepted, not delivered: the engine hears of the grammar only at its next
    // Synchronize.
    EXPECT_EQ(host->loadGrammar(grammar(rule("stop", "stop")), &second), S_OK) << "queued";
    EXPECT_EQ(host->setRuleState(first, u"digits", false), S_OK);
  });
  MemoryFeed feed = silence(9600);
  ASSERT_EQ(host->recognize(feed), S_OK);
  // Asked for by hRequestSync, or made at the next sync the engine makes on its own.
  EXPECT_EQ(calls(),
            "RecognizeStream new=1 realtime=0\nOnCreateGrammar [sync]\nWordNotify ADD stop [sync]\n"
            "RuleNotify ADD 1 [sync]\nRuleNotify ACTIVATE 1 [sync]\nSetGrammarState 2 1 [sync]\n"
            "RuleNotify DEACTIVATE 1 [sync]\nRecognizeStream end\n");
  // The first change is the load made before the stream; the two from the callback follow in the
  // order they were asked for.
  ASSERT_EQ(host->changes().size(), 3u);
  EXPECT_EQ(host->changes()[1].what, "load grammar 2");
  EXPECT_TRUE(host->changes()[1].insideSynchronize);
  EXPECT_EQ(host->changes()[1].stream, 1u);
  EXPECT_EQ(host->changes()[2].what, "deactivate rule \"digits\" of grammar 1");
  EXPECT_EQ(host->changes()[2].result, S_OK);
  // Data was there all along, so the engine went on reading: the change came
  // with the next Synchronize it makes every 3200 bytes.
  EXPECT_EQ(host->streams()[0].syncs[2], 6400u);
  // The order is digits, digit, stop: digits was switched off, digit was never active, and stop
  // came in active with the second grammar.
  EXPECT_EQ(engine->active, (std::vector<bool>{false, false, true}));
}

TEST_F(RecoHostTest, MakesChangesLeftAfterTheLastSynchronizeOnceTheStreamEnds) {
  open();
  GrammarId g = 0;
  ASSERT_EQ(host->loadGrammar(grammar(kDigits), &g), S_OK);
  // Offset 5000 lies after the Synchronize at 3200, and the stream is over before another one
  // could carry the change.
  host->atOffset(5000, [&] { host->deleteGrammar(g); });
  MemoryFeed feed = silence(6000);  // ends before the engine's next Synchronize at 6400
  ASSERT_EQ(host->recognize(feed), S_OK);
  ASSERT_EQ(host->changes().size(), 2u);
  EXPECT_EQ(host->changes()[1].what, "delete grammar 1");
  EXPECT_FALSE(host->changes()[1].insideSynchronize);
  EXPECT_EQ(engine->log.back(), "OnDeleteGrammar 1");
}

TEST_F(RecoHostTest, ReadAndDataAvailableFaults) {
  using Faults = sapi::host::HostFaults;
  // One fault setting with the bytes the engine should get and the number of reads it should make,
  // counting a read that fails or finds the end.
  struct Case {
    const char* name;
    Faults faults;
    uint64_t bytesRead;
    uint32_t reads;
  };
  // Without a fault, ten reads of 640 bytes take all 6400 and the eleventh finds the end. A short
  // second read gives 640 + 100 = 740 and the engine stops there. A failing third read leaves the
  // 1280 bytes of the first two. The first Synchronize comes at offset 0, before any read, so
  // ending there gives 0 and 0.
  const Case cases[] = {
      {"no fault", {}, 6400, 11},
      {"the second read short", {.shortReadAt = 2, .shortReadBytes = 100}, 740, 2},
      {"the third read fails", {.failReadAt = 3}, 1280, 3},
      // The fourth read takes the 80 bytes left, the fifth finds the end.
      {"a stream that ends after 2000 bytes", {.endAfterBytes = 2000}, 2000, 5},
      {"DataAvailable unknown: the engine waits on the events", {.dataAvailable = 0xFFFFFFFF}, 6400, 11},
      {"the first Synchronize ends the stream", {.endAtSync = 1}, 0, 0},
  };
  open();
  ASSERT_EQ(host->loadGrammar(grammar(kDigits), nullptr), S_OK);
  for (const Case& c : cases) {
    // The whole setting is replaced, so no fault carries over from the case before, though host
    // and engine stay the same.
    host->faults() = c.faults;
    MemoryFeed feed = silence(6400);
    // A stream cut short by a fault still counts as a finished call, even when a read failed.
    EXPECT_EQ(host->recognize(feed), S_OK) << c.name;
    EXPECT_EQ(host->streams().back().bytesRead, c.bytesRead) << c.name;
    EXPECT_EQ(host->streams().back().reads, c.reads) << c.name;
  }
  // Faults the host brings about itself are not held against the engine as protocol errors.
  EXPECT_TRUE(host->protocolErrors().empty()) << joined(host->protocolErrors());
}

TEST_F(RecoHostTest, AlternatesAreRefusedByRuleOrAll) {
  mock::MockSrEngine::nextScript.soundStartAt = 0;
  open();
  host->setMaxAlternates(1);
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(host->loadGrammar(grammar(rule(name, name)), nullptr), S_OK);
  // Every call runs a fresh stream, so a fault set between two calls applies to the next one.
  const auto alternates = [&]() {
    MemoryFeed feed = silence(1280);
    EXPECT_EQ(host->recognize(feed), S_OK);
    std::string out;
    for (const auto& a : host->recognitions().back().alternates) out += plat::utf16ToUtf8(a.rule.name);
    return out;
  };
  // Rule a is the recognition itself, which leaves b and c as alternates, and the maximum of 1
  // stops after b.
  EXPECT_EQ(alternates(), "b");
  host->faults().refusedAlternates = {u"b"};
  EXPECT_EQ(alternates(), "c") << "the next accepted one takes its place";
  host->faults().refuseAlternates = true;
  EXPECT_EQ(alternates(), "");
}

TEST_F(RecoHostTest, AFalseRecognitionAndAGrammarTheEngineRefuses) {
  mock::MockSrEngine::nextScript.soundStartAt = 0;
  mock::MockSrEngine::nextScript.falseRecognition = true;
  open();
  ASSERT_EQ(host->loadGrammar(grammar(kDigits), nullptr), S_OK);
  calls();
  EXPECT_EQ(host->loadGrammar(grammar(rule("free", "say <DICTATION/>")), nullptr), E_INVALIDARG);
  // The refused grammar is taken back: its rule is removed and the grammar deleted, with no
  // activation in between. It had already used up id 2.
  EXPECT_EQ(calls(), "OnCreateGrammar\nWordNotify ADD say\nRuleNotify ADD 1\nRuleNotify REMOVE 1\nOnDeleteGrammar 2\n");
  MemoryFeed feed = silence(1280);
  ASSERT_EQ(host->recognize(feed), S_OK);
  ASSERT_EQ(host->recognitions().size(), 1u);
  EXPECT_TRUE(host->recognitions()[0].falseRecognition);
  // Index 3 is the fourth event, so three others come before the false recognition.
  EXPECT_EQ(host->events()[3].event.eEventId, SPEI_FALSE_RECOGNITION);
}

TEST_F(RecoHostTest, ReadsALiveStreamAsItArrives) {
  open();
  ASSERT_EQ(host->loadGrammar(grammar(kDigits), nullptr), S_OK);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // Writes 5000 bytes in pieces that do not match the read size, with pauses, so the engine has to
  // wait for data. Closing the write end is what lets the reader see the end of the stream.
  std::thread writer([&] {
    std::vector<uint8_t> chunk(1000, 0);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(::write(pipe[1], chunk.data(), chunk.size()), 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(pipe[1]);
  });
  {
    // The inner block ends the feed's life before the read end of the pipe is closed.
    sapi::host::DescriptorFeed feed(pipe[0]);
    EXPECT_EQ(host->recognize(feed, true, true), S_OK);
  }
  writer.join();
  ::close(pipe[0]);
  EXPECT_EQ(host->streams()[0].bytesRead, 5000u);
  // The last log entry marks the end of the stream, so the one before it is the start entry with
  // the flags.
  EXPECT_NE(engine->log[engine->log.size() - 2].find("realtime=1"), std::string::npos);
}

TEST_F(RecoHostTest, RefusesCallsThatBreakTheProtocol) {
  open();
  GrammarId g = 0;
  ASSERT_EQ(host->loadGrammar(grammar(kDigits), &g), S_OK);
  // The calls below go straight to the site while no stream is running, in place of the engine.
  ISpSREngineSite* site = engine->site();
  const SPRULEHANDLE digits = host->ruleHandle(g, u"digits");
  ASSERT_NE(uint32_t(digits), 0u);
  SPEVENT event{};
  event.eEventId = SPEI_SOUND_START;
  EXPECT_EQ(site->AddEvent(&event, {}), E_INVALIDARG) << "outside a stream";
  uint32_t read = 0;
  uint8_t buffer[4];
  EXPECT_EQ(site->Read(buffer, 4, &read), E_UNEXPECTED);
  SPPARSEINFO parse{};
  parse.cbSize = 56;
  parse.hRule = digits;
  // Starts as a non-null dummy that is never followed, so the null check below shows that a
  // refused call clears the output.
  ISpPhraseBuilder* builder = reinterpret_cast<ISpPhraseBuilder*>(1);
  EXPECT_EQ(site->ParseFromTransitions(&parse, &builder), E_INVALIDARG);
  EXPECT_EQ(builder, nullptr);
  parse.cbSize = sizeof parse;
  SPPATHENTRY entry{};
  // A value the host gave to no transition; the same number is used below as an unknown rule
  // handle.
  entry.hTransition = SPTRANSITIONID(0x4242);
  parse.cTransitions = 1;
  parse.pPath = &entry;
  EXPECT_EQ(site->ParseFromTransitions(&parse, &builder), E_INVALIDARG);
  parse.cTransitions = 0;
  // The call itself is well formed, so it fails with a plain result and adds nothing to the
  // protocol errors.
  EXPECT_EQ(site->ParseFromTransitions(&parse, &builder), SP_NO_PARSE_FOUND) << "a digit is needed";
  EXPECT_EQ(builder, nullptr);
  SPRULEENTRY unknown{};
  unknown.hRule = SPRULEHANDLE(0x4242);
  EXPECT_EQ(site->GetRuleInfo(&unknown, SPRIO_NONE), E_INVALIDARG);
  uint32_t most = 0;
  EXPECT_EQ(site->GetMaxAlternates(SPRULEHANDLE(0x4242), &most), E_INVALIDARG);
  EXPECT_EQ(site->IsAlternate(digits, digits), S_OK);
  // One line per breach, in the order of the calls. The empty parse and IsAlternate leave no line.
  EXPECT_EQ(joined(host->protocolErrors()),
            "AddEvent of event 35 outside a stream\nRead outside a stream\n"
            "ParseFromTransitions with cbSize 56, not " + std::to_string(sizeof(SPPARSEINFO)) + "\n"
            "ParseFromTransitions with transition 0x00004242, which is unknown\n"
            "GetRuleInfo of unknown rule 0x00004242\nGetMaxAlternates of unknown rule 0x00004242\n");
}

TEST_F(RecoHostTest, RefusesEventsAndResultsOutsideTheAudioRead) {
  open();
  ASSERT_EQ(host->loadGrammar(grammar(kDigits), nullptr), S_OK);
  ISpSREngineSite* site = engine->site();
  // All start as S_OK, so if the callback never ran, the checks for a refusal would fail.
  HRESULT early = S_OK, late = S_OK, result = S_OK;
  host->atOffset(640, [&] {
    SPEVENT e{};
    e.eEventId = SPEI_SOUND_START;
    // Offset 640 is exactly what has been read and is still allowed; 641 is one byte too far.
    e.ullAudioStreamOffset = 640;
    early = site->AddEvent(&e, {});
    e.ullAudioStreamOffset = 641;
    late = site->AddEvent(&e, {});
    SPRECORESULTINFO r{};
    r.cbSize = sizeof r;
    r.eResultType = SPRT_CFG | SPRT_FALSE_RECOGNITION;
    // The result ends at 700, past the 640 bytes read so far, so it is refused although the rest
    // of it is filled in.
    r.ullStreamPosEnd = 700;
    result = site->Recognition(&r);
  });
  MemoryFeed feed = silence(1280);
  ASSERT_EQ(host->recognize(feed), S_OK);
  EXPECT_EQ(early, S_OK);
  EXPECT_EQ(late, SPERR_STREAM_POS_INVALID);
  EXPECT_EQ(result, SPERR_STREAM_POS_INVALID);
  EXPECT_EQ(host->protocolErrors().size(), 2u);
}

TEST_F(RecoHostTest, SaysWhyAnEngineCannotBeOpened) {
  mock::MockSrEngine::nextScript.sampleRate = 8000;
  std::string why;
  EXPECT_EQ(host->open(qtest::kMockRecognizerToken, &why), E_NOTIMPL);
  // The host passes on the engine's own error code, E_NOTIMPL, and puts the same value in hex into
  // the message.
  EXPECT_EQ(why, "the engine names no input audio format (0x80004001)");
}

}  // namespace
