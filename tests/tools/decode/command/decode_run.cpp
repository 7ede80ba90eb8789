/*
 * Runs the decode command inside the test process and turns its printed output back into data. A
 * run collects both streams as strings; the output text then goes line by line through a strict
 * parser, a malformed line being recorded as a test failure and left out. The per-file word map is
 * built on those parsed lines. Separately, shell commands synthesize speech files.
 */
#include "tests/tools/decode/command/decode_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "tools/decode/decode_command.h"

namespace decodetest {

Outcome runDecode(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  decode::CommandIo io{out, err, "", {}};
  const int status = decode::run(args, io);
  return {status, out.str(), err.str()};
}

namespace {

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A time field: empty, or seconds with two decimals.
bool isTime(std::string_view s) {
  // "0.50" passes: the dot is at 1 and the size is 1 + 3. ".50" fails, since no digits stand
  // before the dot.
  const size_t dot = s.find('.');
  return s.empty() || (dot != std::string_view::npos && s.size() == dot + 3 && isDigits(s.substr(0, dot)) &&
                       isDigits(s.substr(dot + 1)));
}

// One output line taken apart: file, start, end, words and confidence, and
// after a fifth tab the rest; false when the line is not of that form.
bool parseLine(const std::string& l, Line& line) {
  std::string field[4];
  size_t from = 0;
  // Each of these four fields must end in a tab, even when empty; the confidence after them may
  // end the line instead. So "a.wav", four tabs and "0" parse as no times, no words, confidence 0.
  for (std::string& f : field) {
    const size_t tab = l.find('\t', from);
    if (tab == std::string::npos) return false;
    f = l.substr(from, tab - from);
    from = tab + 1;
  }
  const size_t tab = l.find('\t', from);
  const std::string confidence = l.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
  // -1 is the confidence of a result the recognizer computed none for.
  if (!isTime(field[1]) || !isTime(field[2]) || !(confidence == "-1" || isDigits(confidence))) return false;
  line = {field[0], field[1], field[2], field[3], std::stoi(confidence),
          tab == std::string::npos ? std::string() : l.substr(tab + 1)};
  return true;
}

}  // namespace

std::vector<Line> outputLines(const std::string& out) {
  std::vector<Line> all;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    Line parsed{};
    const bool ok = parseLine(l, parsed);
    EXPECT_TRUE(ok) << l;
    if (!ok) continue;
    all.push_back(parsed);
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
    // Indexing creates the entry even for a line without words, so a silent file maps to an empty
    // string; two utterances "alpha" and "bravo" give "alpha bravo".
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
  // -D turns off sox's dither, which would put noise into the digital silence that pad adds.
  const std::string command = "espeak-ng -v " + voice + " -s 150 -w '" + raw + "' '" + text + "' && sox -D '" + raw +
                              "' -b 16 -c 1 -e signed '" + wav + "' gain -3 pad " + std::to_string(before) + " " +
                              std::to_string(after) + " rate 16000";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove(raw);
  return wav;
}

}  // namespace decodetest
