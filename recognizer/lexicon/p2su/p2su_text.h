#pragma once
// The text steps of the speech-unit conversion: work buffers that grow on
// demand and are kept between calls, the expansion of the pronunciation
// notation, and the rewriting of one expansion into space-separated symbol
// tokens with stress marks placed and the language's replacements applied.
//
// Pronunciation notation: "(" and ")" enclose a group whose alternatives are
// separated by "|" (groups nest); "%" escapes the next character, and "%"
// with a double quote starts a quoted run that ends at the next double
// quote, inside which parentheses and bars do not count. "_" joins words.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

enum {
  kP2suBufferStart = 100,
  kP2suMaxExpansions = 16,
};

typedef struct P2suBuffer {
  char* data;
  uint32_t capacity;
  uint32_t length;
} P2suBuffer;

}  // extern "C"

namespace p2su {

// A buffer of the starting capacity; false when out of memory.
bool make(HeapHandle heap, P2suBuffer* b);
void release(HeapHandle heap, P2suBuffer* b);
// Room for `capacity` bytes and a NUL, keeping the content.
bool reserve(HeapHandle heap, P2suBuffer* b, uint32_t capacity);
bool assign(HeapHandle heap, P2suBuffer* b, const char* text, uint32_t length);

// The expansions of a string of the notation, at most kP2suMaxExpansions,
// queued as phoneme records (tag kTrecFromSpeechUnits); an expansion with
// a join is followed by its variant without spaces, its inner joins written
// "##". 0x81F03491 for a "|" outside a group, an unclosed group or an
// unterminated quoted run; 0x81F0200A or 0x8760200A when out of memory.
QxResult expand(HeapHandle heap, const char* text, uint32_t length, void* queue);

// The symbol tokens of the text (spaces removed; the scan ends at a
// character no token can start with), joined by spaces and closed by one.
bool tokenize(HeapHandle heap, const char* text, uint32_t length, P2suBuffer* scratch, P2suBuffer* out);
// Moves each stress token to stand directly before the first vowel after it.
void placeStress(P2suBuffer* text);
// A space in front, then every pair of the table in order: each occurrence
// of the pattern replaced. A replacement that holds its own pattern is not
// searched again; an empty pattern is skipped. An empty result becomes ", ".
bool applyReplacements(HeapHandle heap, P2suBuffer* text, const uint8_t* table, uint16_t count, uint16_t width,
                       P2suBuffer* scratch);

}  // namespace p2su
