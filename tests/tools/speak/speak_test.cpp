// qolm-speak run in process against the mock voice installed under a test
// root: the WAV file it writes, its events as lines and as JSON, text from
// a file and standard input, the help, and a table of bad input with its
// messages and exit statuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/sapi/tool_fixture.h"
#include "tools/decode/wav_reader.h"
#include "tools/speak/speak_command.h"

namespace {

namespace fs = std::filesystem;

// What one run leaves behind: the exit status and the full text of both output streams.
struct Outcome {
  int status;
  std::string out, err;
};

// The base class supplies the installed test root, an empty one and the temporary folder.
class SpeakTool : public qtest::ToolTest {
 protected:
  // The tool writes into string streams, so a test can compare everything it printed. The default
  // inputFd of -1 is no open descriptor, and terminal makes the tool believe that standard output
  // is a terminal without needing one.
  Outcome run(std::vector<std::string> args, int inputFd = -1, bool terminal = false) {
    std::ostringstream out, err;
    speak::CommandIo io{out, err, inputFd, terminal};
    const int status = speak::run(args, io);
    return {status, out.str(), err.str()};
  }
  // Takes rest by value, so putting --root and its folder in front changes only this copy.
  std::vector<std::string> at(const fs::path& where, std::vector<std::string> rest) {
    rest.insert(rest.begin(), {"--root", where.string()});
    return rest;
  }
  // Base class members are constructed before this one, so dir can already give its path here.
  const std::string wav = (dir.path() / "out.wav").string();
};

TEST_F(SpeakTool, WritesTheVoicesAudioAsAWavFile) {
  const Outcome o = run(at(root, {"-o", wav, "hello", "world"}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  const wav::ReadResult r = wav::readFile(wav, mock::kVoiceRate);
  ASSERT_TRUE(r.ok) << r.error;
  // "hello" and "world" are joined by one space: 5 + 1 + 5 = 11 characters.
  EXPECT_EQ(r.samples.size(), 11 * mock::kSamplesPerChar);
}

TEST_F(SpeakTool, PrintsEventsAsLinesOrJson) {
  const Outcome lines = run(at(root, {"--xml", "--events", "--output=" + wav, "go <bookmark mark=\"9 b\"/>now"}));
  ASSERT_EQ(lines.status, 0) << lines.err;
  // Positions count in the marked-up source: "go " takes 0 to 2 and the 22-character bookmark tag
  // 3 to 24, so "now" starts at 25. Times count only what is spoken: the three characters of "go "
  // make 300 samples, 13.6 ms at 22050 Hz, cut to 13.
  EXPECT_EQ(lines.out, "0\tsentence\t0\t0\t\"\"\n0\tword\t0\t2\t\"go\"\n"
                       "13\tbookmark\t\"9 b\"\t0\n13\tword\t25\t3\t\"now\"\n");
  const Outcome json = run(at(root, {"--json", "--events", "-o", wav, "hi"}));
  ASSERT_EQ(json.status, 0) << json.err;
  // The closing object sums up the run: two characters of 100 samples, two bytes each, make 400
  // bytes and 9 ms.
  EXPECT_EQ(json.out,
            "{\"time_ms\":0,\"offset\":0,\"type\":\"sentence\",\"position\":0,\"length\":0,\"text\":\"\"}\n"
            "{\"time_ms\":0,\"offset\":0,\"type\":\"word\",\"position\":0,\"length\":2,\"text\":\"hi\"}\n"
            "{\"output\":\"" + wav + "\",\"voice\":\"MockVoice\",\"sample_rate\":22050,\"bytes\":400,\"duration_ms\":9,"
            "\"events\":2}\n");
}

TEST_F(SpeakTool, ReadsTheTextFromAFileOrStandardInputAndWritesToStandardOutput) {
  // The file starts with a UTF-8 byte order mark.
  const std::string text = dir.write("t.txt", "\xEF\xBB\xBFone two\n").string();
  const Outcome fromFile = run(at(root, {"-f", text, "-o", wav, "--voice", "MOCKVOICE"}));
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  // Seven characters and the newline make 8; the three bytes of the mark add no samples.
  EXPECT_EQ(wav::readFile(wav, mock::kVoiceRate).samples.size(), 8 * mock::kSamplesPerChar) << "the mark is no text";

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // Three bytes fit in the pipe's buffer, so this write returns although nobody is reading yet.
  ASSERT_EQ(::write(pipe[1], "abc", 3), 3);
  ::close(pipe[1]);
  // The write end is closed by now, so the tool meets the end of input after "abc" instead of
  // waiting for more. With no -o, the WAV data itself goes to standard output.
  const Outcome fromInput = run(at(root, {}), pipe[0]);
  ::close(pipe[0]);
  ASSERT_EQ(fromInput.status, 0) << fromInput.err;
  // The audio may hold zero bytes, so it is passed with its size and not as a C string.
  const wav::ReadResult r = wav::read(reinterpret_cast<const uint8_t*>(fromInput.out.data()), fromInput.out.size(),
                                      mock::kVoiceRate);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.samples.size(), 3 * mock::kSamplesPerChar);
}

TEST_F(SpeakTool, HelpDescribesEveryOption) {
  const Outcome o = run({"-h"});
  EXPECT_EQ(o.status, 0);
  // The comma in "-o," and "-f," matters: a bare "-o" would also be found inside "--output".
  for (const char* option : {"--root", "--output", "-o,", "--file", "-f,", "--xml", "--voice", "--events", "--json",
                             "--help", "TEXT...", "Exit status"})
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
}

TEST_F(SpeakTool, RefusesBadInputWithClearMessages) {
  // Not zero bytes long, but only white space, which counts as nothing to speak.
  const std::string emptyFile = dir.write("empty.txt", " \n").string();
  struct Case {
    std::vector<std::string> args;
    bool terminal;
    int status;
    std::string err;  // the start of standard error
  };
  // Follows the message when the command line itself is wrong (status 2); failures met while doing
  // the work give status 1 without it.
  const std::string usage = "\nusage: qolm-speak";
  // The status 2 cases need no --root, as they are refused on their arguments alone. Markup errors
  // carry line and column counted from 1: in "a < b" the '<' is column 3, and in the volume tag
  // column 16 is the first letter of the value, just after its quote.
  const Case cases[] = {
      {{"--frobnicate", "x"}, false, 2, "qolm-speak: unknown option --frobnicate" + usage},
      {{"-f", emptyFile, "text"}, false, 2, "qolm-speak: give the text as arguments or with --file, not both" + usage},
      {{"--events", "hi"}, false, 2,
       "qolm-speak: --events and --json print to standard output: name a WAV file with -o" + usage},
      {{"hi"}, true, 2, "qolm-speak: standard output is a terminal: name a WAV file with -o" + usage},
      {{"-o"}, false, 2, "qolm-speak: -o needs a value" + usage},
      {at(dir.path() / "nowhere", {"-o", wav, "hi"}), false, 1,
       "qolm-speak: --root " + (dir.path() / "nowhere").string() + ": no such folder"},
      {at(root, {"-f", (dir.path() / "none.txt").string(), "-o", wav}), false, 1,
       "qolm-speak: " + (dir.path() / "none.txt").string() + ": cannot be read\n"},
      {at(root, {"-f", emptyFile, "-o", wav}), false, 1, "qolm-speak: " + emptyFile + ": nothing to speak\n"},
      {at(root, {"--xml", "-o", wav, "a < b"}), false, 1,
       "qolm-speak: the arguments:1:3: a '<' that starts no tag (write &lt;)\n"},
      {at(root, {"--xml", "-o", wav, "<volume level=\"high\">x</volume>"}), false, 1,
       "qolm-speak: the arguments:1:16: <volume>: level \"high\" is not a number\n"},
      {at(root, {"--voice", "nobody", "-o", wav, "hi"}), false, 1,
       "qolm-speak: no voice is named nobody (installed: mockvoice)\n"},
      {at(empty, {"-o", wav, "hi"}), false, 1,
       "qolm-speak: no voice is installed (no token under HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens); "
       "install one with qolm-install\n"},
      {at(root, {"-o", (dir.path() / "no" / "such" / "x.wav").string(), "hi"}), false, 1,
       "qolm-speak: " + (dir.path() / "no" / "such" / "x.wav").string() + ": cannot be written\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args, -1, c.terminal);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(o.status, c.status) << shown << "\n" << o.err;
    // Only the start is compared, so the rest of the usage text can change freely; a message
    // shorter than expected still fails.
    EXPECT_EQ(o.err.substr(0, c.err.size()), c.err) << shown;
  }
}

}  // namespace
