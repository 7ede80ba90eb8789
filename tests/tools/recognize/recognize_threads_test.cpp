// qolm-recognize run in process against the mock recognizer installed
// under a test root: its lines, alternates and JSON (positions in the
// file, not the stream with its lead-in), standard input (a WAV file, raw
// PCM as it is), the help, and a table of bad input with its messages and exit statuses.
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

// A status of -1 does not come from the command: runWithInput uses it when the pipe could not be
// set up or filled.
struct Outcome {
  int status;
  std::string out, err;
};

// DISP makes the spoken "one" show as "1", so the expected lines have "1" as text and "one" as the
// lexical form. The optional reference of "digits" to itself accepts one digit or more, and "yes"
// is a second active rule that can supply an alternate.
const char kGrammar[] = R"(<GRAMMAR>
  <RULE NAME="digits" TOPLEVEL="ACTIVE"><RULEREF NAME="digit"/><O><RULEREF NAME="digits"/></O></RULE>
  <RULE NAME="digit"><L><P DISP="1">one</P><P>two</P></L></RULE>
  <RULE NAME="yes" TOPLEVEL="ACTIVE"><P>yes</P></RULE></GRAMMAR>)";

class RecognizeTool : public qtest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // Script positions are bytes in the stream the engine hears: with 16-bit samples, 1280 is
    // sample 640 and 8000 is sample 4000. nextScript is static, so a test changes it before it
    // calls run().
    mock::MockSrEngine::nextScript.soundStartAt = 1280;
    mock::MockSrEngine::nextScript.soundEndAt = 8000;
    grammar = dir.write("g.xml", kGrammar).string();
    // 8000 samples at 16 kHz are half a second, the figure the statistics test expects. The second
    // file holds the same samples but declares 22050 Hz, which serves as the refused format.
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
  // The command with `input` on standard input, a pipe written whole first.
  Outcome runWithInput(std::vector<std::string> args, const std::vector<uint8_t>& input) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {-1, "", "no pipe"};
    // The whole input is written before anything reads it, on the same thread, so it must fit into
    // the pipe's buffer or the write would block. The largest input here is a WAV file of 8000
    // samples, 16000 bytes and a header.
    const bool written = ::write(pipe[1], input.data(), input.size()) == ssize_t(input.size());
    ::close(pipe[1]);
    // The write end is closed by now. The command reads in this same process, and while that end
    // was open it would never see the end of its input.
    Outcome o = written ? run(std::move(args), pipe[0]) : Outcome{-1, "", "pipe not written"};
    ::close(pipe[0]);
    return o;
  }
  // Puts the root in front, so the options and files of a test keep their order behind it.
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
  // With alternates a rank follows the file name: 1 is the recognition itself, 2 its first
  // alternate. Three were allowed but only one is offered, so there are two lines. The second "1"
  // in the first line is the recognised text, not a number.
  EXPECT_EQ(o.out, wav + "\t1\tdigits\t1\t7500\n" + wav + "\t2\tyes\tyes\t7500\n");
}

TEST_F(RecognizeTool, PrintsAFileWithoutRecognitionAndFalseRecognitionsWithoutWords) {
  // Sound that never starts gives no recognition, yet the file still gets its line, with the three
  // other columns empty. A false recognition, below, leaves rule and words empty but keeps its
  // confidence.
  mock::MockSrEngine::nextScript.soundStartAt = mock::SrScript::kNever;
  EXPECT_EQ(run(at(root, {grammar, wav})).out, wav + "\t\t\t\n");
  mock::MockSrEngine::nextScript.soundStartAt = 0;
  mock::MockSrEngine::nextScript.falseRecognition = true;
  EXPECT_EQ(run(at(root, {grammar, wav})).out, wav + "\t\t\t7500\n");
}

TEST_F(RecognizeTool, WritesJsonLinesWithPositionsInTheFile) {
  // A file of a faint background (2000 samples) and louder sound (6000) is
  // streamed behind a lead-in of 4800 samples and before a tail of 960: the
  // sound starts 1000 samples into the file, and a result that runs into
  // the tail ends at the file's end (bytes: 2000 and 16000).
  std::vector<int16_t> samples(8000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i % 2 ? 1 : -1) * (i < 2000 ? 3 : 1000));
  const std::vector<uint8_t> bytes = wav::encodeMono16(samples.data(), samples.size());
  const std::string file = (dir.path() / "c.wav").string();
  ASSERT_TRUE(wav::writeFile(file, bytes));
  // In stream bytes this is 11600. Taking away the lead-in of 2 * 4800 = 9600 leaves the 2000
  // expected as start. The end is cut to the file's 16000 bytes, which makes the size 16000 - 2000
  // = 14000.
  mock::MockSrEngine::nextScript.soundStartAt = 2 * (4800 + 1000);
  mock::MockSrEngine::nextScript.soundEndAt = mock::SrScript::kNever;
  // Begins with the quote that closes the file name, so the same text serves for the named file
  // and for "-".
  const std::string results =
      "\",\"results\":[{\"type\":\"recognition\",\"start\":2000,\"end\":16000,\"phrase\":{\"rule\":\"digits\","
      "\"text\":\"1\",\"confidence\":7500,\"class\":\"normal\",\"words\":[{\"text\":\"1\",\"lexical\":\"one\","
      "\"start\":2000,\"size\":14000,\"confidence\":7500,\"class\":\"normal\"}]},\"alternates\":[{\"rule\":\"yes\","
      "\"text\":\"yes\",\"confidence\":7500,\"class\":\"normal\",\"words\":[{\"text\":\"yes\",\"lexical\":\"yes\","
      "\"start\":2000,\"size\":14000,\"confidence\":7500,\"class\":\"normal\"}]}]}]}\n";
  const Outcome o = run(at(root, {"--json", "-a", "1", grammar, file}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "{\"file\":\"" + file + results);

  // The same WAV file on standard input is heard alike.
  const Outcome piped = runWithInput(at(root, {"--json", "-a", "1", grammar, "-"}), bytes);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "{\"file\":\"-" + results);
}

