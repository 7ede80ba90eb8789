/*
 * Translates between phone symbols and ids by position in one constant table. Parsing splits the
 * text at blanks and searches the table for each symbol, while writing text indexes it directly.
 * Callers reach the shared English set through the language lookup.
 */
#include "platform/sapi/host/phone_set.h"

#include <cctype>

#include "platform/plat_debug.h"

namespace sapi::host {

namespace {

// American English: boundaries, stress marks and silence first, then the
// phones in alphabetical order of their symbols.
constexpr const char* kEnglish[] = {
    "-",  "!",  "&",  ",",  ".",  "?",  "_",  "1",  "2",  "aa", "ae", "ah", "ao", "aw", "ax", "ay", "b",
    "ch", "d",  "dh", "eh", "er", "ey", "f",  "g",  "h",  "ih", "iy", "jh", "k",  "l",  "m",  "n",  "ng",
    "ow", "oy", "p",  "r",  "s",  "sh", "t",  "th", "uh", "uw", "v",  "w",  "y",  "z",  "zh",
};

const PhoneSet kEnglishSet(kEnglish, std::size(kEnglish));

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Both sides must end together, so "a" does not match "aa". Characters above 0x7F are refused
// before tolower, which is defined only for unsigned char values and EOF.
bool sameSymbol(std::u16string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (a[i] > 0x7F || std::tolower(int(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && !b[i];
}

}  // namespace

const PhoneSet* PhoneSet::forLanguage(LANGID language) { return language == kEnglishUs ? &kEnglishSet : nullptr; }

bool PhoneSet::parse(std::u16string_view symbols, std::vector<SPPHONEID>* ids, std::string* why) const {
  ids->clear();
  for (size_t at = 0; at < symbols.size();) {
    if (blank(symbols[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < symbols.size() && !blank(symbols[end])) ++end;
    const std::u16string_view symbol = symbols.substr(at, end - at);
    size_t id = 0;
    while (id < count_ && !sameSymbol(symbol, symbols_[id])) ++id;
    if (id == count_) {
      *why = "unknown phone \"" + plat::utf16ToUtf8(std::u16string(symbol)) + "\"";
      return false;
    }
    // The shift by one keeps 0 free as the terminator: "-" at index 0 becomes id 1, "aa" at index
    // 9 becomes id 10.
    ids->push_back(SPPHONEID(id + 1));
    at = end;
  }
  if (ids->empty()) {
    *why = "empty pronunciation";
    return false;
  }
  return true;
}

std::string PhoneSet::text(const SPPHONEID* ids) const {
  std::string out;
  for (; ids && *ids; ++ids) {
    if (!out.empty()) out += ' ';
    if (*ids <= count_) {
      out += symbols_[*ids - 1];
    } else {
      out += '?';
      out += std::to_string(*ids);
    }
  }
  return out;
}

}  // namespace sapi::host
