// Digit strings and command words spoken by the installed voice through
// qolm-speak, with the text-to-speech server of the test's edition, come
// back from the installed recognizer server through qolm-recognize (with
// the example SAPI XML grammars) and from qolm-decode (with the demo
// contexts), both over the demo language data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/qx_edition.h"
#include "tests/support/test_support.h"

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The words of every line of a recognizer's output, in order, the words
// being column `column` of tab-separated lines of at least `columns`.
std::string wordsOf(const std::string& output, size_t column, size_t columns) {
  std::string words;
  std::istringstream lines(output);
  for (std::string one; std::getline(lines, one);) {
    std::vector<std::string> fields;
    std::istringstream cells(one);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() < columns) return "<" + one + ">";
    if (fields[column].empty()) continue;
    words += (words.empty() ? "" : " ") + fields[column];
  }
  return words;
}

// The command's standard output; its exit status in *status.
std::string capture(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  *status = ::pclose(p);
  return out;
}

TEST(RoundTrip, SpokenWordsAreRecognizedAgain) {
#ifndef QOLM_TTSCORE_ESPEAK
  GTEST_SKIP() << "espeak-ng is not built";
#endif
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  qtest::TempDir dir;
  const std::string root = (dir.path() / "root").string();
  int status = -1;
  const std::string edition = qx::kCe5 ? " --ce5" : "";
  capture(std::string(QOLM_INSTALL_TOOL) + edition + " --root " + quoted(root) + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(std::filesystem::is_regular_file(root + (qx::kCe5 ? "/Windows/libtl_sapi5_dv.so" : "/Windows/libqolm_tl_sapi5_dv.so")));
  struct Case {
    const char* context;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"digits", "four two seven"}, {"digits", "nine oh one five"}, {"digits", "three zero eight six two"},
      {"commands", "stop"},        {"commands", "open"},             {"commands", "help"},
      {"commands", "cancel"},      {"yes-no", "yes"},                {"yes-no", "no"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string spoken = (dir.path() / ("spoken" + std::to_string(i) + ".wav")).string();
    const std::string heard = (dir.path() / ("heard" + std::to_string(i) + ".wav")).string();
    capture(std::string(QOLM_SPEAK_TOOL) + " --root " + quoted(root) + " -o " + quoted(spoken) + " " +
                quoted(cases[i].words) + " 2>&1",
            &status);
    ASSERT_EQ(status, 0) << cases[i].words;
    // As the example recordings are made: 16 kHz, with the pauses around
    // the words that a recording has.
    capture("sox -D " + quoted(spoken) + " -b 16 -c 1 -e signed " + quoted(heard) + " gain -3 pad 0.3 0.5 rate 16000 2>&1",
            &status);
    ASSERT_EQ(status, 0);
    // Through the server: "<file>\t<rule>\t<words>\t<confidence>" per
    // recognition.
    const std::string server =
        capture(std::string(QOLM_RECOGNIZE_TOOL) + " --root " + quoted(root) + " " +
                    quoted(std::string(QOLM_EXAMPLES_DIRECTORY) + "/" + cases[i].context + ".xml") + " " + quoted(heard),
                &status);
    ASSERT_EQ(status, 0) << server;
    EXPECT_EQ(wordsOf(server, 2, 4), cases[i].words) << server;
    // qolm-decode: "<file>\t<start>\t<end>\t<words>\t<confidence>" per
    // utterance.
    const std::string decoded = capture(std::string(QOLM_DECODE_TOOL) + " --context " +
                                            quoted(std::string(QOLM_DATA_DIRECTORY) + "/" + cases[i].context + ".context") +
                                            " " + quoted(heard),
                                        &status);
    ASSERT_EQ(status, 0) << decoded;
    EXPECT_EQ(wordsOf(decoded, 3, 5), cases[i].words) << decoded;
  }
}

}  // namespace
