#pragma once
// The order of a grammar's sorted word lists: by text (16-bit code units),
// unique words after the others of the same text, then by value.
#include "recognizer/grammar/model/grm_model.h"

namespace grm {

// The first position whose word does not sort before the key {value, text};
// an existing unique word of the same text sorts after the key.
uint32_t searchPosition(GrmWord* const* words, uint32_t count, const char16_t* text, uint32_t value);
// One past the last word of that text from `from` on.
uint32_t endOfText(GrmWord* const* words, uint32_t count, uint32_t from, const char16_t* text);
// Inserts at the position; the list grows ten entries at a time.
bool insertWord(GrmHandle* g, GrmWord*** words, uint32_t* count, uint32_t* capacity, uint32_t at, GrmWord* word);
// Equal kind, size and bytes.
bool sameRecord(const GrmPronRecord& a, const GrmPronRecord& b);
// Copies records (data included) into a new array; kind 4 raises the revision.
GrmPronRecord* copyRecords(GrmHandle* g, const GrmPronRecord* records, uint32_t count);
// Appends one record with a copy of the data to an array.
bool pushRecord(GrmHandle* g, GrmPronRecord** records, uint32_t* count, uint32_t kind, uint32_t tag,
                const void* data, uint32_t size);
// The same on a word; kind 4 raises the revision.
bool appendRecord(GrmHandle* g, GrmWord* word, uint32_t kind, uint32_t tag, const void* data, uint32_t size);

}  // namespace grm
