// qolm-recognize run in process against the mock recognizer installed
// under a test root: its lines, alternates and JSON, standard input, the
// help, and a table of bad input with its messages and exit statuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/sapi/tool_fixture.h"
#include "tools/decode/wav_writer.h"
#include "tools/install/install_command.h"
#include "tools/recognize/recognize_command.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

const char kGrammar[] = R"(<GRAMMAR>
  <RULE NAME="digits" TOPLEVEL="ACTIVE"><RULEREF NAME="digit"/><O><RULEREF NAME="digits"/></O></RULE>
  <RULE NAME="digit"><L><P DISP="1">one</P><P>two</P></L></RULE>
  <RULE NAME="yes" TOPLEVEL="ACTIVE"><P>yes</P></RULE></GRAMMAR>)";

class RecognizeTool : public qtest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    mock::MockSrEngine::nextScript.soundStartAt = 1280;
    mock::MockSrEngine::nextScript.soundEndAt = 8000;
    grammar = dir.write("g.xml", kGrammar).string();
    const std::vector<int16_t> samples(8000, 0);
    wav = (dir.path() / "a.wav").string();
    ASSERT_TRUE(wav::writeFile(wav, wav::encodeMono16(samples.data(), samples.size())));
    wav22k = (dir.path() / "b.wav").string();
    ASSERT_TRUE(wav::writeFile(wav22k, wav::encodeMono16(samples.data(), samples.size(), 22050)));
  }
  Outcome run(std::vector<std::string> args, int inputFd = -1) {
    std::ostringstream out, err;
    recognize::CommandIo io{out, err, inputFd};
    const int status = recognize::run(args, io);
    return {status, out.str(), err.str()};
  }
  std::vector<std::string> at(const fs::path& where, std::vector<std::string> rest) {
    rest.insert(rest.begin(), {"--root", where.string()});
    return rest;
  }

  std::string grammar, wav, wav22k;
};

