// qolm-decode end to end over language data trained in the test from
// tones: WAV files in, a line per utterance out, refusals on standard
// error; both kinds of context file; the command line's errors.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>

#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/object_heap.h"
#include "tests/tools/decode/command/decode_run.h"
#include "tests/tools/decode/command/tone_language.h"
#include "recognizer/api/lng_object.h"
#include "tools/decode/decode_command.h"
#include "tools/decode/entry_words.h"
#include "tools/decode/wav_writer.h"
#include "tools/fixtures/context_image_writer.h"
#include "tools/fixtures/description_reader.h"
#include "tools/fixtures/langdata_writer.h"

namespace {

using decodetest::audio;
using decodetest::Line;
using decodetest::Outcome;
using decodetest::wordsByFile;
using Bytes = std::vector<uint8_t>;

constexpr decodetest::Word kA = decodetest::kAlpha, kB = decodetest::kBravo, kQuiet = decodetest::kSilence;

class DecodeCommand : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    tones = decodetest::toneLanguage();
    lang = file("tones.lng", tones.block);
    words = file("words.ctx", tones.wordList.text);
  }
  std::string file(const std::string& name, const Bytes& bytes) {
    return dir.write(name, std::string(bytes.begin(), bytes.end())).string();
  }
  std::string file(const std::string& name, const std::string& text) { return dir.write(name, text).string(); }
  std::string wavFile(const std::string& name, const std::vector<decodetest::Stretch>& stretches) {
    const std::vector<int16_t> pcm = audio(stretches, uint32_t(name.size()));
    return file(name, wav::encodeMono16(pcm.data(), pcm.size()));
  }
  static Outcome run(const std::vector<std::string>& args) { return decodetest::runDecode(args); }
  static std::vector<Line> lines(const std::string& out) { return decodetest::outputLines(out); }

  qtest::TempDir dir;
  decodetest::ToneLanguage tones;
  std::string lang, words;
};

TEST_F(DecodeCommand, RecognizesEachFileOnALineOfItsOwn) {
  const std::string alpha = wavFile("alpha.wav", {{kQuiet, 0.5}, {kA, 0.4}, {kQuiet, 1.0}});
  const std::string bravo = wavFile("bravo.wav", {{kQuiet, 0.3}, {kB, 0.5}, {kQuiet, 1.0}});
  // Without the end of speech in the file: the end of the input ends it.
  const std::string cut = wavFile("cut.wav", {{kQuiet, 0.4}, {kB, 0.4}, {kQuiet, 0.2}});
  const std::string quiet = wavFile("quiet.wav", {{kQuiet, 1.5}});
  const Outcome o = run({"--lang", lang, "--context", words, alpha, bravo, cut, quiet});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const auto got = wordsByFile(o.out);
  EXPECT_EQ(got, (std::map<std::string, std::string>{{alpha, "alpha"}, {bravo, "bravo"}, {cut, "bravo"}, {quiet, ""}}));
  // In the order given, each with the span of its words; quiet's without
  // times, confidence 0.
  const std::vector<Line> all = lines(o.out);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].file, alpha);
  EXPECT_NEAR(std::stod(all[0].start), 0.5, 0.15);
  EXPECT_NEAR(std::stod(all[0].end), 0.9, 0.15);
  EXPECT_NE(o.out.find(quiet + "\t\t\t\t0\n"), std::string::npos) << o.out;
}

TEST_F(DecodeCommand, EveryUtteranceOfAFileIsALineWithItsTimes) {
  // Two words 1.5 s apart, then 10 s of digital silence: the front end ends
  // each utterance and starts again after it, and the zeros at the end
  // neither end the file's recognition early nor cost the words.
  std::vector<int16_t> pcm = audio({{kQuiet, 0.5}, {kA, 0.4}, {kQuiet, 1.5}, {kB, 0.5}, {kQuiet, 0.8}}, 3);
  pcm.resize(pcm.size() + 10 * 16000, 0);
  const std::string two = file("two.wav", wav::encodeMono16(pcm.data(), pcm.size()));
  const std::string tail = wavFile("tail.wav", {{kQuiet, 0.5}, {kB, 0.5}, {kQuiet, 0.5}});
  std::vector<int16_t> zeros = audio({{kQuiet, 0.5}, {kB, 0.5}, {kQuiet, 0.5}}, 4);
  zeros.resize(zeros.size() + 10 * 16000, 0);
  const std::string silent = file("silent.wav", wav::encodeMono16(zeros.data(), zeros.size()));
  const Outcome o = run({"--lang", lang, "--context", words, "--why", two, tail, silent});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::vector<Line> all = lines(o.out);
  ASSERT_EQ(all.size(), 4u) << o.out;
  EXPECT_EQ(all[0].file, two);
  EXPECT_EQ(all[0].words, "alpha");
  EXPECT_EQ(all[1].file, two);
  EXPECT_EQ(all[1].words, "bravo");
  EXPECT_NEAR(std::stod(all[0].start), 0.5, 0.15);
  EXPECT_NEAR(std::stod(all[1].start), 2.4, 0.15);
  EXPECT_NEAR(std::stod(all[1].end), 2.9, 0.15);
  EXPECT_EQ(all[2].words, "bravo");
  EXPECT_EQ(all[3].file, silent);
  EXPECT_EQ(all[3].words, "bravo");
  EXPECT_EQ(all[3].why, "recognized");
}

