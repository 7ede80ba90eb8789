// qolm-decode's word lists: compiled through the lexicon (the built-in
// dictionary, then the grapheme-to-phoneme plug-in of this build), the
// words named as the grammar holds them; over the tone language of the
// other command tests, and over the demo language data on speech that
// espeak-ng synthesizes for words the demo data has no dictionary entry for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/tools/decode/command/decode_run.h"
#include "tests/tools/decode/command/tone_language.h"
#include "tools/decode/decode_command.h"
#include "tools/decode/wav_writer.h"
#include "tools/decode/word_list_context.h"

namespace {

using decodetest::audio;

using decodetest::Outcome;
using decodetest::wordsByFile;

Outcome run(const std::vector<std::string>& args) { return decodetest::runDecode(args); }

TEST(WordList, ReadsOneEntryALineTrimmed) {
  EXPECT_EQ(decode::readWordList("kitchen\n  turn   on \r\n\n# a comment\n\tWi-Fi\n"),
            (std::vector<std::string>{"kitchen", "turn on", "Wi-Fi"}));
  EXPECT_TRUE(decode::readWordList("\n  \n#only\n").empty());
}

class WordListCommand : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    tones = decodetest::toneLanguage();
    lang = dir.write("tones.lng", std::string(tones.block.begin(), tones.block.end())).string();
  }
  std::string wavFile(const std::string& name, const std::vector<decodetest::Stretch>& stretches) {
    const std::vector<int16_t> pcm = audio(stretches, uint32_t(name.size()));
    const std::vector<uint8_t> bytes = wav::encodeMono16(pcm.data(), pcm.size());
    return dir.write(name, std::string(bytes.begin(), bytes.end())).string();
  }
  qtest::TempDir dir;
  decodetest::ToneLanguage tones;
  std::string lang;
};

TEST_F(WordListCommand, WordsAndPhrasesAreNamedAsTheListHoldsThem) {
  using decodetest::kAlpha, decodetest::kBravo, decodetest::kSilence;
  const std::string list = dir.write("words.txt", "alpha\nbravo alpha\n").string();
  const std::string alpha = wavFile("alpha.wav", {{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.0}});
  const std::string phrase =
      wavFile("phrase.wav", {{kSilence, 0.4}, {kBravo, 0.4}, {kSilence, 0.1}, {kAlpha, 0.4}, {kSilence, 1.0}});
  const Outcome o = run({"--lang", lang, "--words", list, alpha, phrase});
  EXPECT_EQ(o.status, 0) << o.err;
  const auto words = wordsByFile(o.out);
  EXPECT_EQ(words.at(alpha), "alpha");
  EXPECT_EQ(words.at(phrase), "bravo alpha");
}

// A list of single words is a word list to the grammar compiler, which the
// recognizer runs on the prefix tree: the end state's boundary
// pronunciation ends each word's path.
TEST_F(WordListCommand, SingleWordsAreRecognizedOnThePrefixTree) {
  using decodetest::kAlpha, decodetest::kBravo, decodetest::kSilence;
  const std::string list = dir.write("words.txt", "alpha\nbravo\n").string();
  const std::string alpha = wavFile("alpha.wav", {{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.0}});
  const std::string bravo = wavFile("bravo.wav", {{kSilence, 0.4}, {kBravo, 0.5}, {kSilence, 1.0}});
  const Outcome o = run({"--lang", lang, "--words", list, alpha, bravo});
  EXPECT_EQ(o.status, 0) << o.err;
  const auto words = wordsByFile(o.out);
  EXPECT_EQ(words.at(alpha), "alpha");
  EXPECT_EQ(words.at(bravo), "bravo");
}

