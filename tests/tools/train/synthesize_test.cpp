// The speech synthesis script run small: the files it lists are 16 kHz mono
// WAV files the reader takes, the manifest says what each holds, and a
// second run with the same seed writes the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/decode/wav_reader.h"

namespace {

// Runs the synthesis script through the shell and judges it by its exit status and by the files it
// leaves. The fixture skips a test when a needed program is absent; otherwise the test works in a
// temporary directory, with a separate output folder for each of the runs it compares. Manifests
// come back as rows of text fields addressed by column number, and column 0 names the WAV file to
// open or compare byte by byte. Row 0 holds the column names, so the loops over files start at 1.
bool installed(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Only empty lines and lines starting with '#' are dropped, so the column names stay as row 0. A
// manifest that cannot be opened gives no rows, which is why the tests assert the size before they
// index.
std::vector<std::vector<std::string>> manifestRows(const std::filesystem::path& dir) {
  std::ifstream in(dir / "manifest.tsv");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream s(line);
    // An empty last field is lost, since getline finds nothing after the final tab: "a\tb\t" gives
    // two fields, not three. A test that needs the last column therefore checks the field count
    // first.
    std::string field;
    while (std::getline(s, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// Every word of the text is one of the words, which the text lists with a space on each side.
bool onlyWords(const std::string& text, const std::string& words) {
  std::stringstream s(text);
  for (std::string w; s >> w;) {
    // The added spaces keep part of a word from matching: "ye" is looked up as " ye ", which " yes
    // no " does not hold.
    if (words.find(" " + w + " ") == std::string::npos) return false;
  }
  return !text.empty();
}

std::string bytesOf(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Synthesize : public ::testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running, so the tests need no check of
  // their own.
  void SetUp() override {
    if (!installed("espeak-ng") || !installed("sox") || !installed("python3")) {
      GTEST_SKIP() << "espeak-ng, sox or python3 is not installed (scripts/test.sh installs them)";
    }
  }
  // The accent+variant pairs of a split.
  std::set<std::string> voices(const std::string& split) {
    const std::filesystem::path list = dir.path() / (split + ".txt");
    // QOLM_SYNTHESIZE must be a string literal, because it is joined to its neighbours at compile
    // time. EXPECT is used since ASSERT cannot return from a function with a result.
    EXPECT_EQ(std::system(("python3 " QOLM_SYNTHESIZE " --list-voices --split " + split + " > '" + list.string() + "'").c_str()), 0);
    std::ifstream in(list);
    std::set<std::string> pairs;
    for (std::string line; std::getline(in, line);) pairs.insert(line);
    return pairs;
  }
  int run(const std::filesystem::path& out, const std::string& args) {
    // The output path is quoted here, but args goes in as it is so that the shell splits it into
    // options; a path inside args has to bring its own quotes.
    const std::string command = "python3 " QOLM_SYNTHESIZE " --out '" + out.string() + "' " + args + " 2>/dev/null";
    return std::system(command.c_str());
  }
  qtest::TempDir dir;
};

TEST_F(Synthesize, WritesTheFilesItListsAndRepeatsThemFromTheSeed) {
  // The comment line must not be spoken: "comment" is not among the words allowed below, so a file
  // made from it would fail.
  const std::string vocabulary = dir.write("vocabulary.txt", "yes\nno\n# a comment\ngo back\tgo back\n").string();
  const std::string args = "--count 6 --seed 7 --jobs 2 --augment half --words 1-2 --vocabulary '" + vocabulary + "'";
  ASSERT_EQ(run(dir.path() / "a", args), 0);
  ASSERT_EQ(run(dir.path() / "b", args), 0);

  const auto rows = manifestRows(dir.path() / "a");
  ASSERT_EQ(rows.size(), 7u);  // the column names, then one row per file
  EXPECT_EQ(rows[0][0], "file");
  // Six files at "--augment half" must include both kinds, told apart by "none" in column 8.
  bool augmented = false, clean = false;
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 10u);
    EXPECT_FALSE(rows[i][9].empty()) << rows[i][0];  // the phonemes spoken
    EXPECT_TRUE(onlyWords(rows[i][1], " yes no go back ")) << rows[i][1];
    const wav::ReadResult r = wav::readFile((dir.path() / "a" / rows[i][0]).string());
    ASSERT_TRUE(r.ok) << rows[i][0] << ": " << r.error;
    // 16000 * 3 / 10 is 4800 samples, or 0.3 s at 16 kHz.
    EXPECT_GT(r.samples.size(), 16000u * 3 / 10) << rows[i][0];  // a word and its padding
    EXPECT_EQ(bytesOf(dir.path() / "a" / rows[i][0]), bytesOf(dir.path() / "b" / rows[i][0])) << rows[i][0];
    (rows[i][8] == "none" ? clean : augmented) = true;
  }
  EXPECT_TRUE(clean && augmented);
  EXPECT_EQ(bytesOf(dir.path() / "a" / "manifest.tsv"), bytesOf(dir.path() / "b" / "manifest.tsv"));
}

TEST_F(Synthesize, DigitStringsOfTheAskedLengthsFromHeldOutVoicesOnly) {
  const std::set<std::string> train = voices("train"), held = voices("heldout");
  ASSERT_FALSE(train.empty());
  ASSERT_FALSE(held.empty());
  for (const std::string& pair : held) EXPECT_EQ(train.count(pair), 0u) << pair;
  ASSERT_EQ(run(dir.path() / "held", "--count 6 --digits 3-4 --split heldout --augment all"), 0);
  // Read directly, because manifestRows would drop this '#' line.
  std::ifstream in(dir.path() / "held" / "manifest.tsv");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.rfind("# espeak-ng: ", 0), 0u) << first;

  const auto rows = manifestRows(dir.path() / "held");
  ASSERT_EQ(rows.size(), 7u);
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_TRUE(onlyWords(rows[i][1], " zero oh one two three four five six seven eight nine ")) << rows[i][1];
    // Words are counted as spaces plus one: "three oh five" has two spaces, so 3.
    const size_t count = std::count(rows[i][1].begin(), rows[i][1].end(), ' ') + 1;
    EXPECT_TRUE(count == 3 || count == 4) << rows[i][1];
    EXPECT_NE(rows[i][8], "none");
    // Columns 2 and 3 joined by '+' give the form in which --list-voices prints a pair.
    EXPECT_EQ(held.count(rows[i][2] + "+" + rows[i][3]), 1u) << rows[i][2] << "+" << rows[i][3];
  }
}

// In order, every vocabulary entry is spoken alone and as often as the others, cycling.
TEST_F(Synthesize, InOrderSpeaksEachEntryInTurn) {
  const std::string vocabulary = dir.write("in-order.txt", "yes\nno\ngo back\n").string();
  ASSERT_EQ(run(dir.path() / "o", "--count 4 --augment none --in-order --vocabulary '" + vocabulary + "'"), 0);
  const auto rows = manifestRows(dir.path() / "o");
  ASSERT_EQ(rows.size(), 5u);
  // Four files from three entries, so the fourth shows the list starting again at "yes".
  const char* expected[] = {"yes", "no", "go back", "yes"};
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i][1], expected[i - 1]) << rows[i][0];
}

