// Re-entrant tokenizer.
#include <cstdint>

#include "recognizer/framework/ooc_algorithms.h"

// Cuts a text into tokens in place: the first call passes the text, later calls pass null and go
// on from *context. Runs of delimiters yield no empty tokens, so "a,,b" with "," gives "a", "b",
// then null.
extern "C" char* ooc_StrTok(char* text, const char* delimiters, char** context) {
  if (!context || !delimiters) return nullptr;
  // The delimiters and the terminating zero as a 256-bit set.
  uint32_t set[8] = {1u};
  for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delimiters); *d; ++d)
    set[*d >> 5] |= 1u << (*d & 31);
  auto isDelimiter = [&](unsigned char c) { return (set[c >> 5] >> (c & 31)) & 1u; };

  auto* p = reinterpret_cast<unsigned char*>(text ? text : *context);
  if (!p) return nullptr;
  while (*p && isDelimiter(*p)) ++p;
  if (!*p) {
    *context = reinterpret_cast<char*>(p);
    return nullptr;
  }
  unsigned char* token = p;
  while (!isDelimiter(*p)) ++p;
  // Zero is in the set, so the scan also stops at the text's end; p then stays on the terminator
  // and the next call returns null.
  if (*p) *p++ = 0;
  *context = reinterpret_cast<char*>(p);
  return reinterpret_cast<char*>(token);
}
