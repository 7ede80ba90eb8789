#pragma once
// The stand-in markup parser's reading of SSML-like input: plain text and
// the changes the markup asks for, in document order. Read: the XML
// declaration's encoding (change 38), xml:lang on <speak> and <lang>
// (change 1), <voice> by name, gender, age or variant (changes 22, 19, 20,
// 21; its end 23), <doctype name="..."/> (change 2), <mark/> (a bookmark
// sequence in the text, numbered in document order), <break/> (a pause
// sequence), <say-as interpret-as="characters"> (spelling), and <s>/<p>
// (an empty line, which ends a sentence). Other elements are skipped with
// their tags; entities and character references are decoded; control
// characters in the text become blanks, so the text cannot carry the core's
// control sequences of its own.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace ttscore {

struct MarkupEvent {
  enum Kind { kText, kChange } kind = kText;
  std::u16string text;  // the plain text, or the change's text
  uint32_t change = 0;  // the kind of change
  uint32_t value = 0;   // its value (gender 1 male 2 female, age, variant)
};

// The markup's own change kinds.
enum : uint32_t {
  kChangeLanguage = 1,
  kChangeDocument = 2,
  kChangeGender = 19,
  kChangeAge = 20,
  kChangeVariant = 21,
  kChangeVoiceName = 22,
  kChangeVoiceEnd = 23,
  kChangeEncoding = 38,
};

// Plain text goes out in pieces of at most this many units.
inline constexpr size_t kTextPieceUnits = 2000;

// The events of a whole document. The input is UTF-16 in the platform's
// order when it looks so (a byte-order mark, or a NUL as the second byte),
// else 8-bit text.
std::deque<MarkupEvent> readMarkup(std::string_view input);

}  // namespace ttscore
