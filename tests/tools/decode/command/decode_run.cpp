#include "tests/tools/decode/command/decode_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "tools/decode/decode_command.h"

namespace decodetest {

Outcome runDecode(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  decode::CommandIo io{out, err, "", {}};
  const int status = decode::run(args, io);
  return {status, out.str(), err.str()};
}

std::vector<Line> outputLines(const std::string& out) {
  std::vector<Line> all;
  std::istringstream in(out);
  const std::regex line("([^\t]*)\t([0-9]+\\.[0-9]{2}|)\t([0-9]+\\.[0-9]{2}|)\t([^\t]*)\t(-1|[0-9]+)(?:\t(.*))?");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, line)) << l;
    if (m.size() != 7) continue;
    all.push_back({m[1], m[2], m[3], m[4], std::stoi(m[5]), m[6]});
    EXPECT_LE(all.back().confidence, 10000) << l;
    EXPECT_EQ(all.back().start.empty(), all.back().end.empty()) << l;
    // -1: a result that carries no confidence carries no span either.
    if (all.back().confidence == -1) {
      EXPECT_EQ(all.back().start, "") << l;
    }
  }
  return all;
}

std::map<std::string, std::string> wordsByFile(const std::string& out) {
  std::map<std::string, std::string> words;
  for (const Line& l : outputLines(out)) {
    std::string& w = words[l.file];
    if (!l.words.empty()) w += (w.empty() ? "" : " ") + l.words;
  }
  return words;
}

bool speechToolsInstalled() {
  return std::system("command -v espeak-ng >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") == 0;
}

std::string spoken(const std::filesystem::path& dir, const std::string& name, const std::string& text,
                   const std::string& voice, double before, double after) {
  const std::string raw = (dir / (name + ".raw.wav")).string();
  const std::string wav = (dir / (name + ".wav")).string();
  const std::string command = "espeak-ng -v " + voice + " -s 150 -w '" + raw + "' '" + text + "' && sox -D '" + raw +
                              "' -b 16 -c 1 -e signed '" + wav + "' gain -3 pad " + std::to_string(before) + " " +
                              std::to_string(after) + " rate 16000";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove(raw);
  return wav;
}

}  // namespace decodetest