TEST_F(RecognizeTool, ReadsStandardInputAsItArrivesAndReportsProgress) {
  // 12000 zero bytes carry no WAV header, so they are taken as raw PCM. Two inputs bring progress
  // lines on standard error, where the single file of the first test leaves it empty.
  const Outcome o = runWithInput(at(root, {grammar, "-", wav}), std::vector<uint8_t>(12000, 0));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "-\tdigits\t1\t7500\n" + wav + "\tdigits\t1\t7500\n");
  EXPECT_EQ(o.err, "qolm-recognize: [1/2] -\nqolm-recognize: [2/2] " + wav + "\n");
}

TEST_F(RecognizeTool, StreamsRawStandardInputAsItIs) {
  // No lead-in before raw PCM: the positions and the audio are the stream's.
  const Outcome o = runWithInput(at(root, {"--json", "--stats", grammar, "-"}), std::vector<uint8_t>(12000, 0));
  ASSERT_EQ(o.status, 0) << o.err;
  // The script's 1280 and 8000 come back unchanged, with a size of 8000 - 1280 = 6720. Without -a
  // the alternates are an empty list, not a missing member.
  EXPECT_EQ(o.out,
            "{\"file\":\"-\",\"results\":[{\"type\":\"recognition\",\"start\":1280,\"end\":8000,\"phrase\":{\"rule\":"
            "\"digits\",\"text\":\"1\",\"confidence\":7500,\"class\":\"normal\",\"words\":[{\"text\":\"1\",\"lexical\":"
            "\"one\",\"start\":1280,\"size\":6720,\"confidence\":7500,\"class\":\"normal\"}]},\"alternates\":[]}]}\n");
  // 12000 bytes are 6000 samples, and 6000 / 16000 = 0.375 s. Only the start of the line is
  // compared, because the CPU time after it differs from run to run.
  EXPECT_EQ(o.err.rfind("qolm-recognize: 1 files, 0.375 s of audio, ", 0), 0u) << o.err;
}

TEST_F(RecognizeTool, StatsGiveTheAudioAndTheStreamsCpuTime) {
  const Outcome o = run(at(root, {"--stats", grammar, wav}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, wav + "\tdigits\t1\t7500\n");
  // The file's own audio, without its lead-in and tail.
  EXPECT_EQ(o.err.rfind("qolm-recognize: 1 files, 0.5 s of audio, ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find(" s of audio, "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(" s CPU time in the recognizer's streams"), std::string::npos) << o.err;
}

TEST_F(RecognizeTool, HelpDescribesEveryOption) {
  // No root, grammar or file is given: help has to work without an installed recognizer.
  const Outcome o = run({"--help"});
  EXPECT_EQ(o.status, 0);
  for (const char* option : {"--root", "--alternates", "-a,", "--json", "--stats", "--help", "GRAMMAR.xml", "WAV...", "Exit status"})
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
}

TEST_F(RecognizeTool, RefusesBadInputWithClearMessages) {
  // The rule-less P is reported at 1:10 because <GRAMMAR> fills the first nine columns. The next
  // grammar is well formed but has no active rule, and the third one is refused only by the
  // recognizer, so the three fail at different stages.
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
  // Status 2 goes with the usage text and status 1 does not. The status 2 cases name no root, so
  // they must be refused from the arguments alone. In "-a -1" the -1 has to be taken as the
  // option's value, not as another option.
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
    // Compares only as many characters as the case gives, since the usage text goes on after its
    // first words.
    EXPECT_EQ(o.err.substr(0, c.err.size()), c.err) << shown;
  }
  // A refused file does not stop the others.
  const Outcome o = run(at(root, {grammar, missing, wav}));
  // One refused file is enough for status 1, although the file after it is still recognised and
  // printed.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, wav + "\tdigits\t1\t7500\n");
}

TEST_F(RecognizeTool, SaysWhenTheInstalledTokenHasNoServerYet) {
  std::ostringstream out, err;
  // The installer gets no recognizer server here, yet it succeeds and writes the token, only
  // without the CLSID value that would name the engine's class.
  install::CommandIo io{out, err, QOLM_DATA_DIRECTORY, "", {}};
  const fs::path installed = dir.path() / "installed";
  ASSERT_EQ(install::run({"--root", installed.string()}, io), 0) << err.str();
  // The installer ran in this process, so its root is replaced before the tool starts; the tool
  // has to find the folder through its own --root.
  plat::useInstallRoot("");
  const Outcome o = run(at(installed, {grammar, wav}));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "qolm-recognize: the token HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Recognizers\\Tokens\\QOLMSREngine "
            "names no engine class (it has no CLSID value): its server is not installed\n");
}

}  // namespace