TEST_F(DecodeCommand, RecognizesFilesCutTightAndFilesPaddedWithDigitalSilence) {
  // Speech from the first sample, at one end or both: the command's own
  // lead-in and tail of the file's background give the noise estimate and
  // the end-pointer what they need. A file padded with digital silence has
  // that silence for its background.
  const std::vector<int16_t> tight = audio({{kA, 0.4}, {kQuiet, 0.3}}, 3);
  std::vector<int16_t> padded(4800, 0);
  padded.insert(padded.end(), tight.begin(), tight.end());
  padded.insert(padded.end(), 8000, 0);
  const std::string front = file("front.wav", wav::encodeMono16(tight.data(), tight.size()));
  const std::string zeros = file("zeros.wav", wav::encodeMono16(padded.data(), padded.size()));
  const std::string both = wavFile("both.wav", {{kB, 0.5}});
  const Outcome o = run({"--lang", lang, "--context", words, front, zeros, both});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(wordsByFile(o.out), (std::map<std::string, std::string>{{front, "alpha"}, {zeros, "alpha"}, {both, "bravo"}}));
}

TEST_F(DecodeCommand, ChoosesEachFilesWarpFromItsOwnFrontEndPass) {
  // Warp tables whose scores always choose one class: each file is heard
  // first by the front end alone, whose reset chooses the warp, then
  // recognized at it, and the next file starts again from class 1. The tone
  // models were trained at class 1: chosen, it hears the files as data
  // without tables does; class 2 hears them otherwise (their words go).
  const std::string alpha = wavFile("alpha.wav", {{kQuiet, 0.5}, {kA, 0.4}, {kQuiet, 1.0}});
  const std::string bravo = wavFile("bravo.wav", {{kQuiet, 0.3}, {kB, 0.5}, {kQuiet, 1.0}});
  const auto lines = [&](const std::string& language, const std::vector<std::string>& files) {
    std::vector<std::string> args = {"--lang", language, "--context", words};
    args.insert(args.end(), files.begin(), files.end());
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    std::map<std::string, std::string> byFile;
    std::istringstream in(o.out);
    for (std::string l; std::getline(in, l);) byFile[l.substr(0, l.find('\t'))] = l;
    return byFile;
  };
  const auto unwarped = lines(lang, {alpha, bravo});
  for (const uint16_t chosen : {1, 2}) {
    SCOPED_TRACE(chosen);
    const uint8_t one = chosen == 1 ? 0 : 9, two = chosen == 2 ? 0 : 9;
    fixtures::Warp warp;
    warp.dimension = 1;
    warp.fine = {{0}, {400}};
    warp.centroids = {{200}};
    warp.members = {{0, 1}};
    // Heard at class 2, the tables choose the other class: a warp left over
    // from the file before would change the next file's line.
    warp.groups = {{1, {{1, {one, one, one}}, {2, {two, two, two}}}}, {2, {{1, {two, two, two}}, {2, {one, one, one}}}}};
    decodetest::ToneLanguage warped = tones;
    warped.models.warp = warp;
    const std::string warpedLang = file(
        "warped.lng", fixtures::writeLangData(train::assembleLanguageData(warped.models, warped.vocabulary,
                                                                         {"ENU tones", "test", 1})));
    const auto ab = lines(warpedLang, {alpha, bravo});
    EXPECT_EQ(ab, lines(warpedLang, {bravo, alpha}));
    EXPECT_EQ(ab == unwarped, chosen == 1);
  }
}

