/*
 * Translates eSpeak phoneme mnemonics into the trainer's phone symbols and groups those symbols
 * into phonetic classes. The input is cut at blanks into words, and each word is matched piece by
 * piece against one table. The phone set is drawn from that same table, and the vowel and
 * consonant classes from the phone set, so a symbol added to the table reaches both.
 */
#include "tools/train/espeak_phones.h"

#include <cstring>
#include <utility>

namespace train {
namespace {

// Only a blank separates phones; an & belongs to its symbol, so "t&S" is one phone and "@ l" is
// two. The order of the table does not affect matching, but it sets the order of espeakPhoneSet().
struct Mnemonic {
  const char* espeak;
  const char* phones;  // one or two symbols separated by a space; "" drops the sound
};

// The lookup takes the longest mnemonic that matches at each place.
constexpr Mnemonic kMap[] = {
    // consonants
    {"p", "p"}, {"b", "b"}, {"t", "t"}, {"t[", "t"}, {"t#", "t"}, {"t2", "t"}, {"d", "d"}, {"d[", "d"},
    {"d#", "d"}, {"k", "k"}, {"g", "g"}, {"f", "f"}, {"v", "v"}, {"T", "T"}, {"D", "D"}, {"s", "s"},
    {"z", "z"}, {"z#", "z"}, {"S", "S"}, {"Z", "Z"}, {"h", "h"}, {"x", "k"}, {"C", "h"}, {"m", "m"},
    {"n", "n"}, {"n-", "n"}, {"N", "N"}, {"l", "l"}, {"l/", "l"}, {"L", "l"}, {"r", "r"}, {"r-", "r"},
    {"R", "r"}, {"w", "w"}, {"W", "w"}, {"j", "j"}, {"tS", "t&S"}, {"dZ", "d&Z"}, {"?", ""},
    // vowels
    {"@", "@"}, {"@2", "@"}, {"@5", "@"}, {"@L", "@ l"}, {"a#", "@"}, {"3", "@:"}, {"3:", "@:"},
    {"a", "a"}, {"aa", "a"}, {"A:", "A:"}, {"A@", "A:"}, {"A", "A:"}, {"aI", "a&I"}, {"aI2", "a&I"},
    {"aI@", "a&I @"}, {"aI3", "a&I @"}, {"aU", "a&U"}, {"aU@", "a&U @"}, {"e", "E"}, {"E", "E"},
    {"E2", "E"}, {"E3", "E"}, {"eI", "e&I"}, {"e@", "e&@"}, {"i", "I"}, {"I", "I"}, {"I2", "I"},
    {"I#", "I"}, {"i:", "i:"}, {"i@", "i&@"}, {"i@3", "i&@"}, {"0", "Q"}, {"O", "Q"}, {"O2", "Q"},
    {"O:", "O:"}, {"O@", "O:"}, {"o@", "O:"}, {"o", "o&U"}, {"oU", "o&U"}, {"OI", "O&I"}, {"u:", "u:"},
    {"u", "u:"}, {"U", "U"}, {"U@", "U&@"}, {"V", "V"},
};

// Stress, length, syllable and pause marks between mnemonics.
bool isMark(char c) { return std::strchr("',%=_;:|-!#", c) != nullptr; }

// "a&I @" gives "a&I" and "@"; an empty string gives nothing, which is how a sound is dropped.
std::vector<std::string> split(const char* phones) {
  std::vector<std::string> out;
  std::string current;
  for (const char* p = phones; *p; ++p) {
    if (*p == ' ') {
      out.push_back(std::move(current));
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Takes the longest match at each place and moves on by its length. "tS'aIld" goes through tS, the
// skipped stress mark, aI, l and d, giving t&S, a&I, l, d; a shortest match would read tS as t and
// S.
void mapWord(const std::string& word, MappedWords& out) {
  std::vector<std::string> phones;
  for (size_t i = 0; i < word.size();) {
    const Mnemonic* best = nullptr;
    size_t bestLength = 0;
    for (const Mnemonic& m : kMap) {
      const size_t n = std::strlen(m.espeak);
      // compare() stops at the end of the word, so a mnemonic longer than what remains is simply
      // unequal.
      if (n > bestLength && word.compare(i, n, m.espeak) == 0) {
        best = &m;
        bestLength = n;
      }
    }
    if (best) {
      for (std::string& p : split(best->phones)) phones.push_back(std::move(p));
      i += bestLength;
    } else {
      // Marks are looked at only after the table has failed, because characters such as : # and -
      // also occur inside mnemonics: the colon of "i:" belongs to the vowel, a stray one is
      // skipped. Anything else is reported one byte at a time and the word goes on without it.
      if (!isMark(word[i])) out.unknown.push_back(word.substr(i, 1));
      ++i;
    }
  }
  // Added even if no phone is left, so that the words keep their places against the input.
  out.words.push_back(std::move(phones));
}

}  // namespace

// The distinct phones in order of first appearance in kMap, built on the first call. Rearranging
// the table therefore moves phones to other positions.
const std::vector<std::string>& espeakPhoneSet() {
  static const std::vector<std::string> set = [] {
    std::vector<std::string> s;
    for (const Mnemonic& m : kMap) {
      for (std::string& p : split(m.phones)) {
        bool seen = false;
        for (const std::string& q : s) seen = seen || q == p;
        if (!seen) s.push_back(std::move(p));
      }
    }
    return s;
  }();
  return set;
}

MappedWords mapEspeakPhonemes(const std::string& mnemonics) {
  MappedWords out;
  std::string word;
  // Runs one step past the end and reads a blank there, so the last word is flushed like the
  // others. Repeated blanks produce no empty words.
  for (size_t i = 0; i <= mnemonics.size(); ++i) {
    const char c = i < mnemonics.size() ? mnemonics[i] : ' ';
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!word.empty()) mapWord(word, out);
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

bool isVowel(const std::string& phone) {
  // Every vowel symbol of the set starts with one of these; no consonant does.
  return !phone.empty() && std::strchr("@aAeEiIoOQuUV", phone[0]) != nullptr;
}

}  // namespace train

namespace train {

const std::vector<std::pair<std::string, std::vector<std::string>>>& phoneClasses() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> classes = [] {
    // Symbols must be spelled exactly as in kMap. contextQuestions(), which takes a list of this
    // type, compares whole strings and passes over a symbol it does not find. Classes may overlap:
    // "w" is a glide, a labial and rounded.
    std::vector<std::pair<std::string, std::vector<std::string>>> c = {
        {"stop", {"p", "b", "t", "d", "k", "g"}},
        {"voiced stop", {"b", "d", "g"}},
        {"voiceless stop", {"p", "t", "k"}},
        {"fricative", {"f", "v", "T", "D", "s", "z", "S", "Z", "h"}},
        {"voiced fricative", {"v", "D", "z", "Z"}},
        {"voiceless fricative", {"f", "T", "s", "S", "h"}},
        {"sibilant", {"s", "z", "S", "Z", "t&S", "d&Z"}},
        {"affricate", {"t&S", "d&Z"}},
        {"nasal", {"m", "n", "N"}},
        {"liquid", {"l", "r"}},
        {"glide", {"w", "j"}},
        {"approximant", {"l", "r", "w", "j"}},
        {"labial", {"p", "b", "m", "f", "v", "w"}},
        {"dental or alveolar", {"T", "D", "t", "d", "n", "s", "z", "l"}},
        {"velar", {"k", "g", "N"}},
        {"postalveolar or palatal", {"S", "Z", "t&S", "d&Z", "j"}},
        {"voiced consonant", {"b", "d", "g", "v", "D", "z", "Z", "m", "n", "N", "l", "r", "w", "j", "d&Z"}},
        {"front vowel", {"i:", "I", "E", "e&I", "a", "i&@", "e&@"}},
        {"central vowel", {"@", "@:", "V"}},
        {"back vowel", {"u:", "U", "Q", "O:", "A:", "o&U", "U&@"}},
        {"rounded", {"u:", "U", "o&U", "O:", "Q", "O&I", "U&@", "w"}},
        {"close vowel", {"i:", "I", "u:", "U"}},
        {"open vowel", {"a", "A:", "Q", "a&I", "a&U"}},
        {"diphthong", {"a&I", "a&U", "e&I", "e&@", "i&@", "o&U", "O&I", "U&@"}},
        {"ending in I", {"a&I", "e&I", "O&I", "i:", "I", "j"}},
        {"ending in U", {"a&U", "o&U", "u:", "U", "w"}},
        {"ending in @", {"e&@", "i&@", "U&@", "@", "@:"}},
    };
    std::vector<std::string> vowels, consonants;
    // Every phone of the set lands in exactly one of the two lists.
    for (const std::string& p : espeakPhoneSet()) (isVowel(p) ? vowels : consonants).push_back(p);
    // Put in front of the others. contextQuestions() keeps the order of the classes, and findSplit
    // prefers the earlier question on equal gain.
    c.insert(c.begin(), {{"vowel", vowels}, {"consonant", consonants}});
    return c;
  }();
  return classes;
}

}  // namespace train
