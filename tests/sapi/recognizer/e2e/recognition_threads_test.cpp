// Speech recognized end to end: the recognizer engine server as qolm-install
// installs it, with the demo language data, driven through the speech
// runtime's host as an application drives it, over the example WAV files
// (espeak-ng voices the demo data was not trained on) and the example
// grammars. What the server reports through its site is checked: the
// events at their offsets, recognitions with words and confidence classes,
// false recognitions, alternates, the ends of a stream, grammar changes
// inside Synchronize, the private mark and the raw audio dump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/com/com_activation.h"
#include "platform/plat_installroot.h"
#include "platform/plat_registry.h"
#include "platform/sapi/host/grammar_xml.h"
#include "platform/sapi/host/reco_host.h"
#include "runtime/qx_edition.h"
#include "tests/support/test_support.h"
#include "tools/decode/wav_reader.h"
#include "tools/install/install_command.h"
#include "tools/recognize/recognize_command.h"

namespace qtest {
namespace {

namespace fs = std::filesystem;
using sapi::host::MemoryFeed;
using sapi::host::RecoHost;
using sapi::host::Recognition;
using sapi::host::RecordedEvent;

const std::u16string kToken = std::u16string(sapi::kRecognizerTokens) + u"\\QOLMSREngine";

std::vector<int16_t> example(const std::string& name) {
  const wav::ReadResult r = wav::readFile(std::string(QOLM_EXAMPLES_DIRECTORY) + "/" + name, 16000);
  EXPECT_TRUE(r.ok) << name << ": " << r.error;
  return r.samples;
}

std::vector<const RecordedEvent*> eventsOf(const RecoHost& host, uint32_t id) {
  std::vector<const RecordedEvent*> found;
  for (const RecordedEvent& e : host.events()) {
    if (e.event.eEventId == id) found.push_back(&e);
  }
  return found;
}

class ServerRecognition : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ostringstream out, err;
#if QX_EDITION_CE5
    install::CommandIo io{out, err, QOLM_DATA_DIRECTORY, "", "", {}, {}, QOLM_PAXELLOG_LIBRARY,
                          QOLM_RECOGNIZER_SERVER, QOLM_G2P_PLUGIN};
    ASSERT_EQ(install::run({"--root", root.string(), "--ce5"}, io), 0) << err.str();
#else
    install::CommandIo io{out, err, QOLM_DATA_DIRECTORY, QOLM_G2P_PLUGIN, QOLM_RECOGNIZER_SERVER};
    ASSERT_EQ(install::run({"--root", root.string()}, io), 0) << err.str();
#endif
  }
  void TearDown() override {
    host.reset();
    plat::useInstallRoot("");
    CoFreeUnusedLibraries();
  }
  // A value of the recognizer token, set before the engine is opened.
  void setToken(const char16_t* subKey, const char16_t* name, const std::u16string& value) {
    const std::u16string key = kToken + u"\\" + subKey;
    ASSERT_EQ(plat::registrySeedString(plat::kHkeyLocalMachine, key.c_str(), name, value), 0u);
  }
  void open(const char* grammar) {
    host = std::make_unique<RecoHost>();
    std::string why;
    ASSERT_EQ(host->open(kToken, &why), S_OK) << why;
    sapi::host::GrammarLoad g =
        sapi::host::loadGrammarFile(std::string(QOLM_EXAMPLES_DIRECTORY) + "/" + grammar, host->language());
    ASSERT_TRUE(g.ok) << grammar;
    ASSERT_EQ(host->loadGrammar(std::move(g.grammar), &grammarId), S_OK);
  }
  HRESULT recognize(const std::vector<int16_t>& samples) {
    MemoryFeed feed = MemoryFeed::fromSamples(samples);
    return host->recognize(feed, true, false);
  }

  TempDir dir;
  const fs::path root = dir.path() / "device";
  std::unique_ptr<RecoHost> host;
  sapi::host::GrammarId grammarId = 0;
};

