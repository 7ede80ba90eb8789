// The symbol lookup table of the speech-unit conversion.
#include "recognizer/lexicon/p2su/p2su_symbols.h"

namespace {

// The sum of the text's first bytes (as signed 8-bit values, over at most the
// key width, stopping at a NUL) plus the number summed, kept to 8 bits,
// modulo the bucket count.
uint32_t hashOf(const P2suSymbolTable* t, const char* text, uint32_t length) {
  uint8_t sum = 0;
  uint32_t n = 0;
  while (n < length && n < t->keyWidth && text[n] != 0) {
    sum = uint8_t(sum + int8_t(text[n]));
    ++n;
  }
  return uint8_t(sum + n) % t->bucketCount;
}

// Equal over at most the key width: the text (ending after `length` bytes
// or at a NUL) against a NUL-terminated symbol record.
bool sameSymbol(const P2suSymbolTable* t, const char* text, uint32_t length, const char* symbol) {
  for (uint32_t i = 0; i < t->keyWidth; ++i) {
    const char a = i < length ? text[i] : '\0';
    if (a != symbol[i]) return false;
    if (a == '\0') return true;
  }
  return true;
}

}  // namespace

extern "C" {

void p2su_TableInit(P2suSymbolTable* table, uint16_t keyWidth) {
  for (P2suBucket& b : table->buckets) b = P2suBucket{nullptr, kP2suEmptyUnit};
  table->bucketCount = kP2suBuckets;
  table->entries = 0;
  table->keyWidth = keyWidth;
}

int p2su_TableInsert(P2suSymbolTable* table, const char* symbol, uint8_t unit) {
  uint32_t at = hashOf(table, symbol, table->keyWidth);
  for (uint32_t probe = 0; probe < table->bucketCount; ++probe, at = (at + 1) % table->bucketCount) {
    P2suBucket& b = table->buckets[at];
    if (b.unit != kP2suEmptyUnit) continue;
    b = P2suBucket{symbol, unit};
    ++table->entries;
    return 1;
  }
  return 0;
}

int p2su_TableFind(const P2suSymbolTable* table, const char* text, uint32_t length) {
  uint32_t at = hashOf(table, text, length);
  for (uint32_t probe = 0; probe < table->entries; ++probe, at = (at + 1) % table->bucketCount) {
    const P2suBucket& b = table->buckets[at];
    if (b.unit == kP2suEmptyUnit) return kP2suNotFound;
    if (sameSymbol(table, text, length, b.symbol)) return b.unit;
  }
  return kP2suNotFound;
}

}  // extern "C"