// Without the second pass the prefix tree's result names the words but
// holds no confidence and no positions: the words are printed, the span is
// left empty, and the threshold rejects nothing on a confidence that was
// never computed. With the second pass both come from it.
TEST_F(WordListCommand, WithoutTheSecondPassSingleWordsKeepTheirWords) {
  using decodetest::kAlpha, decodetest::kSilence;
  const std::string list = dir.write("words.txt", "alpha\nbravo\n").string();
  const std::string alpha = wavFile("alpha.wav", {{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.0}});
  for (const char* pass : {"17=0", "17=1"}) {
    const Outcome o = run({"--lang", lang, "--words", list, "--why", "--param", pass, alpha});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<decodetest::Line> lines = decodetest::outputLines(o.out);
    ASSERT_EQ(lines.size(), 1u) << pass << o.out;
    EXPECT_EQ(lines[0].words, "alpha") << pass;
    EXPECT_EQ(lines[0].why, "recognized") << pass;
    if (pass[3] == '0') {
      EXPECT_EQ(lines[0].confidence, -1);
      EXPECT_EQ(lines[0].start, "");
    } else {
      EXPECT_GE(lines[0].confidence, 4000);
      EXPECT_NEAR(std::stod(lines[0].start), 0.5, 0.15);
      EXPECT_NEAR(std::stod(lines[0].end), 0.9, 0.15);
    }
  }
}

TEST_F(WordListCommand, RefusalsSayWhatWasWrong) {
  const std::string wav = wavFile("any.wav", {{decodetest::kSilence, 0.3}});
  const std::string list = dir.write("words.txt", "alpha\n").string();
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--words", list, "--context", list, wav}, "--context and --words do not go together"},
      {{"--context", list, "--g2p", "/", wav}, "--g2p goes with --words"},
      {{"--words", dir.write("empty.txt", "# nothing\n").string(), wav}, "the word list holds no word"},
      {{"--words", list, "--g2p", dir.path().string(), wav}, "the grapheme-to-phoneme plug-in does not load"},
      // The plug-in's phones are not in the tone language's inventory.
      {{"--words", dir.write("other.txt", "alpha\nkitchen\n").string(), wav},
       "the word \"kitchen\" has no pronunciation"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--lang", lang};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 2) << c.says;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

TEST(PluginFolder, IsAPlatformPathUnderTheRoot) {
  qtest::ScratchPlatform platform;  // a root of its own
  const std::string root = platform.root().path().string();
  EXPECT_EQ(decode::pluginFolder(root + "/lib"), u"/lib/");
  EXPECT_EQ(decode::pluginFolder(root + "/lib/"), u"/lib/");
  EXPECT_THROW(decode::pluginFolder("/elsewhere"), std::runtime_error);
  EXPECT_THROW(decode::pluginFolder(""), std::runtime_error);
}

// Speech of words the demo data was not trained with and has no dictionary
// entry for, by voices it was not trained on, recognized with a list of
// them and a word of its own vocabulary.
class DemoWordList : public qtest::FrameworkTest {};

TEST_F(DemoWordList, WordsOutsideTheBuiltInDictionaryAreRecognized) {
  if (!decodetest::speechToolsInstalled()) {
    GTEST_SKIP() << "espeak-ng or sox is not installed (scripts/test.sh installs them)";
  }
  qtest::TempDir dir;
  const struct {
    const char* word;
    const char* voice;
  } spoken[] = {{"kitchen", "en-us+m6"}, {"lights", "en-gb-x-rp+m1"}, {"garden", "en-us+m1"},
                {"coffee", "en-us+m6"},  {"Wi-Fi", "en-us+m1"},       {"yes", "en-us+m1"}};
  std::string list;
  std::vector<std::string> args = {"--words", ""};
  for (const auto& s : spoken) {
    list += std::string(s.word) + "\n";
    args.push_back(decodetest::spoken(dir.path(), s.word, s.word, s.voice));
  }
  args[1] = dir.write("words.txt", list + "window\nvolume\nturn on\n").string();
  const Outcome o = run(args);
  ASSERT_EQ(o.status, 0) << o.err;
  const auto words = wordsByFile(o.out);
  for (const auto& s : spoken) EXPECT_EQ(words.at((dir.path() / (std::string(s.word) + ".wav")).string()), s.word);
}

}  // namespace