TEST_F(RecognizeTool, PrintsEachRecognitionWithRuleWordsAndConfidence) {
  const Outcome o = run(at(root, {grammar, wav}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, wav + "\tdigits\t1\t7500\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(RecognizeTool, PrintsAlternatesWithTheirRank) {
  const Outcome o = run(at(root, {"--alternates=3", grammar, wav}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, wav + "\t1\tdigits\t1\t7500\n" + wav + "\t2\tyes\tyes\t7500\n");
}

TEST_F(RecognizeTool, PrintsAFileWithoutRecognitionAndFalseRecognitionsWithoutWords) {
  mock::MockSrEngine::nextScript.soundStartAt = mock::SrScript::kNever;
  EXPECT_EQ(run(at(root, {grammar, wav})).out, wav + "\t\t\t\n");
  mock::MockSrEngine::nextScript.soundStartAt = 0;
  mock::MockSrEngine::nextScript.falseRecognition = true;
  EXPECT_EQ(run(at(root, {grammar, wav})).out, wav + "\t\t\t7500\n");
}

TEST_F(RecognizeTool, WritesJsonLines) {
  const Outcome o = run(at(root, {"--json", "-a", "1", grammar, wav}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "{\"file\":" + std::string("\"") + wav +
                "\",\"results\":[{\"type\":\"recognition\",\"start\":1280,\"end\":8000,\"phrase\":{\"rule\":\"digits\","
                "\"text\":\"1\",\"confidence\":7500,\"class\":\"normal\",\"words\":[{\"text\":\"1\",\"lexical\":\"one\","
                "\"start\":1280,\"size\":6720,\"confidence\":7500,\"class\":\"normal\"}]},\"alternates\":[{\"rule\":\"yes\","
                "\"text\":\"yes\",\"confidence\":7500,\"class\":\"normal\",\"words\":[{\"text\":\"yes\",\"lexical\":\"yes\","
                "\"start\":1280,\"size\":6720,\"confidence\":7500,\"class\":\"normal\"}]}]}]}\n");
}

TEST_F(RecognizeTool, ReadsStandardInputAsItArrivesAndReportsProgress) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const std::vector<uint8_t> raw(12000, 0);
  ASSERT_EQ(::write(pipe[1], raw.data(), raw.size()), ssize_t(raw.size()));
  ::close(pipe[1]);
  const Outcome o = run(at(root, {grammar, "-", wav}), pipe[0]);
  ::close(pipe[0]);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "-\tdigits\t1\t7500\n" + wav + "\tdigits\t1\t7500\n");
  EXPECT_EQ(o.err, "qolm-recognize: [1/2] -\nqolm-recognize: [2/2] " + wav + "\n");
}

TEST_F(RecognizeTool, StatsGiveTheAudioAndTheStreamsCpuTime) {
  const Outcome o = run(at(root, {"--stats", grammar, wav}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, wav + "\tdigits\t1\t7500\n");
  EXPECT_EQ(o.err.rfind("qolm-recognize: 1 files, ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find(" s of audio, "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(" s CPU time in the recognizer's streams"), std::string::npos) << o.err;
}

TEST_F(RecognizeTool, HelpDescribesEveryOption) {
  const Outcome o = run({"--help"});
  EXPECT_EQ(o.status, 0);
  for (const char* option : {"--root", "--alternates", "-a,", "--json", "--stats", "--help", "GRAMMAR.xml", "WAV...", "Exit status"})
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
}

TEST_F(RecognizeTool, RefusesBadInputWithClearMessages) {
  const std::string bad = dir.write("bad.xml", "<GRAMMAR><P>a</P></GRAMMAR>").string();
  const std::string quiet = dir.write("quiet.xml", "<GRAMMAR><RULE NAME=\"a\">a</RULE></GRAMMAR>").string();
  const std::string dictation =
      dir.write("free.xml", "<GRAMMAR><RULE NAME=\"f\" TOPLEVEL=\"ACTIVE\"><DICTATION/></RULE></GRAMMAR>").string();
  const std::string missing = (dir.path() / "none.wav").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the start of standard error
  };
  const std::string usage = "\nusage: qolm-recognize";
  const Case cases[] = {
      {{}, 2, "qolm-recognize: no grammar given" + usage},
      {{grammar}, 2, "qolm-recognize: no WAV file given" + usage},
      {{"--alternates", "x", grammar, wav}, 2, "qolm-recognize: --alternates takes a number from 0 to 1000, not \"x\"" + usage},
      {{"-a", "-1", grammar, wav}, 2, "qolm-recognize: --alternates takes a number from 0 to 1000, not \"-1\"" + usage},
      {{"--frobnicate", grammar, wav}, 2, "qolm-recognize: unknown option --frobnicate" + usage},
      {{"-z", grammar, wav}, 2, "qolm-recognize: unknown option -z" + usage},
      {{grammar, wav, "--root"}, 2, "qolm-recognize: --root needs a value" + usage},
      {{"--json=yes", grammar, wav}, 2, "qolm-recognize: --json takes no value" + usage},
      {at(dir.path() / "nowhere", {grammar, wav}), 1,
       "qolm-recognize: --root " + (dir.path() / "nowhere").string() + ": no such folder"},
      {at(empty, {grammar, wav}), 1,
       "qolm-recognize: no recognizer is installed (no token under "
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Recognizers\\Tokens); install one with qolm-install\n"},
      {at(root, {(dir.path() / "none.xml").string(), wav}), 1,
       "qolm-recognize: " + (dir.path() / "none.xml").string() + ": cannot be read\n"},
      {at(root, {bad, wav}), 1, "qolm-recognize: " + bad + ":1:10: P outside a RULE\n"},
      {at(root, {quiet, wav}), 1, "qolm-recognize: " + quiet + ": no rule has TOPLEVEL=\"ACTIVE\": nothing to listen for\n"},
      {at(root, {dictation, wav}), 1, "qolm-recognize: " + dictation + ": the recognizer refused the grammar (0x80070057)\n"},
      {at(root, {grammar, missing}), 1,
       "qolm-recognize: " + missing + ": cannot be opened: No such file or directory\n"},
      {at(root, {grammar, wav22k}), 1,
       "qolm-recognize: " + wav22k + ": 22050 Hz, mono, 16-bit PCM: need 16-bit PCM mono at 16000 Hz\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(o.status, c.status) << shown << "\n" << o.err;
    EXPECT_EQ(o.err.substr(0, c.err.size()), c.err) << shown;
  }
  // A refused file does not stop the others.
  const Outcome o = run(at(root, {grammar, missing, wav}));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, wav + "\tdigits\t1\t7500\n");
}

TEST_F(RecognizeTool, SaysWhenTheInstalledTokenHasNoServerYet) {
  std::ostringstream out, err;
  install::CommandIo io{out, err, QOLM_DATA_DIRECTORY, "", {}};
  const fs::path installed = dir.path() / "installed";
  ASSERT_EQ(install::run({"--root", installed.string()}, io), 0) << err.str();
  plat::useInstallRoot("");
  const Outcome o = run(at(installed, {grammar, wav}));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "qolm-recognize: the token HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Recognizers\\Tokens\\QOLMSREngine "
            "names no engine class (it has no CLSID value): its server is not installed\n");
}

}  // namespace
