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
};

// Queues the expansion, and after it the joined variant when it has a join.
QxResult emit(Expander& x, const char* s, uint32_t n) {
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

// A string of the expansion list, on the heap.
struct Text {
  char* data;
  uint32_t length;
};

bool copyText(HeapHandle heap, Text* t, const char* a, uint32_t an, const char* b, uint32_t bn, const char* c,
              uint32_t cn) {
  t->length = an + bn + cn;
  t->data = static_cast<char*>(heap_Alloc(heap, size_t(t->length) + 1));
  if (!t->data) return false;
  if (an) std::memcpy(t->data, a, an);
  if (bn) std::memcpy(t->data + an, b, bn);
  if (cn) std::memcpy(t->data + an + bn, c, cn);
  t->data[t->length] = 0;
  return true;
}

void freeTexts(HeapHandle heap, Text* texts, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) heap_Free(heap, texts[i].data);
}

// Replaces the first group of every string of the list by its alternatives,
// in order, keeping the first kP2suMaxExpansions; false when out of memory.
// *grouped tells whether any string had a group.
bool expandOnce(HeapHandle heap, Text* list, uint32_t* count, bool* grouped) {
  Text next[kP2suMaxExpansions];
  uint32_t n = 0;
  bool ok = true;
  *grouped = false;
  for (uint32_t i = 0; i < *count; ++i) {
    Text& t = list[i];
    uint32_t open = 0, close = 0;
    uint32_t bounds[2 * kP2suMaxExpansions];
    uint32_t alternatives = 0;
    const bool has = ok && n < kP2suMaxExpansions &&
                     firstGroup(t.data, t.length, &open, &close, [&](uint32_t from, uint32_t to) {
                       if (alternatives == kP2suMaxExpansions) return;
                       bounds[2 * alternatives] = from;
                       bounds[2 * alternatives + 1] = to;
                       ++alternatives;
                     });
    if (!has) {
      if (ok && n < kP2suMaxExpansions) {
        next[n++] = t;
        continue;
      }
      heap_Free(heap, t.data);
      continue;
    }
    *grouped = true;
    for (uint32_t a = 0; ok && a < alternatives && n < kP2suMaxExpansions; ++a) {
      ok = copyText(heap, &next[n], t.data, open, t.data + bounds[2 * a], bounds[2 * a + 1] - bounds[2 * a],
                    t.data + close + 1, t.length - close - 1);
      if (ok) ++n;
    }
    heap_Free(heap, t.data);
  }
  for (uint32_t i = 0; i < n; ++i) list[i] = next[i];
  *count = n;
  return ok;
}

// Expands the groups breadth first, one group of each string per round, so
// that neither the stack nor the heap grows with the number of groups: the
// list never holds more strings than are kept, in the order a depth-first
// expansion gives them.
QxResult expandInto(Expander& x, const char* s, uint32_t n) {
  Text list[kP2suMaxExpansions];
  uint32_t count = 1;
  if (!copyText(x.heap, &list[0], s, n, nullptr, 0, nullptr, 0)) return qx::result(kOutOfMemory);
  for (bool grouped = true; grouped;) {
    if (!expandOnce(x.heap, list, &count, &grouped)) {
      freeTexts(x.heap, list, count);
      return qx::result(kOutOfMemory);
    }
  }
  QxResult r = 0;
  for (uint32_t i = 0; i < count && r == 0; ++i) r = emit(x, list[i].data, list[i].length);
  freeTexts(x.heap, list, count);
  return r;
}

}  // namespace

namespace p2su {

QxResult expand(HeapHandle heap, const char* text, uint32_t length, void* queue) {
  if (!wellFormed(text, length)) return kMalformed;
  Expander x{heap, queue};
  return expandInto(x, text, length);
}

}  // namespace p2su
