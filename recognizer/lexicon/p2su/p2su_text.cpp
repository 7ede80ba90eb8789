// Work buffers, symbol tokens, stress marks and replacements of the
// speech-unit conversion.
#include "recognizer/lexicon/p2su/p2su_text.h"

#include <algorithm>
#include <cstring>

#include "runtime/qx_heap.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r'; }

// No character is both a start and a modifier: the digits 0 to 6, F and K are left out here. A run
// of modifiers therefore ends where the next symbol starts, and "a2t" splits into "a2" and "t".
bool isStart(char c) {
  return c == '"' || c == '#' || c == '$' || c == '\'' || c == '.' || (c >= '7' && c <= '9') || c == '?' ||
         c == '@' || (c >= 'A' && c <= 'E') || (c >= 'G' && c <= 'J') || (c >= 'L' && c <= 'Z') || c == '^' ||
         c == '_' || (c >= 'a' && c <= 'z');
}

// The zero test is needed because strchr also finds the string's terminator.
bool isModifier(char c) { return c != 0 && std::strchr("!+-0123456:<>FK\\`{}~", c) != nullptr; }

bool isPrintable(char c) { return c > ' ' && c < 0x7F; }

bool isVowel(char c) { return c != 0 && std::strchr("iyuIYUeo$EO^@aA", c) != nullptr; }

// The length of a "%" escape at p (at most `left` bytes), 0 when it is none.
uint32_t escapeLength(const char* p, uint32_t left) {
  // "%x" has length 2 and a quoted escape counts both quotes, so %"ab" has length 5. A second "%"
  // or a missing closing quote makes it no escape.
  if (left < 2 || p[0] != '%') return 0;
  if (p[1] != '"') return isPrintable(p[1]) && p[1] != '%' ? 2 : 0;
  uint32_t i = 2;
  while (i < left && isPrintable(p[i]) && p[i] != '%' && p[i] != '"') ++i;
  return i < left && p[i] == '"' ? i + 1 : 0;
}

// The length of the token at p, 0 when no token starts there.
uint32_t tokenLength(const char* p, uint32_t left) {
  if (left >= 2 && p[0] == '*' && p[1] != 0 && std::strchr("!,.:;?", p[1])) {
    return (p[1] == '!' || p[1] == '?') && left >= 3 && p[2] == '\\' ? 3 : 2;
  }
  if (!isStart(p[0])) return 0;
  uint32_t i = 1;
  while (i < left && isModifier(p[i])) ++i;
  // Escapes and joined symbols continue it; after an escape nothing else does.
  for (;;) {
    // In "a2%x&b" the loop starts at 2, the escape takes it to 4 and the joined symbol to 6,
    // giving one token. A malformed escape or a lone "&" ends the token before it.
    if (i < left && p[i] == '%') {
      const uint32_t e = escapeLength(p + i, left - i);
      if (e == 0) break;
      i += e;
    } else if (i + 1 < left && p[i] == '&' && isStart(p[i + 1])) {
      i += 2;
      while (i < left && isModifier(p[i])) ++i;
    } else {
      break;
    }
  }
  return i;
}

// The stress token at p ("'" or "'2", "'F", "'K", then a space): its length
// with the space, 0 when there is none.
uint32_t stressLength(const char* p, uint32_t left) {
  // The space is required, so a mark that is part of a longer token is not taken for a stress
  // token.
  if (left >= 2 && p[0] == '\'' && p[1] == ' ') return 2;
  if (left >= 3 && p[0] == '\'' && (p[1] == '2' || p[1] == 'F' || p[1] == 'K') && p[2] == ' ') return 3;
  return 0;
}

bool contains(const char* text, uint32_t length, const char* pattern, uint32_t patternLength) {
  return patternLength <= length && std::search(text, text + length, pattern, pattern + patternLength) != text + length;
}

}  // namespace

