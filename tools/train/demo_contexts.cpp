/*
 * Writes recognition contexts as text, one line per entry, together with a parallel list of the
 * word behind each entry. Entries refer to their successors by position, so the numbers passed to
 * successors() must agree with the order of the entry() calls. demoContexts sorts the vocabulary's
 * names into digits, yes/no and commands and builds one context from each.
 */
#include "tools/train/demo_contexts.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace train {
namespace {

constexpr int kStart = 1, kEnd = 2, kWord = 128, kPause = 0;

// Each pronunciation becomes an item of its own: units 4,9 and 7 for two pronunciations give "
// item 1:4,9 item 1:7".
std::string items(const ModelSet& m, const VocabularyWord& w) {
  std::string out;
  for (const auto& pron : w.prons) {
    out += " item 1:";
    for (size_t i = 0; i < pron.size(); ++i) {
      if (i) out += ',';
      out += std::to_string(unitOf(m, pron[i]));
    }
  }
  if (out.empty()) throw std::invalid_argument("a word without a pronunciation: " + w.text);
  return out;
}

// successors(2, 3) gives " succ 2 3 4". The extra text is appended as it is, so it must bring its
// own leading blank.
std::string successors(size_t first, size_t count, const std::string& more = "") {
  std::string out = " succ";
  for (size_t e = first; e < first + count; ++e) {
    out += ' ';
    out += std::to_string(e);
  }
  return out + more;
}

class Writer {
 public:
  Writer(const ModelSet& m, const Provenance& p) : models_(m) {
    out_.text = "# Written by the trainer from its dictionary.\nlanguage " + languageText(p) + "\nflags 0\n";
  }
  // Line and word are added together, which makes an entry's number its index in entryWords as
  // well.
  void entry(int flags, const std::string& word, const std::string& rest) {
    out_.text += "entry " + std::to_string(flags) + rest + "\n";
    out_.entryWords.push_back(word);
  }
  std::string silence() const { return " item 1:" + std::to_string(unitOf(models_, kSilenceSymbol)); }
  ContextDescription done() { return out_; }

 private:
  const ModelSet& models_;
  ContextDescription out_;
};

}  // namespace

ContextDescription wordListContext(const ModelSet& m, const std::vector<VocabularyWord>& words, const Provenance& p) {
  Writer w(m, p);
  // Entries: 0 start, 1 end, then the words.
  w.entry(kStart, "", w.silence() + successors(2, words.size()));
  w.entry(kEnd, "", w.silence());
  // Each word leads only to entry 1, the end, so exactly one word is taken.
  for (const VocabularyWord& word : words) w.entry(kWord, word.text, items(m, word) + " succ 1");
  return w.done();
}

ContextDescription digitStringContext(const ModelSet& m, const std::vector<VocabularyWord>& digits,
                                      const Provenance& p) {
  Writer w(m, p);
  // Entries: 0 start, 1 end, 2 the pause, then the digits.
  const size_t first = 3;
  // The start leads to the digits alone, which demands at least one digit.
  w.entry(kStart, "", w.silence() + successors(first, digits.size()));
  w.entry(kEnd, "", w.silence());
  // The pause too leads only to digits, so a string can neither end in a pause nor hold two in a
  // row.
  w.entry(kPause, "", w.silence() + successors(first, digits.size()));
  // With eleven digits the entries are 3 to 13, and each may be followed by any digit, by the
  // pause (2) or by the end (1).
  for (const VocabularyWord& digit : digits)
    w.entry(kWord, digit.text, items(m, digit) + successors(first, digits.size(), " 2 1"));
  return w.done();
}

std::vector<VocabularyWord> pick(const std::vector<VocabularyWord>& vocabulary, const std::vector<std::string>& names) {
  std::vector<VocabularyWord> out;
  for (const std::string& n : names) {
    bool found = false;
    // The first entry with the text wins; a name given twice is returned twice.
    for (const VocabularyWord& w : vocabulary) {
      if (w.text == n) {
        out.push_back(w);
        found = true;
        break;
      }
    }
    if (!found) throw std::invalid_argument("not in the vocabulary: " + n);
  }
  return out;
}

std::vector<std::string> vocabularyNames(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // For files with CRLF line ends: the carriage return would otherwise stay in a name without a
    // tab and make a blank line look filled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    names.push_back(line.substr(0, line.find('\t')));
  }
  return names;
}

// The digits and yes/no are looked up whether or not names lists them, so a vocabulary lacking one
// of them throws. names decides only the commands.
DemoContexts demoContexts(const ModelSet& m, const std::vector<VocabularyWord>& vocabulary,
                          const std::vector<std::string>& names, const Provenance& p) {
  static const std::vector<std::string> kDigits = {"zero", "oh",  "one",   "two", "three", "four",
                                                   "five", "six", "seven", "eight", "nine"};
  static const std::vector<std::string> kYesNo = {"yes", "no"};
  std::vector<std::string> commands;
  for (const std::string& n : names) {
    if (std::find(kDigits.begin(), kDigits.end(), n) == kDigits.end() &&
        std::find(kYesNo.begin(), kYesNo.end(), n) == kYesNo.end())
      commands.push_back(n);
  }
  return {digitStringContext(m, pick(vocabulary, kDigits), p), wordListContext(m, pick(vocabulary, kYesNo), p),
          wordListContext(m, pick(vocabulary, commands), p)};
}

}  // namespace train
