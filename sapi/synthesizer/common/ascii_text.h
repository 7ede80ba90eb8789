#pragma once
// ASCII case folding for the names the server's components compare without
// case (character-set names, language codes). Both editions: the runtime's
// QX_stricmp exists only in the CE 6 edition.
#include <cstddef>

namespace tts {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Equal ignoring ASCII case; null equals only null.
inline bool equalNoCase(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b) {
    if (asciiLower(*a) != asciiLower(*b)) return false;
  }
  return *a == *b;
}

// The first n characters equal ignoring case (both texts at least n long).
inline bool prefixNoCase(const char* text, const char* prefix, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!text[i] || asciiLower(text[i]) != asciiLower(prefix[i])) return false;
  }
  return true;
}

}  // namespace tts
