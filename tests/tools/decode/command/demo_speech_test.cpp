// qolm-decode over the bundled demo data and speech that espeak-ng
// synthesizes with voices the data was not trained on: a file's results do
// not depend on the files decoded before it, a file of two utterances gives
// both, long digital silence after the words keeps them, and the command
// context recognizes every one of its words.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/support/test_support.h"
#include "tests/tools/decode/command/decode_run.h"
#include "tools/decode/decode_command.h"

namespace {

using decodetest::Line;
using decodetest::outputLines;
using decodetest::runDecode;
using decodetest::spoken;

class DemoSpeech : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    if (!decodetest::speechToolsInstalled()) {
      GTEST_SKIP() << "espeak-ng or sox is not installed (scripts/test.sh installs them)";
    }
    data = std::filesystem::path(decode::bundledLanguage("")).parent_path();
    ASSERT_FALSE(data.empty());
  }
  std::string context(const char* name) const { return (data / name).string(); }

  std::filesystem::path data;
  qtest::TempDir dir;
};

TEST_F(DemoSpeech, AFileIsRecognizedAloneAsInABatch) {
  // Digit strings of three voices, each file with the same lead-in of
  // digital silence: the scorer met the same first frames in every file.
  std::vector<std::string> files;
  const char* texts[] = {"one two three four", "five one", "six two nine", "eight seven"};
  for (const char* voice : {"en-029+m1", "en-us+f3", "en-us+michel"}) {
    for (const char* text : texts) {
      files.push_back(spoken(dir.path(), voice + std::string("-") + std::to_string(files.size()), text, voice, 0.5, 1.0));
    }
  }
  std::vector<std::string> args = {"--context", context("digits.context"), "--why"};
  args.insert(args.end(), files.begin(), files.end());
  const decodetest::Outcome batch = runDecode(args);
  ASSERT_EQ(batch.status, 0) << batch.err;
  std::string alone;
  for (const std::string& f : files) alone += runDecode({"--context", context("digits.context"), "--why", f}).out;
  EXPECT_EQ(batch.out, alone);
  EXPECT_EQ(outputLines(batch.out).size(), files.size());
}

TEST_F(DemoSpeech, EveryUtteranceIsHeardAndTrailingSilenceKeepsTheWords) {
  // "five one", 2 s of digital silence, "six two"; and "five one" with
  // 10 s of digital silence after it.
  const std::string first = spoken(dir.path(), "first", "five one", "en-us+m1", 0.5, 2.0);
  const std::string second = spoken(dir.path(), "second", "six two", "en-us+m1", 0.0, 0.5);
  const std::string two = (dir.path() / "two.wav").string();
  ASSERT_EQ(std::system(("sox '" + first + "' '" + second + "' '" + two + "'").c_str()), 0);
  const std::string tail = spoken(dir.path(), "tail", "five one", "en-us+m1", 0.5, 10.0);
  const decodetest::Outcome o = runDecode({"--context", context("digits.context"), two, tail});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Line> lines = outputLines(o.out);
  ASSERT_EQ(lines.size(), 3u) << o.out;
  EXPECT_EQ(lines[0].words, "five one");
  EXPECT_EQ(lines[1].words, "six two");
  EXPECT_LT(std::stod(lines[0].end), std::stod(lines[1].start));
  EXPECT_GT(std::stod(lines[1].start), 2.5);
  EXPECT_EQ(lines[2].file, tail);
  EXPECT_EQ(lines[2].words, "five one");
}

TEST_F(DemoSpeech, TheCommandContextRecognizesEachOfItsWords) {
  const std::vector<std::string> commands = {"stop",  "go",     "start",  "cancel",  "back",  "next",   "previous", "up",
                                             "down",  "left",   "right",  "open",    "close", "call",   "dial",     "answer",
                                             "help",  "menu",   "repeat", "play",    "pause", "louder", "quieter",  "home",
                                             "exit",  "save",   "delete", "select",  "okay",  "on",     "off"};
  std::vector<std::string> args = {"--context", context("commands.context")};
  std::vector<std::pair<std::string, std::string>> expected;
  for (const char* voice : {"en-us+m1", "en-gb+m1"}) {
    for (const std::string& word : commands) {
      args.push_back(spoken(dir.path(), std::string(voice) + "-" + word, word, voice));
      expected.emplace_back(args.back(), word);
    }
  }
  const decodetest::Outcome o = runDecode(args);
  ASSERT_EQ(o.status, 0) << o.err;
  const auto words = decodetest::wordsByFile(o.out);
  for (const auto& [file, word] : expected) EXPECT_EQ(words.at(file), word) << file;
}

}  // namespace
