#pragma once
// The runtime's phone sets: the phones of a language written as symbols
// (an application's pronunciations in grammars and markup, "h eh l ow") and
// as the phone ids the speech interfaces carry. Only American English
// (LANGID 0x409) has a phone set here: the package's demo language.
//
// Ids start at 1 (0 ends a pronunciation); symbols are separated by blanks
// and compared without regard to ASCII case.
#include <string>
#include <string_view>
#include <vector>

#include "platform/sapi/sapi_types.h"

namespace sapi::host {

inline constexpr LANGID kEnglishUs = 0x409;

class PhoneSet {
 public:
  // nullptr for a language without a phone set.
  static const PhoneSet* forLanguage(LANGID language);

  // The ids of a pronunciation, without the terminating 0; false with the
  // reason for an empty pronunciation or an unknown symbol.
  bool parse(std::u16string_view symbols, std::vector<SPPHONEID>* ids, std::string* why) const;
  // The symbols of ids (up to a 0), separated by blanks; "?<id>" for an id
  // outside the set.
  std::string text(const SPPHONEID* ids) const;

  PhoneSet(const char* const* symbols, size_t count) : symbols_(symbols), count_(count) {}

 private:
  const char* const* symbols_;  // the symbol of id i + 1
  size_t count_;
};

}  // namespace sapi::host
