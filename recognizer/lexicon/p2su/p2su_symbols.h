#pragma once
// The speech-unit conversion's symbol lookup: a fixed table of 251 buckets
// over the language's phoneme symbols, hashed on at most the symbol width
// and probed linearly, without allocation. Symbol i is speech unit i; unit
// numbers fit in 8 bits, 255 marking an empty bucket.
#include <cstdint>

extern "C" {

enum {
  kP2suBuckets = 251,
  kP2suEmptyUnit = 255,
  kP2suNotFound = -1,
};

typedef struct P2suBucket {
  const char* symbol;  // a record of the symbol table
  uint8_t unit;
} P2suBucket;

typedef struct P2suSymbolTable {
  P2suBucket buckets[kP2suBuckets + 1];  // and one spare entry
  uint16_t bucketCount;
  uint16_t entries;
  uint16_t keyWidth;
} P2suSymbolTable;

void p2su_TableInit(P2suSymbolTable* table, uint16_t keyWidth);
// Enters a symbol record with its unit; 0 when the table is full.
int p2su_TableInsert(P2suSymbolTable* table, const char* symbol, uint8_t unit);
// The unit of the `length` bytes of text, or kP2suNotFound.
int p2su_TableFind(const P2suSymbolTable* table, const char* text, uint32_t length);

}  // extern "C"
