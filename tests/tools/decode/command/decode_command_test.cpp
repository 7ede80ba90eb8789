// qolm-decode end to end over language data trained in the test from
// tones: WAV files in, one line per file out, refusals on standard error;
// both kinds of context file; the command line's errors.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/recognizer/framework/framework_fixture.h"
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
using Bytes = std::vector<uint8_t>;

constexpr decodetest::Word kA = decodetest::kAlpha, kB = decodetest::kBravo, kQuiet = decodetest::kSilence;

struct Outcome {
  int status;
  std::string out, err;
};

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
  Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    decode::CommandIo io{out, err, "", {}};
    const int status = decode::run(args, io);
    return {status, out.str(), err.str()};
  }
  // The words of each output line, by file name.
  static std::map<std::string, std::string> wordsByFile(const std::string& out) {
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    const std::regex line("([^\t]*)\t([^\t]*)\t([0-9]+)");
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(l, m, line)) << l;
      if (m.size() == 4) {
        lines[m[1]] = m[2];
        EXPECT_LE(std::stoi(m[3]), 10000);
      }
    }
    return lines;
  }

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
  // In the order given.
  EXPECT_EQ(o.out.substr(0, alpha.size() + 7), alpha + "\talpha\t");
  EXPECT_NE(o.out.find(quiet + "\t\t"), std::string::npos);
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
  const Outcome kept = run({"--lang", lang, "--context", words, "--reject", "0", alpha});
  const Outcome dropped = run({"--lang", lang, "--context", words, "--reject", "10000", alpha});
  EXPECT_EQ(wordsByFile(kept.out)[alpha], "alpha");
  const std::string confidence = kept.out.substr(kept.out.rfind('\t'));
  if (confidence != "\t10000\n") {
    EXPECT_EQ(dropped.out, alpha + "\t" + confidence);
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
  auto heard = [&](const std::string& reject) {
    const Outcome o = run({"--lang", loopLang, "--context", alphaOnly, "--reject", reject, alpha, bravo});
    EXPECT_EQ(o.status, 0) << o.err;
    return wordsByFile(o.out);
  };
  const auto atDefault = heard("1");
  EXPECT_EQ(atDefault.at(alpha), "alpha");
  EXPECT_EQ(atDefault.at(bravo), "");
  // Rejection off: the word the grammar forced.
  EXPECT_EQ(heard("0").at(bravo), "alpha");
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
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"stereo.wav", withFormat(stereo), "16000 Hz, 2 channels, 16-bit PCM: need 16-bit PCM mono at 16000 Hz"},
      {"rate.wav", withFormat(rate), "22050 Hz, mono, 16-bit PCM: need 16-bit PCM mono at 16000 Hz"},
      {"eight.wav", withFormat(eight), "16000 Hz, mono, 8-bit PCM: need 16-bit PCM mono at 16000 Hz"},
      {"float.wav", withFormat(fl), "16000 Hz, mono, 32-bit float: need 16-bit PCM mono at 16000 Hz"},
      {"cut.wav", cut, "cut short: the RIFF header announces 1644 bytes, the file has 822"},
      {"text.wav", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a RIFF WAVE file"},
      {"empty.wav", Bytes{}, "not a RIFF WAVE file"},
  };
  const std::string good = wavFile("good.wav", {{kQuiet, 0.5}, {kB, 0.4}, {kQuiet, 1.0}});
  std::vector<std::string> args = {"--lang", lang, "--context", words};
  for (const Case& c : cases) args.push_back(file(c.name, c.bytes));
  args.push_back(good);
  args.push_back((dir.path() / "missing.wav").string());
  const Outcome o = run(args);
  EXPECT_EQ(o.status, 1);
  // Only the good file has a line; the others are named with what was found.
  EXPECT_EQ(wordsByFile(o.out), (std::map<std::string, std::string>{{good, "bravo"}}));
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string line = "qolm-decode: " + args[4 + i] + ": " + cases[i].message + "\n";
    EXPECT_NE(o.err.find(line), std::string::npos) << line << o.err;
  }
  EXPECT_NE(o.err.find("missing.wav: cannot be opened\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("8 of 9 files failed"), std::string::npos) << o.err;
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
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{any}, "qolm-decode: --context or --words is required\n"},
      {{"--lang", lang, "--context", words}, "qolm-decode: no WAV file given\n"},
      {{"--context"}, "qolm-decode: --context needs a value\n"},
      {{"--frob", "--context", words, any}, "qolm-decode: unknown option --frob\n"},
      {{"--reject", "10001", "--context", words, any}, "--reject takes a confidence from 0 to 10000, not \"10001\""},
      {{"--param", "17", "--context", words, any}, "--param takes ID=VALUE, two integers, not \"17\""},
      {{"--param", "17=", "--context", words, any}, "--param takes ID=VALUE, two integers, not \"17=\""},
      {{"--param", "=1", "--context", words, any}, "--param takes ID=VALUE, two integers, not \"=1\""},
      {{"--lang", lang, "--param", "999=1", "--context", words, any}, "the recognizer refused parameter 999 = 1"},
      {{"--lang", lang, "--context", broken, any}, "broken.ctx: line 2"},
      {{"--lang", notLanguage, "--context", words, any}, "language data refused"},
      {{"--lang", lang, "--context", (dir.path() / "none.ctx").string(), any}, "none.ctx: cannot be opened"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

TEST_F(DecodeCommand, ContextsOfOtherLanguageDataAreRefused) {
  train::Provenance other{"ENU other", "test", 2};
  const std::string foreign = file("other.ctx", train::wordListContext(tones.models, tones.vocabulary, other).text);
  const Outcome o = run({"--lang", lang, "--context", foreign, wavFile("any.wav", {{kQuiet, 0.3}})});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("the context was compiled for other language data"), std::string::npos) << o.err;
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
  auto* lng = static_cast<LngObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(LngObject)));
  ASSERT_EQ(LngObject_Con(lng, nullptr, ResourceHandle{nullptr, 0}, tones.block.data(), uint32_t(tones.block.size())),
            0u);
  EXPECT_EQ(decode::entryWords(*lng, image.data(), image.size()),
            (std::vector<std::string>{"", "", "alpha", "bravo", "[4]", ""}));
  // An image whose layout does not hold names nothing.
  EXPECT_TRUE(decode::entryWords(*lng, image.data(), image.size() - 8).empty());
  EXPECT_EQ(HeapObject__Delete(lng), 0u);
}

}  // namespace
