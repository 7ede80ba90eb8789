// String edits on component keys.
#include "sapi/synthesizer/ttseg/ttseg_keys.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "sapi/synthesizer/common/ascii_text.h"

namespace ttseg {

namespace {

// Edits slash-separated component keys as plain C strings. The replace functions find the part to
// change, then join the text before it, the new part and the rest into a separate buffer, while
// the write functions change the key in place. Sizes count the terminator, and a refused edit
// returns false. Keys and parts must be non-null, terminated strings.
constexpr size_t kLongestDocumentType = 56;
constexpr size_t kLongestVoice = 50;
constexpr size_t kPrefix = 3;  // "vf/", "pp/"
constexpr size_t kCode = 3;

// Writes the pieces joined into out; false when they do not fit.
bool join(char* out, size_t size, std::initializer_list<std::pair<const char*, size_t>> pieces) {
  // The >= keeps one byte for the terminator: pieces of 12 characters in total need a size of at
  // least 13. Pieces may already have been copied when a later one is refused, so out is not
  // usable after false. The memcpy also means that out must not overlap the key.
  size_t used = 0;
  for (const auto& [text, n] : pieces) {
    if (used + n >= size) return false;
    std::memcpy(out + used, text, n);
    used += n;
  }
  out[used] = 0;
  return true;
}

// The start and length of the component `index` (0 first) of a key.
bool component(const char* key, size_t index, const char** start, size_t* length) {
  // For "vf/enu/anna/x" and index 2 the loop steps past two slashes, giving start "anna" and
  // length 4. The result points into the key and is not terminated.
  const char* p = key;
  for (size_t i = 0; i < index; ++i) {
    p = std::strchr(p, '/');
    if (!p) return false;
    ++p;
  }
  const char* end = std::strchr(p, '/');
  *start = p;
  *length = end ? size_t(end - p) : std::strlen(p);
  return true;
}

bool copyPart(const char* start, size_t length, char* out, size_t size) {
  if (length >= size) return false;
  std::memcpy(out, start, length);
  out[length] = 0;
  return true;
}

}  // namespace

bool replaceDocumentType(const char* key, const char* type, char* out, size_t size) {
  const size_t n = std::strlen(type);
  if (n > kLongestDocumentType || std::strncmp(key, "pp/", kPrefix) != 0) return false;
  // The search starts after the prefix and finds the slash before the code, so "pp/Text/enu" with
  // "EMail" becomes "pp/EMail/enu".
  const char* rest = std::strchr(key + kPrefix, '/');
  if (!rest) return false;
  return join(out, size, {{"pp/", kPrefix}, {type, n}, {rest, std::strlen(rest)}});
}

bool replaceVoice(const char* key, const char* voice, char* out, size_t size) {
  const size_t n = std::strlen(voice);
  const char* start = nullptr;
  size_t length = 0;
  if (n > kLongestVoice || std::strncmp(key, "vf/", kPrefix) != 0 || !component(key, 2, &start, &length))
    return false;
  const char* rest = start + length;
  return join(out, size, {{key, size_t(start - key)}, {voice, n}, {rest, std::strlen(rest)}});
}

bool endsInFrequency(const char* key) {
  const char* last = std::strrchr(key, '/');
  if (!last) return false;
  for (const char* f : {"/8", "/11", "/16", "/22"}) {
    if (std::strcmp(last, f) == 0) return true;
  }
  return false;
}

bool sameLanguageCode(const char* a, const char* b) {
  if (std::strlen(a) < kPrefix + kCode || std::strlen(b) < kPrefix + kCode) return false;
  return tts::prefixNoCase(a + kPrefix, b + kPrefix, kCode);
}

bool sameVoice(const char* a, const char* b) {
  const char *sa = nullptr, *sb = nullptr;
  size_t na = 0, nb = 0;
  // Lengths are compared first because the text comparison covers only na characters; otherwise
  // "ann" would equal the start of "anna".
  if (!component(a, 2, &sa, &na) || !component(b, 2, &sb, &nb) || na != nb) return false;
  return tts::prefixNoCase(sa, sb, na);
}

bool writeCode(char* key, const char* prefix, const char* code) {
  const size_t n = std::strlen(prefix);
  // The code must be exactly three characters and the key long enough to hold it, so the overwrite
  // neither moves the terminator nor changes the key's length.
  if (std::strlen(code) != kCode || std::strncmp(key, prefix, n) != 0 || std::strlen(key) < n + kCode) return false;
  std::memcpy(key + n, code, kCode);
  return true;
}

bool readLastThree(const char* key, char out[4]) {
  const size_t n = std::strlen(key);
  if (n < 3) return false;
  // Four bytes are copied so that the key's terminator comes along.
  std::memcpy(out, key + n - 3, 4);
  return true;
}

bool writeLastThree(char* key, const char* three) {
  const size_t n = std::strlen(key);
  if (n < 3 || std::strlen(three) != 3) return false;
  std::memcpy(key + n - 3, three, 3);
  return true;
}

bool readLastComponent(const char* key, char* out, size_t size) {
  const char* last = std::strrchr(key, '/');
  const char* start = last ? last + 1 : key;
  return copyPart(start, std::strlen(start), out, size);
}

bool writeLastComponent(char* key, size_t size, const char* part) {
  char* last = std::strrchr(key, '/');
  char* start = last ? last + 1 : key;
  const size_t n = std::strlen(part);
  // The size is that of the whole key buffer, so the part kept before the last slash counts too.
  if (size_t(start - key) + n >= size) return false;
  std::memcpy(start, part, n + 1);
  return true;
}

bool readSecondLastComponent(const char* key, char* out, size_t size) {
  const char* last = std::strrchr(key, '/');
  if (!last) return false;
  // Walks back from the last slash to the one before it or to the key's start, so "lng/enu" gives
  // "lng".
  const char* start = last;
  while (start > key && start[-1] != '/') --start;
  return copyPart(start, size_t(last - start), out, size);
}

}  // namespace ttseg