TEST_F(DecodeCommand, TakesACompiledImageAsWellAsADescription) {
  const Bytes image = fixtures::writeContextImage(fixtures::readContextDescription(tones.wordList.text));
  const std::string compiled = file("words.img", image);
  const std::string bravo = wavFile("bravo.wav", {{kQuiet, 0.3}, {kB, 0.5}, {kQuiet, 1.0}});
  for (const std::string& context : {words, compiled}) {
    const Outcome o = run({"--lang", lang, "--context", context, bravo});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(wordsByFile(o.out)[bravo], "bravo") << context;
  }
  // And without the second pass.
  const Outcome o = run({"--lang", lang, "--context", compiled, "--param", "17=0", bravo});
  EXPECT_EQ(wordsByFile(o.out)[bravo], "bravo") << o.err;
}

TEST_F(DecodeCommand, TheRejectionThresholdEmptiesTheWordsButKeepsTheConfidence) {
  const std::string alpha = wavFile("alpha.wav", {{kQuiet, 0.5}, {kA, 0.4}, {kQuiet, 1.0}});
  const std::vector<Line> kept = lines(run({"--lang", lang, "--context", words, "--reject", "0", alpha}).out);
  const std::vector<Line> dropped =
      lines(run({"--lang", lang, "--context", words, "--reject", "10000", "--why", alpha}).out);
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(kept[0].words, "alpha");
  if (kept[0].confidence != 10000) {
    EXPECT_EQ(dropped[0].words, "");
    EXPECT_EQ(dropped[0].confidence, kept[0].confidence);
    EXPECT_EQ(dropped[0].start, kept[0].start);
    EXPECT_EQ(dropped[0].why,
              "rejected: confidence " + std::to_string(kept[0].confidence) + " below threshold 10000");
  }
}

TEST_F(DecodeCommand, ALoopThatBeatsTheWordsRejectsThem) {
  // The same tones with a loop over every phone: "bravo" heard by a context
  // of "alpha" alone fits the loop far better than the word it is forced
  // onto, "alpha" fits its word better than the loop. The loop passes
  // through the garbage state from phone to phone, and may stay there: a
  // garbage model of one component (the speech frames' middle) fits the
  // tones worse than their own phones.
  train::ModelSet looped = tones.models;
  looped.garbage.components.resize(1);
  looped.phoneLoop = true;
  looped.loopEntryCost = 200;
  const train::Provenance provenance{"ENU tones", "test", 1};
  const std::string loopLang =
      file("looped.lng", fixtures::writeLangData(train::assembleLanguageData(looped, tones.vocabulary, provenance)));
  const std::string alphaOnly =
      file("alpha.ctx", train::wordListContext(looped, {tones.vocabulary[0]}, provenance).text);
  const std::string alpha = wavFile("alpha.wav", {{kQuiet, 0.5}, {kA, 0.4}, {kQuiet, 1.0}});
  const std::string bravo = wavFile("bravo.wav", {{kQuiet, 0.5}, {kB, 0.4}, {kQuiet, 1.0}});
  auto heard = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"--lang", loopLang, "--context", alphaOnly, "--why", alpha, bravo};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    std::map<std::string, Line> byFile;
    for (const Line& l : lines(o.out)) byFile.emplace(l.file, l);
    return byFile;
  };
  const auto atDefault = heard({"--reject", "1"});
  EXPECT_EQ(atDefault.at(alpha).words, "alpha");
  EXPECT_EQ(atDefault.at(bravo).words, "");
  EXPECT_EQ(atDefault.at(bravo).why, "rejected: the speech-sound loop scored better");
  // Rejection off: the word the grammar forced; the loop off, the same
  // while the threshold still holds.
  EXPECT_EQ(heard({"--reject", "0"}).at(bravo).words, "alpha");
  const auto noLoop = heard({"--reject", "1", "--no-loop"});
  EXPECT_EQ(noLoop.at(bravo).words, "alpha");
  EXPECT_EQ(noLoop.at(bravo).why, "recognized");
}

Bytes withFormat(wav::Format f) {
  const Bytes data(640, 0x10);
  return wav::encode(f, data.data(), data.size());
}