TEST_F(ServerRecognition, DigitStringWithEventsAtTheirOffsetsAndConfidenceClasses) {
  ASSERT_NO_FATAL_FAILURE(open("digits.xml"));
  const std::vector<int16_t> audio = example("digits-3.wav");
  ASSERT_EQ(recognize(audio), S_OK);
  EXPECT_TRUE(host->protocolErrors().empty()) << host->protocolErrors()[0];
  ASSERT_EQ(host->recognitions().size(), 1u);
  const Recognition& r = host->recognitions()[0];
  EXPECT_FALSE(r.falseRecognition);
  ASSERT_TRUE(r.hasPhrase);
  EXPECT_EQ(r.phrase.text(), u"three zero eight six two");
  EXPECT_EQ(r.phrase.rule.name, u"digits");

  // Sound start and phrase start at one offset, sound end after it; the
  // phrase lies between them and inside the audio (0.3 s of silence lead).
  const auto starts = eventsOf(*host, SPEI_SOUND_START), phrases = eventsOf(*host, SPEI_PHRASE_START),
             ends = eventsOf(*host, SPEI_SOUND_END);
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(phrases.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  const uint64_t start = starts[0]->event.ullAudioStreamOffset, end = ends[0]->event.ullAudioStreamOffset;
  EXPECT_EQ(phrases[0]->event.ullAudioStreamOffset, start);
  EXPECT_GT(start, 0u);
  EXPECT_LT(start, 16000u);  // within the first half second
  // The phrase starts where its first word does, never before the sound; it
  // ends where its last word does, inside the audio.
  EXPECT_GE(r.start, start);
  EXPECT_LT(r.start, start + 3200);
  EXPECT_GT(r.end, r.start);
  EXPECT_LE(r.end, 2 * audio.size());
  EXPECT_LE(end, r.end);
  EXPECT_EQ(r.phrase.position, r.start);

  // Words in order, each inside the phrase, each with its class and the
  // engine's confidence behind it.
  uint32_t previous = 0;
  for (const auto& e : r.phrase.elements) {
    EXPECT_GE(e.offset, previous);
    EXPECT_GT(e.size, 0u);
    EXPECT_LE(r.phrase.position + e.offset + e.size, r.end);
    const int8_t expected = e.engineConfidence < 0.5f ? SP_LOW_CONFIDENCE
                            : e.engineConfidence >= 0.8f ? SP_HIGH_CONFIDENCE
                                                          : SP_NORMAL_CONFIDENCE;
    EXPECT_EQ(e.actualConfidence, expected) << e.engineConfidence;
    previous = e.offset + e.size;
  }
  EXPECT_GT(r.phrase.rule.engineConfidence, 0.4f);

  // The position reports and synchronisations of a 50-frame cycle.
  const sapi::host::StreamRecord& s = host->streams().back();
  EXPECT_EQ(s.notifySize, 3840u);
  EXPECT_EQ(s.bytesRead, 2 * audio.size());
  ASSERT_GE(s.positions.size(), 4u);
  EXPECT_EQ(s.positions[0], 0u);
}

TEST_F(ServerRecognition, EachExampleThroughItsGrammar) {
  struct Case {
    const char* grammar;
    const char* file;
    const char16_t* words;
  };
  const Case cases[] = {{"yes-no.xml", "yes.wav", u"yes"},         {"yes-no.xml", "no.wav", u"no"},
                        {"digits.xml", "digits-1.wav", u"four two seven"}, {"commands.xml", "command-1.wav", u"stop"},
                        {"home.xml", "words-1.wav", u"kitchen"}};
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(open(c.grammar));
    ASSERT_EQ(recognize(example(c.file)), S_OK) << c.file;
    ASSERT_EQ(host->recognitions().size(), 1u) << c.file;
    EXPECT_EQ(host->recognitions()[0].phrase.text(), c.words) << c.file;
    host.reset();
  }
}

TEST_F(ServerRecognition, ResultBelowTheRejectionThresholdIsAFalseRecognitionWithItsPhrase) {
  ASSERT_NO_FATAL_FAILURE(open("yes-no.xml"));
  ASSERT_EQ(host->engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"AbsoluteRejectionThreshold", 9999), S_OK);
  ASSERT_EQ(recognize(example("yes.wav")), S_OK);
  ASSERT_EQ(host->recognitions().size(), 1u);
  const Recognition& r = host->recognitions()[0];
  EXPECT_TRUE(r.falseRecognition);
  ASSERT_TRUE(r.hasPhrase);
  EXPECT_EQ(r.phrase.text(), u"yes");
}

