// Expansion of the pronunciation notation: alternatives in groups, and the
// joined variant of word joins.
#include <cstring>

#include "recognizer/lexicon/chain/lex_chain.h"
#include "recognizer/lexicon/p2su/p2su_text.h"
#include "runtime/qx_heap.h"

namespace {

constexpr QxResult kMalformed = 0x81F03491;
constexpr QxResult kOutOfMemory = 0x81F0200A;

// The end of a quoted run that starts at i ("%" and a double quote), or 0
// when it is not one; n when it is not terminated.
uint32_t quotedRunEnd(const char* s, uint32_t n, uint32_t i) {
  if (s[i] != '%' || i + 1 >= n || s[i + 1] != '"') return 0;
  uint32_t j = i + 2;
  while (j < n && s[j] != '"') ++j;
  return j;
}

bool closes(const char* s, uint32_t i) { return s[i] == ')' && !(i > 0 && s[i - 1] == '%'); }

bool wellFormed(const char* s, uint32_t n) {
  int depth = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (const uint32_t q = quotedRunEnd(s, n, i)) {
      if (q >= n) return false;
      i = q;
    } else if (s[i] == '(') {
      ++depth;
    } else if (closes(s, i)) {
      if (--depth < 0) return false;
    } else if (s[i] == '|' && depth == 0) {
      return false;
    }
  }
  return depth == 0;
}

// Calls f(from, to) for each alternative of the first group, with the
// group's bounds; false when the text has no group.
template <typename F>
bool firstGroup(const char* s, uint32_t n, uint32_t* open, uint32_t* close, F&& eachAlternative) {
  int depth = 0;
  uint32_t from = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (const uint32_t q = quotedRunEnd(s, n, i)) {
      i = q;
    } else if (s[i] == '(') {
      if (depth++ == 0) {
        *open = i;
        from = i + 1;
      }
    } else if (closes(s, i) && depth > 0) {
      if (--depth == 0) {
        *close = i;
        eachAlternative(from, i);
        return true;
      }
    } else if (s[i] == '|' && depth == 1) {
      eachAlternative(from, i);
      from = i + 1;
    }
  }
  return false;
}

struct Expander {
  HeapHandle heap;
  void* queue;
  uint32_t count;
};

// Queues the expansion, and after it the joined variant when it has a join.
QxResult emit(Expander& x, const char* s, uint32_t n) {
  ++x.count;
  QxResult r = lex::queueCopy(x.queue, s, n, kTrecPhonemes, kTrecFromSpeechUnits);
  if (r != 0 || !std::memchr(s, '_', n)) return r;
  auto* v = static_cast<char*>(heap_Alloc(x.heap, 2 * size_t(n) + 1));
  if (!v) return qx::result(kOutOfMemory);
  uint32_t len = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (s[i] != ' ') v[len++] = s[i];
  }
  uint32_t out = 0;
  auto* joined = static_cast<char*>(heap_Alloc(x.heap, 2 * size_t(len) + 1));
  if (!joined) {
    heap_Free(x.heap, v);
    return qx::result(kOutOfMemory);
  }
  for (uint32_t i = 0; i < len; ++i) {
    if (v[i] == '_' && i != 0 && i + 1 != len) {
      joined[out++] = '#';
      joined[out++] = '#';
    } else {
      joined[out++] = v[i];
    }
  }
  r = lex::queueCopy(x.queue, joined, out, kTrecPhonemes, kTrecFromSpeechUnits);
  heap_Free(x.heap, joined);
  heap_Free(x.heap, v);
  return r;
}

QxResult expandInto(Expander& x, const char* s, uint32_t n) {
  if (x.count >= kP2suMaxExpansions) return 0;
  uint32_t open = 0, close = 0;
  // The alternatives' bounds, gathered first: the group's end is known last.
  // Alternatives past the most expansions kept could never be used.
  uint32_t bounds[2 * kP2suMaxExpansions];
  uint32_t alternatives = 0;
  const bool grouped = firstGroup(s, n, &open, &close, [&](uint32_t from, uint32_t to) {
    if (alternatives == kP2suMaxExpansions) return;
    bounds[2 * alternatives] = from;
    bounds[2 * alternatives + 1] = to;
    ++alternatives;
  });
  if (!grouped) return emit(x, s, n);
  for (uint32_t a = 0; a < alternatives && x.count < kP2suMaxExpansions; ++a) {
    const uint32_t altLength = bounds[2 * a + 1] - bounds[2 * a];
    const uint32_t length = open + altLength + (n - close - 1);
    auto* t = static_cast<char*>(heap_Alloc(x.heap, size_t(length) + 1));
    if (!t) return qx::result(kOutOfMemory);
    std::memcpy(t, s, open);
    std::memcpy(t + open, s + bounds[2 * a], altLength);
    std::memcpy(t + open + altLength, s + close + 1, n - close - 1);
    t[length] = 0;
    const QxResult r = expandInto(x, t, length);
    heap_Free(x.heap, t);
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace

namespace p2su {

QxResult expand(HeapHandle heap, const char* text, uint32_t length, void* queue) {
  if (!wellFormed(text, length)) return kMalformed;
  Expander x{heap, queue, 0};
  return expandInto(x, text, length);
}

}  // namespace p2su