// The warp draws from a generator of its own: the warped set says the same words with the same
// voices and effects as the set without it, each file notes its factor, and its length stays near.
TEST_F(Synthesize, WarpChangesOnlyTheVoiceItsFilesNote) {
  const std::string args = "--count 6 --seed 5 --digits 2-3 --augment half";
  ASSERT_EQ(run(dir.path() / "plain", args), 0);
  ASSERT_EQ(run(dir.path() / "warped", args + " --warp 0.85-1.15"), 0);
  const auto plain = manifestRows(dir.path() / "plain"), warped = manifestRows(dir.path() / "warped");
  ASSERT_EQ(warped.size(), 7u);
  ASSERT_EQ(plain.size(), warped.size());
  for (size_t i = 1; i < warped.size(); ++i) {
    // Column 8 must differ by the warp note, so it is checked on its own below.
    for (size_t f : {1u, 2u, 3u, 5u, 6u, 7u}) EXPECT_EQ(warped[i][f], plain[i][f]) << warped[i][0] << " field " << f;
    const std::string& notes = warped[i][8];
    ASSERT_EQ(notes.rfind("warp ", 0), 0u) << notes;
    // stod stops at the first character that is not part of the number, so "0.93; x" gives 0.93.
    const double factor = std::stod(notes.substr(5));
    EXPECT_TRUE(factor >= 0.85 && factor <= 1.15) << notes;
    // After the factor, the notes must repeat those of the plain file. "none" there leaves just
    // "warp 0.93"; an effect x gives "warp 0.93; x".
    const std::string rest = plain[i][8] == "none" ? "" : "; " + plain[i][8];
    EXPECT_EQ(notes.substr(notes.find(';') == std::string::npos ? notes.size() : notes.find(';')), rest) << notes;
    const wav::ReadResult a = wav::readFile((dir.path() / "plain" / plain[i][0]).string());
    const wav::ReadResult b = wav::readFile((dir.path() / "warped" / warped[i][0]).string());
    ASSERT_TRUE(a.ok && b.ok) << warped[i][0];
    EXPECT_NE(bytesOf(dir.path() / "plain" / plain[i][0]), bytesOf(dir.path() / "warped" / warped[i][0]));
    const double ratio = double(b.samples.size()) / double(a.samples.size());
    // The bounds leave room whether length follows the factor (0.85 to 1.15) or its inverse (about
    // 0.87 to 1.18).
    EXPECT_TRUE(ratio > 0.8 && ratio < 1.25) << warped[i][0] << ": " << ratio;
  }
}

TEST_F(Synthesize, RefusesBadArguments) {
  // In turn: a reversed digit range, a negative count, no source of words, a vocabulary that does
  // not exist, a reversed warp range, a warp bound of 0.3 and a warp that is no number.
  for (const char* args : {"--count 1 --digits 9-3", "--count -1 --digits 3", "--count 1",
                           "--count 1 --vocabulary /nonexistent/vocabulary.txt", "--count 1 --digits 3 --warp 1.1-0.9",
                           "--count 1 --digits 3 --warp 0.3-1", "--count 1 --digits 3 --warp fast"}) {
    EXPECT_NE(run(dir.path() / "x", args), 0) << args;
  }
}

}  // namespace