TEST_F(ServerRecognition, AlternatesAreThoseTheRuntimeAccepts) {
  ASSERT_NO_FATAL_FAILURE(open("commands.xml"));
  // The N-best list of the second pass.
  ASSERT_EQ(host->engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"SecondPassEnable", 1), S_OK);
  ASSERT_EQ(host->engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"MaxNBestSecondPass", 4), S_OK);
  ASSERT_EQ(host->engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"MaxNBest", 4), S_OK);
  // The demo data tells "open" from every other command by about 3500 in
  // score, more than the default beam (2500) lets live: only a wider beam
  // brings other words to the end of the first pass, and so to the N-best.
  ASSERT_EQ(host->engine()->SetPropertyNum(SPPROPSRC_RECO_INST, nullptr, u"InitBeamWidth", 8000), S_OK);
  host->setMaxAlternates(3);
  ASSERT_EQ(recognize(example("command-2.wav")), S_OK);
  ASSERT_EQ(host->recognitions().size(), 1u);
  const Recognition& accepted = host->recognitions()[0];
  EXPECT_EQ(accepted.phrase.text(), u"open");
  ASSERT_GE(accepted.alternates.size(), 2u);
  EXPECT_LE(accepted.alternates.size(), 3u);
  for (const auto& a : accepted.alternates) {
    EXPECT_EQ(a.rule.name, u"command");
    EXPECT_NE(a.text(), u"open");
  }

  // A host that asks for fewer gets no more, though the N-best holds more.
  host->setMaxAlternates(1);
  ASSERT_EQ(recognize(example("command-2.wav")), S_OK);
  ASSERT_EQ(host->recognitions().size(), 2u);
  EXPECT_EQ(host->recognitions()[1].alternates.size(), 1u);

  // Alternates of a rule the runtime does not accept are left out.
  host->setMaxAlternates(3);
  host->faults().refusedAlternates = {u"command"};
  ASSERT_EQ(recognize(example("command-2.wav")), S_OK);
  ASSERT_EQ(host->recognitions().size(), 3u);
  EXPECT_EQ(host->recognitions()[2].phrase.text(), u"open");
  EXPECT_TRUE(host->recognitions()[2].alternates.empty());
}

TEST_F(ServerRecognition, StreamsEndByShortReadAndByTimeout) {
  ASSERT_NO_FATAL_FAILURE(open("digits.xml"));
  // A read that delivers 100 bytes where 3840 were asked is the last.
  host->faults().shortReadAt = 1;
  host->faults().shortReadBytes = 100;
  ASSERT_EQ(recognize(example("digits-1.wav")), S_OK);
  EXPECT_EQ(host->streams().back().reads, 1u);
  EXPECT_EQ(host->streams().back().bytesRead, 100u);
  EXPECT_TRUE(host->recognitions().empty());
  host->faults() = {};

  // Live audio that stops coming: after 50 frames' time without data the
  // stream ends, and well.
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const std::vector<uint8_t> some(3840 * 2, 0);
  ASSERT_EQ(::write(pipe[1], some.data(), some.size()), ssize_t(some.size()));
  std::chrono::steady_clock::duration waited{};
  {
    sapi::host::DescriptorFeed feed(pipe[0]);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(host->recognize(feed, true, true), S_OK);
    waited = std::chrono::steady_clock::now() - before;
    ::close(pipe[1]);
  }
  // The feed's reader has been joined: only now is its descriptor closed.
  ::close(pipe[0]);
  EXPECT_EQ(host->streams().back().bytesRead, some.size());
  EXPECT_GE(waited, std::chrono::milliseconds(550));
}

TEST_F(ServerRecognition, GrammarChangesComeInsideSynchronize) {
  ASSERT_NO_FATAL_FAILURE(open("digits.xml"));
  // Two digit strings with two seconds of silence between them. Early in
  // the stream the rule is switched off and on again: the runtime is not
  // synchronised while speech runs, so the changes come with the first
  // Synchronize after the first result, while the machine listens again.
  std::vector<int16_t> audio = example("digits-1.wav");
  audio.resize(audio.size() + 32000, 0);
  const std::vector<int16_t> second = example("digits-3.wav");
  audio.insert(audio.end(), second.begin(), second.end());
  host->atOffset(3840, [&] {
    host->setRuleState(grammarId, u"digits", false);
    host->setRuleState(grammarId, u"digits", true);
  });
  ASSERT_EQ(recognize(audio), S_OK);
  size_t inside = 0;
  for (const auto& c : host->changes()) {
    if (c.what.find("rule") == std::string::npos) continue;
    EXPECT_TRUE(c.insideSynchronize) << c.what;
    EXPECT_EQ(c.stream, 1u) << c.what;
    EXPECT_EQ(c.result, S_OK) << c.what;
    ++inside;
  }
  EXPECT_EQ(inside, 2u);
  ASSERT_EQ(host->recognitions().size(), 2u);
  EXPECT_EQ(host->recognitions()[0].phrase.text(), u"four two seven");
  EXPECT_EQ(host->recognitions()[1].phrase.text(), u"three zero eight six two");
  EXPECT_GT(host->recognitions()[1].start, 2 * (audio.size() - second.size()) - 16000);
}

