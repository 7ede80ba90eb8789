#pragma once
// What the qolm-decode tests share: the command run in the test's process,
// its output read back, and speech synthesized by espeak-ng.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace decodetest {

struct Outcome {
  int status;
  std::string out, err;
};
Outcome runDecode(const std::vector<std::string>& args);

// An output line: file, start and end in seconds (both empty for a file
// without speech), words, confidence, and with --why the reason. Every
// line must have that form (a test failure otherwise).
struct Line {
  std::string file, start, end, words;
  int confidence;
  std::string why;
};
std::vector<Line> outputLines(const std::string& out);
// The words of all of a file's utterances, by file name.
std::map<std::string, std::string> wordsByFile(const std::string& out);

// espeak-ng and sox, which scripts/test.sh installs.
bool speechToolsInstalled();
// `text` spoken by an espeak-ng voice at 150 words a minute, as 16 kHz
// 16-bit mono, 3 dB down, with that many seconds of digital silence before
// and after (as examples/make-examples.sh makes its files); the file's path.
std::string spoken(const std::filesystem::path& dir, const std::string& name, const std::string& text,
                   const std::string& voice, double before = 0.3, double after = 0.5);

}  // namespace decodetest