TEST_F(DecodeCommand, RefusesEveryOtherFileAndGoesOn) {
  wav::Format stereo, rate, eight, fl;
  stereo.channels = 2;
  rate.sampleRate = 22050;
  eight.bitsPerSample = 8;
  fl.tag = wav::kFormatFloat;
  fl.bitsPerSample = 32;
  Bytes cut = wav::encodeMono16(std::vector<int16_t>(800).data(), 800);
  cut.resize(cut.size() / 2);
  const std::string fifo = (dir.path() / "fifo.wav").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<int16_t> fiveSeconds = audio({{kQuiet, 5.0}});
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {file("stereo.wav", withFormat(stereo)), "16000 Hz, 2 channels, 16-bit PCM: need 16-bit PCM mono at 16000 Hz"},
      {file("rate.wav", withFormat(rate)), "22050 Hz, mono, 16-bit PCM: need 16-bit PCM mono at 16000 Hz"},
      {file("eight.wav", withFormat(eight)), "16000 Hz, mono, 8-bit PCM: need 16-bit PCM mono at 16000 Hz"},
      {file("float.wav", withFormat(fl)), "16000 Hz, mono, 32-bit float: need 16-bit PCM mono at 16000 Hz"},
      {file("cut.wav", cut), "cut short: the RIFF header announces 1644 bytes, the file has 822"},
      {file("text.wav", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}), "not a RIFF WAVE file"},
      {file("empty.wav", Bytes{}), "not a RIFF WAVE file"},
      {(dir.path() / "missing.wav").string(), "cannot be opened: No such file or directory"},
      {dir.path().string(), "a directory, not a file"},
      {fifo, "a FIFO (named pipe), not a regular file"},
      {"/dev/zero", "a character device, not a regular file"},
      {file("long.wav", wav::encodeMono16(fiveSeconds.data(), fiveSeconds.size())),
       "160044 bytes, over the limit of 100000 bytes"},
  };
  // A refused file among good ones: a message naming it, the good files'
  // lines before and after it all printed, status 1 at the end.
  const std::string before = wavFile("before.wav", {{kQuiet, 0.5}, {kA, 0.4}, {kQuiet, 1.0}});
  const std::string after = wavFile("after.wav", {{kQuiet, 0.5}, {kB, 0.4}, {kQuiet, 1.0}});
  for (const Case& c : cases) {
    const Outcome o = run({"--lang", lang, "--context", words, "--max-bytes", "100000", before, c.path, after});
    EXPECT_EQ(o.status, 1) << c.path;
    EXPECT_EQ(wordsByFile(o.out), (std::map<std::string, std::string>{{before, "alpha"}, {after, "bravo"}}))
        << c.path;
    EXPECT_EQ(o.err, "qolm-decode: " + c.path + ": " + c.message + "\nqolm-decode: 1 of 3 files failed\n");
  }
}

TEST_F(DecodeCommand, ManyFilesReportProgress) {
  const std::string quiet = wavFile("quiet.wav", {{kQuiet, 0.3}});
  std::vector<std::string> args = {"--lang", lang, "--context", words};
  args.insert(args.end(), 40, quiet);
  const Outcome o = run(args);
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.err.find("qolm-decode: 2/40 files\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("qolm-decode: 40/40 files\n"), std::string::npos) << o.err;
}

TEST_F(DecodeCommand, WrongCommandLinesAndUnusableFilesStopBeforeAnyFile) {
  const std::string any = wavFile("any.wav", {{kQuiet, 0.3}});
  const std::string broken = file("broken.ctx", std::string("entry 1 item 1:0 succ\nbogus line\n"));
  const std::string notLanguage = file("not.lng", std::string("no language data here"));
  const std::string empty = file("empty.ctx", std::string());
  const std::string binary = file("binary.ctx", Bytes{1, 0, 2, 0, 3, 0, 4, 0});
  const std::string utf16 = file("utf16.ctx", Bytes{0xFF, 0xFE, 'f', 0, 'l', 0});
  const std::string none = (dir.path() / "none.ctx").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole first line of standard error
  };
  const std::vector<Case> cases = {
      {{any}, "--context or --words is required"},
      {{"--lang", lang, "--context", words}, "no WAV file given"},
      {{"--context"}, "--context needs a value"},
      {{"--frob", "--context", words, any}, "unknown option --frob"},
      {{"--reject", "10001", "--context", words, any}, "--reject takes a confidence from 0 to 10000, not \"10001\""},
      {{"--param", "17", "--context", words, any}, "--param takes ID=VALUE, two integers, not \"17\""},
      {{"--param", "17=", "--context", words, any}, "--param takes ID=VALUE, two integers, not \"17=\""},
      {{"--param", "=1", "--context", words, any}, "--param takes ID=VALUE, two integers, not \"=1\""},
      {{"--max-bytes", "0", "--context", words, any}, "--max-bytes takes a number of bytes, not \"0\""},
      {{"--lang", lang, "--param", "999=1", "--context", words, any},
       "the recognizer refused parameter 999 = 1: not a parameter the recognizer object sets"},
      // Each unusable file named once, with what is wrong with it.
      {{"--lang", lang, "--context", broken, any}, broken + ": line 2: unknown keyword 'bogus'"},
      {{"--lang", lang, "--context", empty, any},
       empty + ": an empty file, neither a context description nor an image"},
      {{"--lang", lang, "--context", utf16, any},
       utf16 + ": UTF-16 text: a context description is 8-bit text (ASCII or UTF-8)"},
      {{"--lang", lang, "--context", binary, any},
       binary + ": not a compiled context image, or one whose layout does not hold"},
      {{"--lang", lang, "--context", none, any}, none + ": cannot be opened: No such file or directory"},
      {{"--lang", lang, "--context", dir.path().string(), any}, dir.path().string() + ": a directory, not a file"},
      {{"--lang", lang, "--context", "/dev/zero", any}, "/dev/zero: a character device, not a regular file"},
      {{"--lang", notLanguage, "--context", words, any},
       notLanguage + ": not language data the engine can open (0x85F03600)"},
      {{"--lang", "/dev/zero", "--context", words, any}, "/dev/zero: a character device, not a regular file"},
      {{"--lang", lang, "--max-bytes", "100", "--context", words, any},
       lang + ": " + std::to_string(tones.block.size()) + " bytes, over the limit of 100 bytes"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "qolm-decode: " + c.message) << o.err;
  }
}

