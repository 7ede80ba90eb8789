#include "platform/ttscore/phoneme_codes.h"

namespace ttscore {

namespace {

struct Entry {
  std::string_view name;
  uint16_t code;
};

// Codes by what the phoneme sounds like: 35 silence, 145 a neutral vowel,
// 94 an open central vowel, 65 an open back vowel, 97 a rounded open vowel,
// 69, 73, 105, 85 and 117 the front and back vowels, 101 the r-coloured
// vowel, 74, 89, 64, 79 and 121 the diphthongs, and the consonants by their
// letters.
constexpr Entry kCodes[] = {
    {"_", 35},   {"_:", 35},  {"_!", 35},  {"_^_", 35}, {"_|", 35},  {"@", 145},  {"@2", 145}, {"@5", 145},
    {"3", 145},  {"a#", 145}, {"3:", 101}, {"V", 94},   {"a", 94},   {"aa", 94},  {"A:", 65},  {"A@", 65},
    {"0", 65},   {"O:", 97},  {"O@", 97},  {"o@", 97},  {"O", 97},   {"E", 69},   {"e@", 69},  {"e", 69},
    {"eI", 74},  {"I", 73},   {"I2", 73},  {"I#", 73},  {"i@", 73},  {"i@3", 73}, {"i", 105},  {"i:", 105},
    {"U", 85},   {"U@", 85},  {"u:", 117}, {"u", 117},  {"oU", 79},  {"@U", 79},  {"o:", 79},  {"aI", 89},
    {"aI@", 89}, {"aI3", 89}, {"aU", 64},  {"aU@", 64}, {"OI", 121}, {"p", 112},  {"b", 98},   {"t", 116},
    {"t#", 116}, {"d", 100},  {"k", 107},  {"g", 103},  {"f", 102},  {"v", 118},  {"T", 84},   {"D", 68},
    {"s", 115},  {"z", 122},  {"S", 83},   {"tS", 83},  {"Z", 90},   {"dZ", 71},  {"h", 104},  {"x", 104},
    {"m", 109},  {"m-", 109}, {"n", 110},  {"n-", 110}, {"N", 78},   {"l", 108},  {"l-", 108}, {"@L", 108},
    {"r", 114},  {"r-", 114}, {"j", 106},  {"w", 119},  {"?", 63},   {"C", 135},
};

// Stress and length marks espeak-ng may put around a name.
std::string_view bare(std::string_view name) {
  while (!name.empty() && (name.front() == '\'' || name.front() == ',' || name.front() == '%' || name.front() == '='))
    name.remove_prefix(1);
  return name;
}

}  // namespace

uint16_t phonemeCode(std::string_view espeakName) {
  const std::string_view name = bare(espeakName);
  for (const Entry& e : kCodes) {
    if (e.name == name) return e.code;
  }
  if (name.empty()) return 35;
  switch (name.front()) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'A': case 'E': case 'I': case 'O': case 'U':
    case '@': case '3': case 'V': case '0':
      return 145;
    default:
      return 35;
  }
}

}  // namespace ttscore
