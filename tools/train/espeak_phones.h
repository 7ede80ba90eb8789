#pragma once
// espeak-ng's phoneme mnemonics (its -x output) as phone symbols of the
// pronunciation notation. The English accents spell one sound in several
// ways ("0", "O2" and "A." for the vowel of "on"; "t[" and "t" for t), and
// several mnemonics are two or three characters ("aI", "i@", "tS") where
// the notation wants one symbol: each mnemonic maps to one or two phones of
// a small shared set, diphthongs and affricates joined with "&" ("a&I",
// "t&S") into one symbol. Stress, length and pause marks are dropped.
#include <string>
#include <utility>
#include <vector>

namespace train {

// The phone set every mapping lands in, in a fixed order.
const std::vector<std::string>& espeakPhoneSet();

// True for the vowels and diphthongs of the set ("@", "a&I", "u:"), false
// for the consonants and affricates.
bool isVowel(const std::string& phone);

// Classes of the phones by manner, place and voicing, and of the vowels by
// position and ending: the questions a context-dependent state's tree asks
// about a neighbour (context_tree.h). Name, then the phone symbols.
const std::vector<std::pair<std::string, std::vector<std::string>>>& phoneClasses();

struct MappedWords {
  std::vector<std::vector<std::string>> words;  // per word of the text its phones
  std::vector<std::string> unknown;             // mnemonics the map does not hold (left out)
};

// Splits espeak-ng's -x text at spaces into words and each word into phones.
MappedWords mapEspeakPhonemes(const std::string& mnemonics);

}  // namespace train