TEST_F(DecodeCommand, HelpDescribesEveryOptionAndTheParameters) {
  for (const char* flag : {"--help", "-h"}) {
    const Outcome o = run({flag});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    for (const char* option : {"--context", "--words", "--g2p", "--lang", "--reject", "--no-loop", "--why", "--param",
                               "--max-bytes", "--stats", "Exit status", "\n  17  second pass",
                               "\n  24  first-pass distance approximation"}) {
      EXPECT_NE(o.out.find(option), std::string::npos) << option;
    }
  }
}

TEST_F(DecodeCommand, ContextsOfOtherLanguageDataAreRefused) {
  train::Provenance other{"ENU other", "test", 2};
  const std::string foreign = file("other.ctx", train::wordListContext(tones.models, tones.vocabulary, other).text);
  const Outcome o = run({"--lang", lang, "--context", foreign, wavFile("any.wav", {{kQuiet, 0.3}})});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find(lang + " with " + foreign + ": the context was compiled for other language data (the "
                                                   "context's language: \"ENU other"),
            std::string::npos)
      << o.err;
}

TEST_F(DecodeCommand, EntriesAreNamedByTheDictionaryPronunciationTheyHold) {
  const auto unit = [&](const char* p) { return std::to_string(train::unitOf(tones.models, p)); };
  const std::string a = unit("a"), e = unit("e"), o = unit("o"), u = unit("u");
  const std::string text = "language " + train::languageText({"ENU tones", "test", 1}) + "\nflags 0\n" +
                           "entry 1 item 1:0 succ 2 3 4 5\n"                      // the start: no word
                           "entry 2 item 1:0\n"                                   // the end: no word
                           "entry 128 item 1:" + a + "," + e + " succ 1\n"         // alpha
                           "entry 128 item 1:" + e + "," + a + " item 1:" + o + "," + u + " succ 1\n"  // bravo, second
                           "entry 128 item 1:" + e + "," + o + " succ 1\n"         // a word of no dictionary entry
                           "entry 0 item 1:" + u + " succ 1\n";                   // no word either
  const Bytes image = fixtures::writeContextImage(fixtures::readContextDescription(text));
  auto* lng = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
  ASSERT_EQ(LngObject_Con(lng, nullptr, ResourceHandle{nullptr, 0}, tones.block.data(), uint32_t(tones.block.size())),
            0u);
  EXPECT_EQ(decode::entryWords(*lng, image.data(), image.size()),
            (std::vector<std::string>{"", "", "alpha", "bravo", "[4]", ""}));
  // An image whose layout does not hold names nothing.
  EXPECT_TRUE(decode::entryWords(*lng, image.data(), image.size() - 8).empty());
  EXPECT_EQ(HeapObject__Delete(lng), 0u);
}

}  // namespace