namespace p2su {

bool make(HeapHandle heap, P2suBuffer* b) {
  *b = P2suBuffer{static_cast<char*>(heap_Alloc(heap, kP2suBufferStart)), kP2suBufferStart, 0};
  if (!b->data) return false;
  b->data[0] = 0;
  return true;
}

void release(HeapHandle heap, P2suBuffer* b) {
  if (b->data) heap_Free(heap, b->data);
  *b = P2suBuffer{nullptr, 0, 0};
}

bool reserve(HeapHandle heap, P2suBuffer* b, uint32_t capacity) {
  // The capacity asked for excludes the terminator, while the stored one includes it: room for 10
  // characters needs 11 bytes. The contents survive growth, and on failure the buffer is
  // unchanged.
  if (capacity + 1 <= b->capacity) return true;
  const uint32_t grown = std::max(capacity + 1, b->capacity * 2);
  auto* data = static_cast<char*>(heap_Alloc(heap, grown));
  if (!data) return false;
  if (b->data) {
    std::memcpy(data, b->data, b->length + 1 <= b->capacity ? b->length + 1 : b->capacity);
    heap_Free(heap, b->data);
  }
  b->data = data;
  b->capacity = grown;
  return true;
}

bool assign(HeapHandle heap, P2suBuffer* b, const char* text, uint32_t length) {
  if (!reserve(heap, b, length)) return false;
  std::memmove(b->data, text, length);
  b->length = length;
  b->data[length] = 0;
  return true;
}

bool tokenize(HeapHandle heap, const char* text, uint32_t length, P2suBuffer* scratch, P2suBuffer* out) {
  if (!reserve(heap, scratch, length)) return false;
  uint32_t n = 0;
  // Spaces in the input do not separate symbols. Removing them first lets a modifier rejoin its
  // symbol, so "a 2 t" becomes "a2t" and then "a2 t ".
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] != ' ') scratch->data[n++] = text[i];
  }
  scratch->length = n;
  // Every token gains at most one space.
  if (!reserve(heap, out, 2 * n)) return false;
  const char* p = scratch->data;
  uint32_t i = 0, o = 0;
  for (;;) {
    while (i < n && isSpace(p[i])) ++i;
    if (i == n) break;
    const uint32_t t = tokenLength(p + i, n - i);
    // A character that starts no token ends the loop; the tokens before it are kept and the result
    // is still true. False is returned only when memory runs out.
    if (t == 0) break;
    std::memcpy(out->data + o, p + i, t);
    o += t;
    out->data[o++] = ' ';
    i += t;
  }
  out->length = o;
  out->data[o] = 0;
  return true;
}

// Moves each stress token past the consonants that follow it, in place and without changing the
// length. In "' t a " the mark has length 2 and the vowel is at 4; rotating the first four
// characters gives "t ' a ".
void placeStress(P2suBuffer* text) {
  char* s = text->data;
  const uint32_t n = text->length;
  for (uint32_t i = 0; i < n; ++i) {
    if (s[i] != '\'') continue;
    uint32_t j = i + 1;
    while (j < n && !isVowel(s[j])) ++j;
    if (j == n) continue;
    const uint32_t k = stressLength(s + i, n - i);
    if (k == 0 || j < i + k) continue;
    // The token moves to stand directly before the vowel.
    std::rotate(s + i, s + i + k, s + j);
    // Going on after the vowel keeps the mark just moved from being found again.
    i = j;
  }
}

bool applyReplacements(HeapHandle heap, P2suBuffer* text, const uint8_t* table, uint16_t count, uint16_t width,
                       P2suBuffer* scratch) {
  // The leading space lets a pattern that begins with a space match at the first token too. The
  // move includes the terminator.
  if (text->length == 0 || text->data[0] != ' ') {
    if (!reserve(heap, text, text->length + 1)) return false;
    std::memmove(text->data + 1, text->data, text->length + 1);
    text->data[0] = ' ';
    ++text->length;
  }
  for (uint16_t pair = 0; pair < count && table; ++pair) {
    // Each pair is two fields of width bytes, so with a width of 8 pair 2 has its pattern at byte
    // 32 and its replacement at 40. A field that fills its width has no terminator, hence strnlen.
    const char* pattern = reinterpret_cast<const char*>(table) + size_t(pair) * 2 * width;
    const char* replacement = pattern + width;
    const auto pl = uint32_t(strnlen(pattern, width)), rl = uint32_t(strnlen(replacement, width));
    // An empty pattern would match at every position.
    if (pl == 0) continue;
    // A replacement holding its pattern would be found again for ever.
    const bool resumeAfter = contains(replacement, rl, pattern, pl);
    uint32_t from = 0;
    for (;;) {
      char* s = text->data;
      char* hit = std::search(s + from, s + text->length, pattern, pattern + pl);
      if (hit == s + text->length) break;
      const auto at = uint32_t(hit - s);
      const uint32_t length = text->length - pl + rl;
      if (!reserve(heap, scratch, length)) return false;
      std::memcpy(scratch->data, s, at);
      std::memcpy(scratch->data + at, replacement, rl);
      std::memcpy(scratch->data + at + rl, s + at + pl, text->length - at - pl);
      scratch->length = length;
      scratch->data[length] = 0;
      // The swap makes the result current and leaves the old text's memory as scratch for the next
      // hit, so pointers into the text must be fetched again.
      std::swap(*text, *scratch);
      // Resuming at the hit also finds matches the replacement forms with the text after it: with
      // "ab" replaced by "a", "abb" becomes "ab" and then "a".
      from = resumeAfter ? at + rl : at;
    }
  }
  // Text with nothing left in it becomes a single "," token, so the caller still has a symbol to
  // look up.
  if (text->length == 0 || (text->length == 1 && text->data[0] == ' ')) return assign(heap, text, ", ", 2);
  return true;
}

}  // namespace p2su
