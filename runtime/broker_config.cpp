// The configuration text of the broker. Normalising works in place in three
// passes: lines are trimmed at the start and comment lines dropped, blanks
// next to "=", "," and line ends go, and the line break before every "["
// becomes a NUL that ends the section before it.
#include "runtime/broker_config.h"

#include <cstring>

#include "runtime/qx_broker.h"
#include "runtime/qx_heap.h"

namespace qx::broker {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBreak(char c) { return c == '\r' || c == '\n'; }

// Pass 1: leading blanks and line breaks removed, "//" lines dropped, every
// line end made one LF.
size_t trimLines(char* text) {
  size_t r = 0, w = 0;
  for (;;) {
    while (isBlank(text[r]) || isBreak(text[r])) ++r;
    if (!text[r]) break;
    bool comment = text[r] == '/' && text[r + 1] == '/';
    while (text[r] && !isBreak(text[r])) {
      if (!comment) text[w++] = text[r];
      ++r;
    }
    if (!text[r]) break;
    if (!comment) text[w++] = '\n';
    if (text[r] == '\r' && text[r + 1] == '\n') ++r;
    ++r;
  }
  text[w] = 0;
  return w;
}

// Pass 2: no blanks or tabs on either side of "=", "," and LF, nor at the end.
size_t trimSeparators(char* text, size_t length) {
  size_t w = 0;
  for (size_t r = 0; r < length; ++r) {
    char c = text[r];
    if (c == '=' || c == ',' || c == '\n') {
      while (w > 0 && isBlank(text[w - 1])) --w;
      text[w++] = c;
      while (r + 1 < length && isBlank(text[r + 1])) ++r;
    } else {
      text[w++] = c;
    }
  }
  while (w > 0 && isBlank(text[w - 1])) --w;
  text[w] = 0;
  return w;
}

// Pass 3: every "[" opens a line; the LF before it ends the section before.
QxResult cutSections(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '[') continue;
    if (i == 0) continue;
    if (text[i - 1] != '\n') return qx::result(0x81502100);
    text[i - 1] = 0;
  }
  return 0;
}

// The text of [begin, end) as a heap copy; null for an empty value.
bool copyValue(HeapHandle heap, const char* begin, const char* end, char** out) {
  *out = nullptr;
  if (begin == end) return true;
  auto n = size_t(end - begin);
  *out = static_cast<char*>(heap_Alloc(heap, n + 1));
  if (!*out) return false;
  std::memcpy(*out, begin, n);
  (*out)[n] = 0;
  return true;
}

struct Line {
  const char* key;
  const char* equals;  // null: not an entry line
  const char* comma;   // null: no second value
  const char* end;
};

Line splitLine(const char* begin, const char* end) {
  Line line{begin, nullptr, nullptr, end};
  line.equals = static_cast<const char*>(std::memchr(begin, '=', size_t(end - begin)));
  if (line.equals) line.comma = static_cast<const char*>(std::memchr(line.equals, ',', size_t(end - line.equals)));
  return line;
}

// A line of the section becomes an entry when it has a key and "=".
bool isEntry(const Line& line) { return line.equals && line.equals != line.key; }

bool isTagKey(const Line& line) {
  return line.equals - line.key >= 4 && std::memcmp(line.key, "tag@", 4) == 0;
}

template <typename Fn>
void forEachEntryLine(const char* body, Fn fn) {
  const char* p = body;
  while (*p) {
    const char* end = std::strchr(p, '\n');
    if (!end) end = p + std::strlen(p);
    Line line = splitLine(p, end);
    if (isEntry(line)) fn(line);
    p = *end ? end + 1 : end;
  }
}

bool fillEntry(HeapHandle heap, const Line& line, ConfigEntry* e) {
  const char* firstEnd = line.comma ? line.comma : line.end;
  return copyValue(heap, line.key, line.equals, &e->key) && copyValue(heap, line.equals + 1, firstEnd, &e->first) &&
         (!line.comma || copyValue(heap, line.comma + 1, line.end, &e->second));
}

// The entries of the [Modules] section, which starts after its header line.
const char* findModulesBody(const char* text, size_t length) {
  for (const char* section = text; section < text + length; section += std::strlen(section) + 1) {
    if (!std::strstr(section, "[Modules]")) continue;
    const char* body = std::strchr(section, '\n');
    return body ? body + 1 : section + std::strlen(section);
  }
  return nullptr;
}

}  // namespace

QxResult normalise(char* text, size_t* length) {
  size_t n = trimLines(text);
  n = trimSeparators(text, n);
  *length = n;
  return cutSections(text, n);
}

QxResult parseModules(HeapHandle heap, const char* text, size_t length, ConfigEntry** modules, ConfigEntry** tags) {
  *modules = *tags = nullptr;
  const char* body = findModulesBody(text, length);
  if (!body) return qx::result(0x81502014);
  size_t moduleCount = 0, tagCount = 0;
  forEachEntryLine(body, [&](const Line& line) { ++(isTagKey(line) ? tagCount : moduleCount); });
  auto* m = static_cast<ConfigEntry*>(heap_Calloc(heap, moduleCount + 1, sizeof(ConfigEntry)));
  auto* t = static_cast<ConfigEntry*>(heap_Calloc(heap, tagCount + 1, sizeof(ConfigEntry)));
  bool ok = m && t;
  size_t mi = 0, ti = 0;
  if (ok) {
    forEachEntryLine(body, [&](const Line& line) {
      ConfigEntry* e = isTagKey(line) ? &t[ti++] : &m[mi++];
      if (ok) ok = fillEntry(heap, line, e);
    });
  }
  if (!ok) {
    freeEntries(heap, m);
    freeEntries(heap, t);
    return qx::result(0x8150200A);
  }
  *modules = m;
  *tags = t;
  return 0;
}

void freeEntries(HeapHandle heap, ConfigEntry* list) {
  if (!list) return;
  for (ConfigEntry* e = list; e->key || e->first || e->second; ++e) {
    heap_Free(heap, e->key);
    heap_Free(heap, e->first);
    heap_Free(heap, e->second);
  }
  heap_Free(heap, list);
}

}  // namespace qx::broker
