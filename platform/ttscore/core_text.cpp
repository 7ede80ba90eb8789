/*
 * Recognizes one escape sequence at a given position of a text that may still be growing.
 * scanSequence looks at the character after ESC and either matches a short form itself or passes
 * the backslash form on. The result carries a kind, an argument and the length to consume, or says
 * that the sequence is incomplete and needs more text. Malformed input falls to unknown, which
 * consumes at most two characters, so that scanning goes on right behind them. Arguments are views
 * into the scanned text and last no longer than it does.
 */
#include "platform/ttscore/core_text.h"

namespace ttscore {

namespace {

// Longest sequences read: a backslash sequence, a phoneme string, a
// database block.
constexpr size_t kLongestBackslash = 128;
// Distances are measured from the ESC. They also limit how long an unclosed sequence can be
// reported as incomplete.
constexpr size_t kLongestPhonemes = 512;
constexpr size_t kLongestCspp = 300;

// Here and in cutShort, at must not exceed the text's size, or the unsigned subtraction wraps.
bool startsWith(std::string_view text, size_t at, std::string_view what) {
  return text.size() - at >= what.size() && text.compare(at, what.size(), what) == 0;
}

// A prefix of `what` that the text ends in: more text may complete it.
bool cutShort(std::string_view text, size_t at, std::string_view what) {
  // A text ending in ESC "%em" leaves 4 characters, fewer than the 8 of ESC "%email ", and they
  // agree, so the answer is true.
  const size_t rest = text.size() - at;
  return rest < what.size() && what.compare(0, rest, text.substr(at)) == 0;
}

bool decimal(std::string_view s, uint32_t* value) {
  // Nine digits give at most 999999999, which fits 32 bits. Signs and blanks are refused, and
  // value stays untouched on failure.
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
  }
  *value = v;
  return true;
}

Sequence unknown(std::string_view text, size_t at) {
  Sequence s;
  // A second ESC is not swallowed, because it may open a sequence of its own.
  s.length = text.size() - at >= 2 && text[at + 1] != kEsc ? 2 : 1;
  return s;
}

// ESC "\" name "=" value "\".
Sequence backslash(std::string_view text, size_t at) {
  Sequence s;
  const size_t start = at + 2;
  size_t end = start;
  while (end < text.size() && end - at < kLongestBackslash && text[end] != '\\' && text[end] != kEsc) ++end;
  if (end >= text.size()) {
    s.incomplete = end - at < kLongestBackslash;
    return s;
  }
  // The scan stopped at another ESC or at the length limit, so no closing backslash belongs to
  // this sequence.
  if (text[end] != '\\') return unknown(text, at);
  const std::string_view body = text.substr(start, end - start);
  const size_t equals = body.find('=');
  if (equals == std::string_view::npos) return unknown(text, at);
  const std::string_view name = body.substr(0, equals);
  const std::string_view value = body.substr(equals + 1);
  // Counts both backslashes: ESC "\vol=80\" has its closing one at offset 8, giving length 9 and
  // number 80.
  s.length = end + 1 - at;
  static constexpr struct {
    std::string_view name;
    Sequence::Kind kind;
    bool number;
  } kNames[] = {{"vol", Sequence::kVolume, true},   {"rate", Sequence::kRate, true},
                {"pitch", Sequence::kPitch, true},  {"pause", Sequence::kPause, true},
                {"Mrk", Sequence::kBookmark, true}, {"tn", Sequence::kReadAs, false},
                {"doc", Sequence::kDocument, false}, {"voice", Sequence::kVoice, false}};
  for (const auto& n : kNames) {
    if (n.name != name) continue;
    // A known name with a bad value is treated as malformed, unlike an unknown name, which is
    // consumed whole.
    if (n.number ? !decimal(value, &s.number) : value.empty()) return unknown(text, at);
    s.kind = n.kind;
    s.argument = value;
    return s;
  }
  return s;  // a well-formed sequence of a kind not read: dropped whole
}

}  // namespace

Sequence scanSequence(std::string_view text, size_t at) {
  Sequence s;
  if (at >= text.size() || text[at] != kEsc) return s;
  if (text.size() - at < 2) {
    s.incomplete = true;
    return s;
  }
  const char next = text[at + 1];
  if (next == '\\') return backslash(text, at);
  if (next == '"') {
    s.kind = Sequence::kEmphasis;
    s.length = 2;
    return s;
  }
  if (next == 'e') {
    if (text.size() - at < 3) {
      s.incomplete = true;
      return s;
    }
    if (text[at + 2] != ' ') return unknown(text, at);
    s.kind = Sequence::kEndBlock;
    s.length = 3;
    return s;
  }
  if (next == '%') {
    static constexpr struct {
      std::string_view text;
      Sequence::Kind kind;
    } kModes[] = {{"\x1b%email ", Sequence::kEmail}, {"\x1b%text ", Sequence::kTextMode},
                  {"\x1b%text", Sequence::kTextMode}};
    // Order matters: the form of "%text" with a blank is tried first, so that the blank is
    // consumed with it (7 characters, not 6).
    for (const auto& m : kModes) {
      if (startsWith(text, at, m.text)) {
        s.kind = m.kind;
        s.length = m.text.size();
        return s;
      }
    }
    if (startsWith(text, at, "\x1b%cspp <")) {
      // The opening has 8 characters, so the argument starts at offset 8. The closing mark
      // includes a blank: for ESC "%cspp <x> " it is found at offset 9, and the length is 11.
      const size_t close = text.find("> ", at + 8);
      if (close == std::string_view::npos || close - at > kLongestCspp) {
        s.incomplete = close == std::string_view::npos && text.size() - at < kLongestCspp;
        return s.incomplete ? s : unknown(text, at);
      }
      s.kind = Sequence::kCspp;
      s.argument = text.substr(at + 8, close - at - 8);
      s.length = close + 2 - at;
      return s;
    }
    // Tried only after the full forms have failed; a lone ESC "%" at the end of the text also
    // waits here.
    for (std::string_view m : {"\x1b%email ", "\x1b%text ", "\x1b%cspp <"}) {
      if (cutShort(text, at, m)) {
        s.incomplete = true;
        return s;
      }
    }
    return unknown(text, at);
  }
  if (next == '/') {
    if (text.size() - at < 3) {
      s.incomplete = true;
      return s;
    }
    if (text[at + 2] != '+') return unknown(text, at);
    // The opening mark is repeated as the closing one. With two characters between them, close is
    // at offset 5 and the length is 8.
    const size_t close = text.find("\x1b/+", at + 3);
    if (close == std::string_view::npos) {
      s.incomplete = text.size() - at < kLongestPhonemes;
      return s.incomplete ? s : unknown(text, at);
    }
    if (close - at > kLongestPhonemes) return unknown(text, at);
    s.kind = Sequence::kPhonemes;
    s.argument = text.substr(at + 3, close - at - 3);
    s.length = close + 3 - at;
    return s;
  }
  return unknown(text, at);
}

}  // namespace ttscore