TEST_F(ServerRecognition, PrivateMarksWhileSpeechRunsAndTheRawAudioDump) {
  fs::create_directories(root / "Temp");
  setToken(u"Logging", u"StreamFilename", u"\\Temp\\s");
  ASSERT_NO_FATAL_FAILURE(open("digits.xml"));
  const std::vector<int16_t> audio = example("digits-3.wav");
  ASSERT_EQ(recognize(audio), S_OK);
  // Speech runs through four 50-frame cycles: every second one of the
  // process is marked, at the position last reported.
  const auto marks = eventsOf(*host, SPEI_SR_PRIVATE);
  ASSERT_EQ(marks.size(), 2u);
  for (const RecordedEvent* m : marks) {
    EXPECT_EQ(uint32_t(m->event.wParam), 0xAAAAAAAAu);
    EXPECT_EQ(m->event.lParam, 0x55555555);
  }

  // The dump holds the stream's bytes as read. Its number is the stream's
  // in the process. (The CE 5 edition writes no dump.)
  std::vector<fs::path> dumps;
  for (const auto& f : fs::directory_iterator(root / "Temp")) dumps.push_back(f.path());
  if (qx::kCe5) {
    EXPECT_TRUE(dumps.empty());
    return;
  }
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].extension(), ".pcm");
  std::ifstream in(dumps[0], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 2 * audio.size());
  EXPECT_EQ(std::memcmp(bytes.data(), audio.data(), bytes.size()), 0);
}

TEST_F(ServerRecognition, QolmRecognizeOverTheInstallation) {
  plat::useInstallRoot("");
  const std::string examples = QOLM_EXAMPLES_DIRECTORY;
  std::ostringstream out, err;
  recognize::CommandIo io{out, err, -1};
  ASSERT_EQ(recognize::run({"--root", root.string(), examples + "/yes-no.xml", examples + "/no.wav", examples + "/yes.wav"}, io),
            0)
      << err.str();
  std::istringstream lines(out.str());
  std::string line;
  std::vector<std::string> words;
  while (std::getline(lines, line)) {
    // FILE, RULE, WORDS, CONFIDENCE.
    const size_t rule = line.find('\t'), text = line.find('\t', rule + 1), confidence = line.find('\t', text + 1);
    ASSERT_NE(confidence, std::string::npos) << line;
    EXPECT_EQ(line.substr(rule + 1, text - rule - 1), "answer");
    words.push_back(line.substr(text + 1, confidence - text - 1));
  }
  EXPECT_EQ(words, (std::vector<std::string>{"no", "yes"}));
}

TEST_F(ServerRecognition, QolmRecognizeHearsATightFileWithItsLeadInAndReportsPositionsInTheFile) {
  // Speech from the file's first sample to its last: the front end learns
  // the background from the lead-in, not from the first digit.
  plat::useInstallRoot("");
  const std::string file = std::string(QOLM_EXAMPLES_DIRECTORY) + "/digits-tight.wav";
  const uint64_t bytes = 2 * example("digits-tight.wav").size();
  std::ostringstream out, err;
  recognize::CommandIo io{out, err, -1};
  ASSERT_EQ(recognize::run({"--root", root.string(), "--json", std::string(QOLM_EXAMPLES_DIRECTORY) + "/digits.xml", file}, io),
            0)
      << err.str();
  const std::string json = out.str();
  EXPECT_NE(json.find("\"phrase\":{\"rule\":\"digits\",\"text\":\"oh five\""), std::string::npos) << json;
  // Every word lies inside the file, the result too.
  size_t words = 0;
  for (size_t at = json.find("{\"text\":"); at != std::string::npos; at = json.find("{\"text\":", at + 1)) {
    const size_t start = json.find("\"start\":", at), size = json.find("\"size\":", at);
    ASSERT_NE(size, std::string::npos) << json;
    const uint64_t from = std::stoull(json.substr(start + 8)), length = std::stoull(json.substr(size + 7));
    EXPECT_LE(from + length, bytes) << json;
    ++words;
  }
  EXPECT_EQ(words, 2u) << json;
  const size_t end = json.find("\"end\":");
  ASSERT_NE(end, std::string::npos) << json;
  EXPECT_LE(std::stoull(json.substr(end + 6)), bytes) << json;
}

}  // namespace
}  // namespace qtest
